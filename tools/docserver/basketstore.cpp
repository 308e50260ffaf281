#include "docserver/basketstore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

BasketStore::BasketStore()
{
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("vellumo-docserver-%1").arg(++counter);
}

BasketStore::~BasketStore()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool BasketStore::open(const QString &fileName)
{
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
    return true;
}

bool BasketStore::exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    m_lastError = query.lastError().text();
    return false;
}

template <typename Work>
bool BasketStore::inTransaction(Work work)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen() || !db.transaction()) {
        m_lastError = db.isOpen() ? db.lastError().text() : QStringLiteral("database not open");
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
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO favourites (user, document, page, added)"
                                 " VALUES (?, ?, ?, ?)"));
    const QString added = now();
    for (int page : pages) {
        query.addBindValue(user);
        query.addBindValue(document);
        query.addBindValue(page);
        query.addBindValue(added);
        if (!exec(query))
            return false;
    }
    return true;
}

bool BasketStore::deletePages(const QString &user, const QString &document, const Pages &pages)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM favourites WHERE user = ? AND document = ? AND page = ?"));
    for (int page : pages) {
        query.addBindValue(user);
        query.addBindValue(document);
        query.addBindValue(page);
        if (!exec(query))
            return false;
    }
    return true;
}

bool BasketStore::favourites(const QString &user, const QString &document, Pages *pages)
{
    pages->clear();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT page FROM favourites WHERE user = ? AND document = ?"
                                 " ORDER BY page"));
    query.addBindValue(user);
    query.addBindValue(document);
    if (!exec(query))
        return false;
    while (query.next())
        pages->append(query.value(0).toInt());
    return true;
}

bool BasketStore::addFavourites(const QString &user, const QString &document, const Pages &pages)
{
    m_lastError.clear();
    return inTransaction([&] { return insertPages(user, document, pages); });
}

bool BasketStore::removeFavourites(const QString &user, const QString &document, const Pages &pages)
{
    m_lastError.clear();
    return inTransaction([&] { return deletePages(user, document, pages); });
}

bool BasketStore::setFavourites(const QString &user, const QString &document, const Pages &pages)
{
    m_lastError.clear();
    return inTransaction([&] {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(QStringLiteral("DELETE FROM favourites WHERE user = ? AND document = ?"));
        query.addBindValue(user);
        query.addBindValue(document);
        return exec(query) && insertPages(user, document, pages);
    });
}

bool BasketStore::removeFromBasket(const QString &user, const Selection &selection)
{
    m_lastError.clear();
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
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT document, page FROM favourites WHERE user = ?"
                                 " ORDER BY document, page"));
    query.addBindValue(user);
    if (!exec(query))
        return false;
    while (query.next())
        (*selection)[query.value(0).toString()].append(query.value(1).toInt());
    return true;
}

bool BasketStore::placeOrder(const QString &user, const Selection &selection, qint64 *orderId)
{
    m_lastError.clear();
    return inTransaction([&] {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery order(db);
        order.prepare(QStringLiteral("INSERT INTO orders (user, placed) VALUES (?, ?)"));
        order.addBindValue(user);
        order.addBindValue(now());
        if (!exec(order))
            return false;
        const qint64 id = order.lastInsertId().toLongLong();
        QSqlQuery page(db);
        page.prepare(QStringLiteral("INSERT INTO order_pages (order_id, document, page) VALUES (?, ?, ?)"));
        for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
            for (int number : it.value()) {
                page.addBindValue(id);
                page.addBindValue(it.key());
                page.addBindValue(number);
                if (!exec(page))
                    return false;
            }
        }
        QSqlQuery empty(db);
        empty.prepare(QStringLiteral("DELETE FROM favourites WHERE user = ?"));
        empty.addBindValue(user);
        if (!exec(empty))
            return false;
        if (orderId)
            *orderId = id;
        return true;
    });
}

bool BasketStore::order(qint64 orderId, QString *user, Selection *selection)
{
    selection->clear();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery order(db);
    order.prepare(QStringLiteral("SELECT user FROM orders WHERE id = ?"));
    order.addBindValue(orderId);
    if (!exec(order) || !order.next())
        return false;
    *user = order.value(0).toString();
    QSqlQuery pages(db);
    pages.prepare(QStringLiteral("SELECT document, page FROM order_pages WHERE order_id = ?"
                                 " ORDER BY document, page"));
    pages.addBindValue(orderId);
    if (!exec(pages))
        return false;
    while (pages.next())
        (*selection)[pages.value(0).toString()].append(pages.value(1).toInt());
    return true;
}

bool BasketStore::recordAccess(const QString &user, const QString &document, const QString &action,
                               int page, bool succeeded)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO access_log (time, user, document, action, page, succeeded)"
                                 " VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(now());
    query.addBindValue(user);
    query.addBindValue(document);
    query.addBindValue(action);
    query.addBindValue(page);
    query.addBindValue(succeeded ? 1 : 0);
    return exec(query);
}

int BasketStore::accessCount(const QString &user, const QString &document, const QString &action,
                             int page)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM access_log WHERE user = ? AND document = ?"
                                 " AND action = ? AND page = ?"));
    query.addBindValue(user);
    query.addBindValue(document);
    query.addBindValue(action);
    query.addBindValue(page);
    if (!exec(query) || !query.next())
        return -1;
    return query.value(0).toInt();
}
