#include "docserver/basketstore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <utility>

namespace {

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// Prepared once per open file: every page view writes an access entry, and
// preparing for each would have SQLite parse the same text again every time.
struct BasketStore::Statements {
    explicit Statements(const QSqlDatabase &db)
        : favourites(db), insertFavourite(db), deleteFavourite(db), deleteDocument(db), basket(db),
          insertOrder(db), insertOrderPage(db), emptyBasket(db), orderUser(db), orderPages(db),
          insertAccess(db), countAccess(db)
    {
    }

    // False, with *error set, when a statement cannot be prepared.
    bool prepare(QString *error)
    {
        const std::pair<QSqlQuery *, const char *> texts[] = {
            {&favourites, "SELECT page FROM favourites WHERE user = ? AND document = ? ORDER BY page"},
            {&insertFavourite, "INSERT OR IGNORE INTO favourites (user, document, page, added)"
                               " VALUES (?, ?, ?, ?)"},
            {&deleteFavourite, "DELETE FROM favourites WHERE user = ? AND document = ? AND page = ?"},
            {&deleteDocument, "DELETE FROM favourites WHERE user = ? AND document = ?"},
            {&basket, "SELECT document, page FROM favourites WHERE user = ? ORDER BY document, page"},
            {&insertOrder, "INSERT INTO orders (user, placed) VALUES (?, ?)"},
            {&insertOrderPage, "INSERT INTO order_pages (order_id, document, page) VALUES (?, ?, ?)"},
            {&emptyBasket, "DELETE FROM favourites WHERE user = ?"},
            {&orderUser, "SELECT user FROM orders WHERE id = ?"},
            {&orderPages, "SELECT document, page FROM order_pages WHERE order_id = ?"
                          " ORDER BY document, page"},
            {&insertAccess, "INSERT INTO access_log (time, user, document, action, page, succeeded)"
                            " VALUES (?, ?, ?, ?, ?, ?)"},
            {&countAccess, "SELECT COUNT(*) FROM access_log WHERE user = ? AND document = ?"
                           " AND action = ? AND page = ?"},
        };
        for (const auto &text : texts) {
            if (!text.first->prepare(QString::fromLatin1(text.second))) {
                *error = text.first->lastError().text();
                return false;
            }
        }
        return true;
    }

    QSqlQuery favourites;
    QSqlQuery insertFavourite;
    QSqlQuery deleteFavourite;
    QSqlQuery deleteDocument;
    QSqlQuery basket;
    QSqlQuery insertOrder;
    QSqlQuery insertOrderPage;
    QSqlQuery emptyBasket;
    QSqlQuery orderUser;
    QSqlQuery orderPages;
    QSqlQuery insertAccess;
    QSqlQuery countAccess;
};

BasketStore::BasketStore()
{
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("vellumo-docserver-%1").arg(++counter);
}

BasketStore::~BasketStore()
{
    // The statements belong to the connection and go before it.
    m_statements.reset();
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool BasketStore::open(const QString &fileName)
{
    m_statements.reset();
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
        ? QSqlDatabase::database(m_connection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(fileName);
    if (!db.open()) {
        m_lastError = db.lastError().text();
        return false;
    }
    static const char *const schema[] = {
        // Audit entries for every page view would each wait for a disk flush
        // in the default journal mode; the write-ahead log batches them.
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "CREATE TABLE IF NOT EXISTS favourites ("
        " user TEXT NOT NULL, document TEXT NOT NULL, page INTEGER NOT NULL,"
        " added TEXT NOT NULL, PRIMARY KEY (user, document, page))",
        "CREATE TABLE IF NOT EXISTS orders ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT NOT NULL, placed TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS order_pages ("
        " order_id INTEGER NOT NULL REFERENCES orders(id), document TEXT NOT NULL,"
        " page INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS access_log ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, user TEXT NOT NULL,"
        " document TEXT NOT NULL, action TEXT NOT NULL, page INTEGER NOT NULL,"
        " succeeded INTEGER NOT NULL)",
    };
    for (const char *statement : schema) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(statement))) {
            m_lastError = query.lastError().text();
            return false;
        }
    }
    // Prepared only now: they name the tables made above.
    auto statements = std::make_unique<Statements>(db);
    if (!statements->prepare(&m_lastError))
        return false;
    m_statements = std::move(statements);
    return true;
}

bool BasketStore::isReady()
{
    if (m_statements)
        return true;
    m_lastError = QStringLiteral("database not open");
    return false;
}

bool BasketStore::run(QSqlQuery &query, std::initializer_list<QVariant> values)
{
    int position = 0;
    for (const QVariant &value : values)
        query.bindValue(position++, value);
    if (query.exec())
        return true;
    m_lastError = query.lastError().text();
    return false;
}

template <typename Work>
bool BasketStore::inTransaction(Work work)
{
    m_lastError.clear();
    if (!isReady())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        return false;
    }
    if (work() && db.commit())
        return true;
    if (m_lastError.isEmpty())
        m_lastError = db.lastError().text();
    db.rollback();
    return false;
}

bool BasketStore::insertPages(const QString &user, const QString &document, const Pages &pages)
{
    const QString added = now();
    for (int page : pages) {
        if (!run(m_statements->insertFavourite, {user, document, page, added}))
            return false;
    }
    return true;
}

bool BasketStore::deletePages(const QString &user, const QString &document, const Pages &pages)
{
    for (int page : pages) {
        if (!run(m_statements->deleteFavourite, {user, document, page}))
            return false;
    }
    return true;
}

bool BasketStore::favourites(const QString &user, const QString &document, Pages *pages)
{
    pages->clear();
    if (!isReady())
        return false;
    QSqlQuery &query = m_statements->favourites;
    if (!run(query, {user, document}))
        return false;
    while (query.next())
        pages->append(query.value(0).toInt());
    return true;
}

bool BasketStore::addFavourites(const QString &user, const QString &document, const Pages &pages)
{
    return inTransaction([&] { return insertPages(user, document, pages); });
}

bool BasketStore::removeFavourites(const QString &user, const QString &document, const Pages &pages)
{
    return inTransaction([&] { return deletePages(user, document, pages); });
}

bool BasketStore::setFavourites(const QString &user, const QString &document, const Pages &pages)
{
    return inTransaction([&] {
        return run(m_statements->deleteDocument, {user, document}) && insertPages(user, document, pages);
    });
}

bool BasketStore::removeFromBasket(const QString &user, const Selection &selection)
{
    return inTransaction([&] {
        for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
            if (!deletePages(user, it.key(), it.value()))
                return false;
        }
        return true;
    });
}

bool BasketStore::basket(const QString &user, Selection *selection)
{
    selection->clear();
    if (!isReady())
        return false;
    QSqlQuery &query = m_statements->basket;
    if (!run(query, {user}))
        return false;
    while (query.next())
        (*selection)[query.value(0).toString()].append(query.value(1).toInt());
    return true;
}

bool BasketStore::placeOrder(const QString &user, const Selection &selection, qint64 *orderId)
{
    return inTransaction([&] {
        QSqlQuery &order = m_statements->insertOrder;
        if (!run(order, {user, now()}))
            return false;
        const qint64 id = order.lastInsertId().toLongLong();
        for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
            for (int number : it.value()) {
                if (!run(m_statements->insertOrderPage, {id, it.key(), number}))
                    return false;
            }
        }
        if (!run(m_statements->emptyBasket, {user}))
            return false;
        if (orderId)
            *orderId = id;
        return true;
    });
}

bool BasketStore::order(qint64 orderId, QString *user, Selection *selection)
{
    selection->clear();
    if (!isReady())
        return false;
    QSqlQuery &order = m_statements->orderUser;
    const bool found = run(order, {orderId}) && order.next();
    if (found)
        *user = order.value(0).toString();
    // A statement left on its one row would hold its read open until the next run.
    order.finish();
    if (!found)
        return false;
    QSqlQuery &pages = m_statements->orderPages;
    if (!run(pages, {orderId}))
        return false;
    while (pages.next())
        (*selection)[pages.value(0).toString()].append(pages.value(1).toInt());
    return true;
}

bool BasketStore::recordAccess(const QString &user, const QString &document, const QString &action,
                               int page, bool succeeded)
{
    return isReady()
        && run(m_statements->insertAccess, {now(), user, document, action, page, succeeded ? 1 : 0});
}

int BasketStore::accessCount(const QString &user, const QString &document, const QString &action,
                             int page)
{
    if (!isReady())
        return -1;
    QSqlQuery &query = m_statements->countAccess;
    const int count = run(query, {user, document, action, page}) && query.next() ? query.value(0).toInt() : -1;
    query.finish();
    return count;
}
