#pragma once
// Keeps each reader's basket (the favourite pages, by document), the orders
// placed from it and the audit trail of document and page access in one
// SQLite file, so that all of it survives a restart of the server. Every
// statement is prepared once, when the file opens, and run with bound
// values; nothing from a request is ever pasted into SQL text.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>

class QSqlQuery;

class BasketStore
{
public:
    // Pages of a document in a basket or an order, ascending and unique.
    using Pages = QList<int>;
    // Document key (path below the documents folder with a leading "/") to pages.
    using Selection = QMap<QString, Pages>;

    BasketStore();
    ~BasketStore();
    BasketStore(const BasketStore &) = delete;
    BasketStore &operator=(const BasketStore &) = delete;

    // Opens or creates the file and its tables.
    bool open(const QString &fileName);
    QString lastError() const { return m_lastError; }

    // Every call below returns false (and sets lastError) when the database
    // fails; the basket is then unchanged.
    bool favourites(const QString &user, const QString &document, Pages *pages);
    bool addFavourites(const QString &user, const QString &document, const Pages &pages);
    bool removeFavourites(const QString &user, const QString &document, const Pages &pages);
    bool setFavourites(const QString &user, const QString &document, const Pages &pages);
    bool removeFromBasket(const QString &user, const Selection &selection);

    bool basket(const QString &user, Selection *selection);
    // Records the order and empties the user's whole basket, in one transaction.
    bool placeOrder(const QString &user, const Selection &selection, qint64 *orderId = nullptr);
    bool order(qint64 orderId, QString *user, Selection *selection);

    // page is 0 for an entry about the whole document.
    bool recordAccess(const QString &user, const QString &document, const QString &action,
                      int page, bool succeeded);
    int accessCount(const QString &user, const QString &document, const QString &action, int page);

private:
    struct Statements;

    // False, with lastError set, when open() has not succeeded.
    bool isReady();
    // Binds values to the statement's placeholders in order and runs it.
    bool run(QSqlQuery &query, std::initializer_list<QVariant> values);
    bool insertPages(const QString &user, const QString &document, const Pages &pages);
    bool deletePages(const QString &user, const QString &document, const Pages &pages);
    template <typename Work>
    bool inTransaction(Work work);

    QString m_connection;
    QString m_lastError;
    std::unique_ptr<Statements> m_statements;
};
