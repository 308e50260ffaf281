// Baskets in SQLite: favourites per reader and document, removal, orders
// that empty the basket, the access trail, and all of it after reopening.

#include "docserver/basketstore.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Pages = BasketStore::Pages;
using Selection = BasketStore::Selection;

class tst_BasketStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void keepsFavouritesPerReaderAndDocument()
    {
        BasketStore store;
        QVERIFY2(store.open(file("favourites.sqlite")), qPrintable(store.lastError()));
        QVERIFY(store.addFavourites("ann", "/a.pdf", {5, 3}));
        QVERIFY(store.addFavourites("ann", "/a.pdf", {3, 9})); // 3 again: kept once
        QVERIFY(store.addFavourites("ann", "/b.pdf", {1}));
        QVERIFY(store.addFavourites("bob", "/a.pdf", {2}));
        Pages pages;
        QVERIFY(store.favourites("ann", "/a.pdf", &pages));
        QCOMPARE(pages, (Pages{3, 5, 9}));

        QVERIFY(store.removeFavourites("ann", "/a.pdf", {5, 42}));
        QVERIFY(store.favourites("ann", "/a.pdf", &pages));
        QCOMPARE(pages, (Pages{3, 9}));

        QVERIFY(store.setFavourites("ann", "/a.pdf", {7}));
        QVERIFY(store.favourites("ann", "/a.pdf", &pages));
        QCOMPARE(pages, Pages{7});

        Selection basket;
        QVERIFY(store.basket("ann", &basket));
        QCOMPARE(basket, (Selection{{"/a.pdf", {7}}, {"/b.pdf", {1}}}));
        QVERIFY(store.basket("bob", &basket));
        QCOMPARE(basket, (Selection{{"/a.pdf", {2}}}));
    }

    void anOrderIsRecordedAndEmptiesTheBasket()
    {
        BasketStore store;
        QVERIFY(store.open(file("orders.sqlite")));
        QVERIFY(store.addFavourites("ann", "/a.pdf", {1, 2, 3}));
        QVERIFY(store.addFavourites("ann", "/b.pdf", {4}));
        QVERIFY(store.addFavourites("bob", "/a.pdf", {1}));
        qint64 id = 0;
        QVERIFY(store.placeOrder("ann", {{"/a.pdf", {1, 3}}}, &id));
        QVERIFY(id > 0);

        Selection basket;
        QVERIFY(store.basket("ann", &basket));
        QVERIFY(basket.isEmpty()); // unordered pages go too
        QVERIFY(store.basket("bob", &basket));
        QCOMPARE(basket.size(), 1);

        QString user;
        Selection ordered;
        QVERIFY(store.order(id, &user, &ordered));
        QCOMPARE(user, QStringLiteral("ann"));
        QCOMPARE(ordered, (Selection{{"/a.pdf", {1, 3}}}));
    }

    void survivesReopening()
    {
        {
            BasketStore store;
            QVERIFY(store.open(file("persist.sqlite")));
            QVERIFY(store.addFavourites("ann", "/a.pdf", {4, 8}));
            QVERIFY(store.removeFromBasket("ann", {{"/a.pdf", {8}}}));
            QVERIFY(store.recordAccess("ann", "/a.pdf", "view", 4, true));
            QVERIFY(store.recordAccess("ann", "/a.pdf", "view", 4, true));
        }
        BasketStore reopened;
        QVERIFY(reopened.open(file("persist.sqlite")));
        Pages pages;
        QVERIFY(reopened.favourites("ann", "/a.pdf", &pages));
        QCOMPARE(pages, Pages{4});
        QCOMPARE(reopened.accessCount("ann", "/a.pdf", "view", 4), 2);
        QCOMPARE(reopened.accessCount("ann", "/a.pdf", "print", 4), 0);
    }

    void takesHostileTextAsPlainValues()
    {
        BasketStore store;
        QVERIFY(store.open(file("hostile.sqlite")));
        const QString name = QStringLiteral("x'); DROP TABLE favourites; --");
        QVERIFY(store.addFavourites(name, name, {1}));
        Pages pages;
        QVERIFY(store.favourites(name, name, &pages));
        QCOMPARE(pages, Pages{1});
        QVERIFY(store.recordAccess(name, name, name, 0, false));
        QCOMPARE(store.accessCount(name, name, name, 0), 1);
    }

    void reportsADatabaseThatCannotBeOpened()
    {
        BasketStore store;
        QVERIFY(!store.open(file("no/such/folder/x.sqlite")));
        QVERIFY(!store.lastError().isEmpty());
        QVERIFY(!store.addFavourites("ann", "/a.pdf", {1}));
    }
};

QTEST_GUILESS_MAIN(tst_BasketStore)
#include "tst_basketstore.moc"
