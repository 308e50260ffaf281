// The registrar on its own, with a link the test plays: one registration on
// its way at a time, in order; kept through a lost connection and sent again
// when the link is back; a refusal reported once; the rest handed out as
// undelivered when the registrar goes.

#include "connection/registrar.h"
#include "remoting/fault.h"
#include "remoting/request.h"

#include <QPointer>
#include <QtTest>

namespace {

Registration pageView(int page)
{
    Registration registration;
    registration.method = QStringLiteral("registerPageAccess");
    registration.document = QUrl(QStringLiteral("http://docs.example/book.pdf?version=1"));
    registration.parameters = {QUrl(QStringLiteral("http://docs.example/book.pdf?version=1&action=view")),
                               quint32(page), true};
    registration.action = QStringLiteral("view");
    registration.page = page;
    registration.time = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
    return registration;
}

// The link: takes requests while up, keeps the ones it took.
struct Link
{
    bool up = true;
    QList<QPointer<Remoting::Request>> sent;
    Registrar::Sender sender()
    {
        return [this](Remoting::Request *request) {
            if (!up)
                return false;
            sent << request;
            return true;
        };
    }
    void answer(int index, int faultCode = 0)
    {
        Remoting::Request *request = sent.at(index);
        if (faultCode)
            request->addFault(Remoting::Fault(faultCode, QStringLiteral("fault %1").arg(faultCode)));
        request->finish();
    }
};

} // namespace

class tst_Registrar : public QObject
{
    Q_OBJECT

private slots:
    void oneAtATimeInOrder()
    {
        Link link;
        Registrar registrar(link.sender());
        QSignalSpy drained(&registrar, &Registrar::drained);
        registrar.add(pageView(1));
        registrar.add(pageView(2));
        registrar.add(pageView(3));
        QCOMPARE(link.sent.size(), 1);
        QCOMPARE(link.sent.at(0)->parameters().value(1).toUInt(), 1u);
        QVERIFY(link.sent.at(0)->property("urgent").toBool());
        QCOMPARE(link.sent.at(0)->method(), QStringLiteral("registerPageAccess"));
        link.answer(0);
        QCOMPARE(link.sent.size(), 2);
        QCOMPARE(link.sent.at(1)->parameters().value(1).toUInt(), 2u);
        link.answer(1);
        link.answer(2);
        QVERIFY(registrar.isEmpty());
        QCOMPARE(drained.size(), 1);
    }

    void lostConnectionIsSentAgainWhenTheLinkIsBack_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("lost") << -1;
        QTest::newRow("time limit") << -2;
        QTest::newRow("not logged in") << 301;
    }

    void lostConnectionIsSentAgainWhenTheLinkIsBack()
    {
        QFETCH(int, code);
        Link link;
        Registrar registrar(link.sender());
        QSignalSpy refused(&registrar, &Registrar::refused);
        registrar.add(pageView(1));
        registrar.add(pageView(2));
        link.up = false;
        link.answer(0, code);
        QTest::qWait(10);
        QCOMPARE(link.sent.size(), 1);
        QCOMPARE(registrar.pending().size(), 2);

        link.up = true;
        registrar.resume();
        QCOMPARE(link.sent.size(), 2);
        QCOMPARE(link.sent.at(1)->parameters().value(1).toUInt(), 1u);
        link.answer(1);
        QCOMPARE(link.sent.at(2)->parameters().value(1).toUInt(), 2u);
        QCOMPARE(refused.size(), 0);
    }

    // The link still stands but the server has forgotten the login: sending
    // again at once would only bring the same answer back.
    void notLoggedInWaitsForTheNextLogin()
    {
        Link link;
        Registrar registrar(link.sender());
        QSignalSpy loginLost(&registrar, &Registrar::loginLost);
        QSignalSpy refused(&registrar, &Registrar::refused);
        registrar.add(pageView(1));
        link.answer(0, 301);
        QTest::qWait(20);
        QCOMPARE(link.sent.size(), 1);
        QCOMPARE(loginLost.size(), 1);
        QCOMPARE(registrar.pending().size(), 1);

        registrar.resume();
        QCOMPARE(link.sent.size(), 2);
        link.answer(1);
        QVERIFY(registrar.isEmpty());
        QCOMPARE(refused.size(), 0);
    }

    void refusedIsReportedAndNotTriedAgain()
    {
        Link link;
        Registrar registrar(link.sender());
        QSignalSpy refused(&registrar, &Registrar::refused);
        registrar.add(pageView(1));
        registrar.add(pageView(2));
        link.answer(0, 1001);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().at(1).toInt(), 1001);
        QCOMPARE(refused.first().first().value<Registration>().page, 1);
        QCOMPARE(link.sent.size(), 2);
        QCOMPARE(link.sent.at(1)->parameters().value(1).toUInt(), 2u);
    }

    void whatIsLeftLeavesAsUndelivered()
    {
        Link link;
        link.up = false;
        auto *registrar = new Registrar(link.sender());
        QSignalSpy undelivered(registrar, &Registrar::undelivered);
        registrar->add(pageView(4));
        registrar->add(pageView(5));
        delete registrar;
        QCOMPARE(undelivered.size(), 2);
        const auto first = undelivered.at(0).at(0).value<Registration>();
        QCOMPARE(first.page, 4);
        QCOMPARE(first.describe(),
                 QStringLiteral("document http://docs.example/book.pdf?version=1, page 4, action view, "
                                "time 2026-12-14T10:00:00.000"));
    }
};

QTEST_GUILESS_MAIN(tst_Registrar)
#include "tst_registrar.moc"
