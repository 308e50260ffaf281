#include "document/basket.h"

#include "hostiletext.h"
#include "peerfixture.h"
#include "testenvironment.h"

#include "remoting/fault.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QtTest>

namespace {

const QString Get = QStringLiteral("Basket.get");

// <basket> with Anna's two documents and Ben's one.
QString twoUsers()
{
    return QStringLiteral(
        "<basket>"
        " <user login='ben@room' name='Ben'>"
        "  <document url='/books/b.pdf' title='Second' maxOrderPages='5'><page page='1'/></document>"
        " </user>"
        " <user login='anna@room' name='Anna'>"
        "  <document url='/books/a.pdf' title='First' author='Writer' maxOrderPages='2'>"
        "   <page page='9'/><page page='2'/><page page='4'/>"
        "  </document>"
        "  <document url='/books/c.pdf'><page page='7'/></document>"
        "  <document url='/books/empty.pdf' title='Empty'/>"
        " </user>"
        " <user login='carl@room' name='Carl'><document url='/books/d.pdf'/></user>"
        "</basket>");
}

} // namespace

class tst_Basket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolateSettings(); }
    void init();
    void cleanup();

    void refreshBuildsTheTree();
    void checkStatesFollowTheTree();
    void refreshKeepsChecksAndDropsWhatIsGone();
    void malformedAnswers_data();
    void malformedAnswers();
    void checkedPagesAndOrderLimits();
    void orderLimitsOfOddAddresses_data();
    void orderLimitsOfOddAddresses();
    void orderSendsTheCheckedPagesAndEmptiesTheTree();
    void orderWithNothingCheckedSendsNothing();
    void refreshWaitsForARemoval();
    void removalCancelsAnOlderRefresh();
    void orderCancelsAnOlderRefresh();
    void failure();
    void labelsFromTheServerAreText_data();
    void labelsFromTheServerAreText();
    void hugeBasketIsCut();

private:
    bool refreshWith(const QVariant &answer);
    bool answerLatestRefresh(const QVariant &answer);
    QStandardItem *root() const { return m_basket->model()->item(0); }
    QStandardItem *at(int user, int document = -1, int page = -1) const;

    PeerFixture *m_fixture = nullptr;
    Basket *m_basket = nullptr;
};

void tst_Basket::init()
{
    m_fixture = new PeerFixture;
    // Refreshes are answered by hand, so each test says what the server has.
    m_fixture->peer.silence(QStringLiteral("Basket"), QStringLiteral("get"));
    m_basket = new Basket(m_fixture->connection);
}

void tst_Basket::cleanup()
{
    delete m_basket;
    delete m_fixture;
}

bool tst_Basket::refreshWith(const QVariant &answer)
{
    const qsizetype before = m_fixture->calls(Get).size();
    m_basket->refresh();
    return QTest::qWaitFor([&] { return m_fixture->calls(Get).size() > before; }, 10000)
        && answerLatestRefresh(answer);
}

bool tst_Basket::answerLatestRefresh(const QVariant &answer)
{
    QSignalSpy refreshed(m_basket, &Basket::refreshed);
    m_fixture->peer.answer(m_fixture->calls(Get).last(), Remoting::ResponseMessage(answer));
    return refreshed.wait(10000);
}

QStandardItem *tst_Basket::at(int user, int document, int page) const
{
    QStandardItem *item = root()->child(user);
    if (item && document >= 0)
        item = item->child(document);
    if (item && page >= 0)
        item = item->child(page);
    return item;
}

void tst_Basket::refreshBuildsTheTree()
{
    QCOMPARE(root()->text(), QStringLiteral("Basket"));
    QVERIFY(root()->isCheckable());
    QVERIFY(refreshWith(twoUsers()));
    QCOMPARE(m_fixture->arguments(Get), QVariantList());

    QVERIFY(root()->text().startsWith(QStringLiteral("Basket refreshed at ")));
    // Sorted by name; Carl lists no pages and is left out.
    QCOMPARE(root()->rowCount(), 2);
    QCOMPARE(at(0)->text(), QStringLiteral("(4) Anna"));
    QCOMPARE(at(0)->data(Basket::KeyRole).toString(), QStringLiteral("anna@room"));
    QCOMPARE(at(1)->text(), QStringLiteral("(1) Ben"));

    // Documents sorted by label; a document without pages stays, with (0).
    QCOMPARE(at(0)->rowCount(), 3);
    QCOMPARE(at(0, 0)->text(), QStringLiteral("(1) /books/c.pdf"));
    QCOMPARE(at(0, 1)->text(), QStringLiteral("(0) Empty - /books/empty.pdf"));
    QCOMPARE(at(0, 2)->text(), QStringLiteral("(3) Writer - First - /books/a.pdf"));
    QCOMPARE(at(0, 2)->toolTip(), Qt::convertFromPlainText(at(0, 2)->text()));
    QCOMPARE(at(0, 2)->data(Basket::KeyRole).toUrl(), QUrl(QStringLiteral("/books/a.pdf")));

    QCOMPARE(at(0, 2)->rowCount(), 3);
    QCOMPARE(at(0, 2, 0)->text(), QStringLiteral("Page 2"));
    QCOMPARE(at(0, 2, 1)->data(Basket::KeyRole).toInt(), 4);
    QCOMPARE(at(0, 2, 2)->data(Basket::SortRole).toInt(), 9);
    QVERIFY(at(0, 2, 2)->isCheckable());
    QCOMPARE(at(0, 2, 2)->checkState(), Qt::Unchecked);
    QVERIFY(!m_basket->hasChecked());
}

void tst_Basket::checkStatesFollowTheTree()
{
    QVERIFY(refreshWith(twoUsers()));
    QSignalSpy checked(m_basket, &Basket::checkedChanged);

    at(0, 2)->setCheckState(Qt::Checked); // Anna's first book
    for (int p = 0; p < 3; ++p)
        QCOMPARE(at(0, 2, p)->checkState(), Qt::Checked);
    QCOMPARE(at(0)->checkState(), Qt::PartiallyChecked);
    QCOMPARE(root()->checkState(), Qt::PartiallyChecked);
    QCOMPARE(checked.last().first().toInt(), 3);
    QVERIFY(m_basket->hasChecked());

    at(0, 2, 1)->setCheckState(Qt::Unchecked);
    QCOMPARE(at(0, 2)->checkState(), Qt::PartiallyChecked);
    QCOMPARE(checked.last().first().toInt(), 2);

    root()->setCheckState(Qt::Checked);
    QCOMPARE(at(1, 0, 0)->checkState(), Qt::Checked);
    QCOMPARE(at(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(checked.last().first().toInt(), 5);
}

void tst_Basket::refreshKeepsChecksAndDropsWhatIsGone()
{
    QVERIFY(refreshWith(twoUsers()));
    at(0, 2, 0)->setCheckState(Qt::Checked); // page 2 of a.pdf
    at(1)->setCheckState(Qt::Checked);       // all of Ben's

    // Page 9 is gone, page 11 is new, Ben's book has gone.
    QVERIFY(refreshWith(QStringLiteral(
        "<basket><user login='anna@room' name='Anna'>"
        "<document url='/books/a.pdf' title='First' author='Writer'><page page='2'/><page page='4'/><page page='11'/></document>"
        "</user><user login='ben@room' name='Ben'><document url='/books/b.pdf'/></user></basket>")));
    QCOMPARE(root()->rowCount(), 1);
    QCOMPARE(at(0)->rowCount(), 1);
    QCOMPARE(at(0, 0)->rowCount(), 3);
    QCOMPARE(at(0, 0, 0)->text(), QStringLiteral("Page 2"));
    QCOMPARE(at(0, 0, 0)->checkState(), Qt::Checked);
    QCOMPARE(at(0, 0, 2)->text(), QStringLiteral("Page 11"));
    QCOMPARE(at(0, 0, 2)->checkState(), Qt::Unchecked);
    QCOMPARE(at(0, 0)->checkState(), Qt::PartiallyChecked);
    QCOMPARE(at(0)->text(), QStringLiteral("(3) Anna"));
}

void tst_Basket::malformedAnswers_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::newRow("not xml") << QVariant(QStringLiteral("<basket><user login='x'"));
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("not a string") << QVariant(QVariantList{1, 2});
    QTest::newRow("other root") << QVariant(QStringLiteral("<html><body/></html>"));
    // Entities a hostile server could make expand without bound.
    QTest::newRow("document type with entities")
        << QVariant(QStringLiteral("<!DOCTYPE basket [<!ENTITY e \"Anna\">]><basket><user login='a@r' name='&e;'>"
                                   "<document url='/a.pdf'><page page='1'/></document></user></basket>"));
}

void tst_Basket::malformedAnswers()
{
    QFETCH(QVariant, answer);
    QVERIFY(refreshWith(twoUsers()));
    QVERIFY(refreshWith(answer));
    QCOMPARE(root()->rowCount(), 0);
    QVERIFY(!m_basket->hasChecked());

    // Attributes that are not numbers read as 0.
    QVERIFY(refreshWith(QStringLiteral(
        "<basket><user login='x' name='X'><document url='/a.pdf' maxOrderPages='many'><page page='junk'/></document></user></basket>")));
}

void tst_Basket::checkedPagesAndOrderLimits()
{
    QVERIFY(refreshWith(twoUsers()));
    QString path;
    int limit = -1;
    QVERIFY(!m_basket->checkOrderLimits(path, limit));
    QCOMPARE(m_basket->checkedPages(), QVariantList());

    at(0, 2, 0)->setCheckState(Qt::Checked);
    at(0, 2, 2)->setCheckState(Qt::Checked);
    at(1, 0, 0)->setCheckState(Qt::Checked);
    QVERIFY(!m_basket->checkOrderLimits(path, limit)); // 2 of a.pdf's 2, 1 of b.pdf's 5
    QCOMPARE(m_basket->checkedPages(),
             (QVariantList{QVariantMap{{"url", QUrl("/books/a.pdf")}, {"pages", QStringList{"2", "9"}}},
                           QVariantMap{{"url", QUrl("/books/b.pdf")}, {"pages", QStringList{"1"}}}}));

    at(0, 2, 1)->setCheckState(Qt::Checked);
    QVERIFY(m_basket->checkOrderLimits(path, limit));
    QCOMPARE(path, QStringLiteral("/books/a.pdf"));
    QCOMPARE(limit, 2);

    // No "maxOrderPages": the limit is 0, so any checked page exceeds it.
    at(0, 2)->setCheckState(Qt::Unchecked);
    at(0, 0, 0)->setCheckState(Qt::Checked);
    QVERIFY(m_basket->checkOrderLimits(path, limit));
    QCOMPARE(path, QStringLiteral("/books/c.pdf"));
    QCOMPARE(limit, 0);
}

// The limit is found under the same key it was stored under, however the
// server spells the document's address; labels keep their own "%1".
void tst_Basket::orderLimitsOfOddAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/books/a.pdf" << "/books/a.pdf";
    QTest::newRow("encoded") << "/books/my%20book%25.pdf" << "/books/my book%.pdf";
    QTest::newRow("absolute") << "vmo://docs.example:9000/books/a.pdf?version=2" << "/books/a.pdf";
}

void tst_Basket::orderLimitsOfOddAddresses()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    QVERIFY(refreshWith(QStringLiteral("<basket><user login='x' name='%2 X'><document url='") + url.toHtmlEscaped()
                        + QStringLiteral("' title='50%1 %2 off' maxOrderPages='2'><page page='1'/><page page='2'/>"
                                         "<page page='3'/></document></user></basket>")));
    QCOMPARE(at(0)->text(), QStringLiteral("(3) %2 X"));
    QCOMPARE(at(0, 0)->text(), QStringLiteral("(3) 50%1 %2 off - ") + url);
    QString found;
    int limit = -1;
    at(0, 0, 0)->setCheckState(Qt::Checked);
    at(0, 0, 1)->setCheckState(Qt::Checked);
    QVERIFY(!m_basket->checkOrderLimits(found, limit));
    at(0, 0, 2)->setCheckState(Qt::Checked);
    QVERIFY(m_basket->checkOrderLimits(found, limit));
    QCOMPARE(found, path);
    QCOMPARE(limit, 2);
}

void tst_Basket::orderSendsTheCheckedPagesAndEmptiesTheTree()
{
    QVERIFY(refreshWith(twoUsers()));
    at(0, 2, 1)->setCheckState(Qt::Checked);
    at(0, 2, 2)->setCheckState(Qt::Checked);
    at(1, 0)->setCheckState(Qt::Checked);
    m_basket->order();
    QCOMPARE(root()->rowCount(), 0);
    QCOMPARE(root()->checkState(), Qt::Unchecked);
    QTRY_COMPARE(m_fixture->calls(QStringLiteral("Basket.order")).size(), 1);
    QCOMPARE(m_fixture->arguments(QStringLiteral("Basket.order")),
             (QVariantList{QVariantMap{{"/books/a.pdf", QStringList{"4", "9"}}, {"/books/b.pdf", QStringList{"1"}}}}));
}

void tst_Basket::orderWithNothingCheckedSendsNothing()
{
    QVERIFY(refreshWith(twoUsers()));
    m_basket->order();
    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(QStringLiteral("Basket.order")).size(), 0);
    QCOMPARE(root()->rowCount(), 2);
}

void tst_Basket::refreshWaitsForARemoval()
{
    QVERIFY(refreshWith(twoUsers()));
    m_fixture->peer.silence(QStringLiteral("Basket"), QStringLiteral("remove"));
    at(0, 2, 0)->setCheckState(Qt::Checked);
    at(0, 0)->setCheckState(Qt::Checked);
    m_basket->removeChecked();

    // The tree shows the removal at once.
    QCOMPARE(at(0)->text(), QStringLiteral("(2) Anna"));
    QCOMPARE(at(0)->rowCount(), 2);
    QCOMPARE(at(0, 1)->text(), QStringLiteral("(2) Writer - First - /books/a.pdf"));
    QCOMPARE(root()->checkState(), Qt::Unchecked);
    QCOMPARE(at(0, 1, 0)->checkState(), Qt::Unchecked);

    QTRY_COMPARE(m_fixture->calls(QStringLiteral("Basket.remove")).size(), 1);
    QCOMPARE(m_fixture->arguments(QStringLiteral("Basket.remove")),
             (QVariantList{QVariantMap{{"anna@room", QVariantMap{{"/books/a.pdf", QStringList{"2"}},
                                                                 {"/books/c.pdf", QStringList{"7"}}}}}}));

    m_basket->refresh();
    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(Get).size(), 1);

    // Once the removal is confirmed, the waiting refresh goes out.
    m_fixture->peer.answer(m_fixture->calls(QStringLiteral("Basket.remove")).first(), Remoting::ResponseMessage());
    QTRY_COMPARE(m_fixture->calls(Get).size(), 2);
    QVERIFY(answerLatestRefresh(twoUsers()));
}

void tst_Basket::removalCancelsAnOlderRefresh()
{
    QVERIFY(refreshWith(twoUsers()));
    QSignalSpy refreshed(m_basket, &Basket::refreshed);
    m_basket->refresh();
    QTRY_COMPARE(m_fixture->calls(Get).size(), 2);

    at(1)->setCheckState(Qt::Checked);
    m_basket->removeChecked(); // answered at once by the peer
    // The removal's success sends the refresh that replaced the older one.
    QTRY_COMPARE(m_fixture->calls(Get).size(), 3);
    // The older refresh's answer predates the removal and is never applied.
    m_fixture->peer.answer(m_fixture->calls(Get).at(1), Remoting::ResponseMessage(twoUsers()));
    QVERIFY(answerLatestRefresh(QStringLiteral("<basket/>")));
    QVERIFY(m_fixture->settle());
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(root()->rowCount(), 0);
}

void tst_Basket::orderCancelsAnOlderRefresh()
{
    QVERIFY(refreshWith(twoUsers()));
    QSignalSpy refreshed(m_basket, &Basket::refreshed);
    m_basket->refresh();
    QTRY_COMPARE(m_fixture->calls(Get).size(), 2);

    at(0, 2, 1)->setCheckState(Qt::Checked);
    m_basket->order();
    QTRY_COMPARE(m_fixture->calls(QStringLiteral("Basket.order")).size(), 1);
    // The refresh sent before the order answers with the basket as it was:
    // the ordered pages must not come back.
    m_fixture->peer.answer(m_fixture->calls(Get).at(1), Remoting::ResponseMessage(twoUsers()));
    QVERIFY(m_fixture->settle());
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(root()->rowCount(), 0);
}

void tst_Basket::failure()
{
    QVERIFY(refreshWith(twoUsers()));
    m_fixture->peer.fail(QStringLiteral("Basket"), QStringLiteral("order"), Remoting::Fault(1003, QStringLiteral("x")));
    QSignalSpy errors(m_basket, &Basket::error);
    at(1)->setCheckState(Qt::Checked);
    m_basket->order();
    QVERIFY(errors.wait(10000));
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Server error occured (1003). Please, refresh the basket later. If this error repeats, "
                            "contact to your administrator."));
    // Nothing is left outstanding: a refresh goes out at once.
    QTRY_VERIFY(m_basket->findChildren<Remoting::Request *>().isEmpty());
    QVERIFY(refreshWith(twoUsers()));
}

// A document's title and author are the server's: its row shows them as
// they are, and its tool tip, which a view shows as rich text, shows them
// literally and names nothing to load.
// A basket of more pages than anyone orders is listed up to the limit,
// and the tree says that there are more.
void tst_Basket::hugeBasketIsCut()
{
    QString xml = QStringLiteral("<basket><user login='a@r' name='Anna'><document url='/a.pdf'>");
    for (int page = 1; page <= Basket::MaxPages + 500; ++page)
        xml += QStringLiteral("<page page='%1'/>").arg(page);
    xml += QStringLiteral("</document><document url='/b.pdf'><page page='1'/></document></user>"
                          "<user login='b@r' name='Ben'><document url='/c.pdf'><page page='1'/></document></user>"
                          "</basket>");
    QVERIFY(refreshWith(xml));
    QCOMPARE(root()->rowCount(), 1);
    QCOMPARE(at(0, 0)->rowCount(), Basket::MaxPages);
    QVERIFY2(root()->text().endsWith(QStringLiteral("; it holds more pages than shown")), qPrintable(root()->text()));

    // A basket within the limit says nothing of the kind.
    QVERIFY(refreshWith(twoUsers()));
    QVERIFY(!root()->text().contains(QStringLiteral("more pages")));
}

void tst_Basket::labelsFromTheServerAreText_data()
{
    HostileText::addRows();
}

void tst_Basket::labelsFromTheServerAreText()
{
    QFETCH(QString, text);
    QString title = text;
    title.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
    title.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    QVERIFY(refreshWith(QStringLiteral("<basket><user login='anna@room' name='Anna'>"
                                       "<document url='/books/a.pdf' title='%1'><page page='1'/></document>"
                                       "</user></basket>")
                            .arg(title)));
    const QString label = text + QStringLiteral(" - /books/a.pdf");
    QCOMPARE(at(0, 0)->text(), QStringLiteral("(1) ") + label);

    QTextDocument tip;
    const qint64 before = HostileText::bytesRead();
    tip.setHtml(at(0, 0)->toolTip());
    QImage image(400, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    tip.drawContents(&painter);
    painter.end();
    const qint64 read = HostileText::bytesRead() - before;
    QVERIFY2(read < HostileText::ReadAllowance, qPrintable(QString::number(read)));
    QCOMPARE(tip.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')), QStringLiteral("(1) ") + label);
}

QTEST_MAIN(tst_Basket)
#include "tst_basket.moc"
