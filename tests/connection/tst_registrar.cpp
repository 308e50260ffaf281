// The registrar on its own, with a link the test plays: one registration on
// its way at a time, in order; kept through a lost connection and sent again
// when the link is back; a refusal reported once; the rest handed out as
// undelivered when the registrar goes.

#include "connection/outbox.h"
#include "connection/registrar.h"
#include "remoting/fault.h"
#include "remoting/request.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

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
    registration.server = QStringLiteral("docs.example:4711");
    registration.login = QStringLiteral("ann@main");
    return registration;
}



// The link: takes requests while up, keeps the ones it took.
struct Link
{
    bool up = true;
    QList<QPointer<Remoting::Request>> sent;
    // Of each request taken, as it was handed over (answered ones go).
    QList<quint32> pages;
    QList<bool> urgent;
    QList<QVariantList> parameters;
    Registrar::Sender sender()
    {
        return [this](Remoting::Request *request) {
            if (!up)
                return false;
            sent << request;
            pages << request->parameters().value(1).toUInt();
            urgent << request->isUrgent();
            parameters << request->parameters();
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
    void initTestCase()
    {
        // The registrations' own pauses pass at once unless a test says
        // otherwise.
        Registrar::setPauseSeam([](int) { return 0; });
    }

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

    void pausesGrowToAMinute()
    {
        const QList<int> expected{1000, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
        for (int failures = 0; failures < expected.size(); ++failures)
            QCOMPARE(Registrar::retryDelay(failures), expected.at(failures));
        QCOMPARE(Registrar::retryDelay(1000), 60000);
    }

    // A passing condition on the server (303), a lost answer or a hung one:
    // sent again after its pause until the server takes it, and taken once.
    void passingFaultsAreTriedAgainUntilAccepted_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("service unavailable") << int(Remoting::Fault::ServiceUnavailable);
        QTest::newRow("timed out") << int(Remoting::Fault::TimedOut);
        QTest::newRow("lost") << int(Remoting::Fault::ConnectionLost);
    }

    void passingFaultsAreTriedAgainUntilAccepted()
    {
        QFETCH(int, code);
        QList<int> pauses;
        Registrar::setPauseSeam([&pauses](int delay) {
            pauses << delay;
            return 0;
        });
        Link link;
        Registrar registrar(link.sender());
        QSignalSpy refused(&registrar, &Registrar::refused);
        QSignalSpy drained(&registrar, &Registrar::drained);
        registrar.add(pageView(1));
        registrar.add(pageView(2));
        link.answer(0, code);
        QTRY_COMPARE(link.sent.size(), 2);
        link.answer(1, code);
        QTRY_COMPARE(link.sent.size(), 3);
        link.answer(2, code == -1 ? -2 : code); // a kill only counts in a row
        QTRY_COMPARE(link.sent.size(), 4);
        // The one in trouble kept its place: the second waited behind it.
        QCOMPARE(link.pages, (QList<quint32>{1, 1, 1, 1}));
        link.answer(3);
        QCOMPARE(link.sent.size(), 5);
        QCOMPARE(link.pages.at(4), 2u);
        link.answer(4);
        QCOMPARE(refused.size(), 0);
        QCOMPARE(drained.size(), 1);
        QCOMPARE(pauses, (QList<int>{1000, 2000, 4000}));
        Registrar::setPauseSeam([](int) { return 0; });
    }

    // A registration that kills its channel every time is held back for
    // the longest pause and lets the ones behind it go.
    void oneThatKillsItsChannelLetsTheOthersPass()
    {
        Registrar::setPauseSeam([](int delay) { return delay == Registrar::LongestPause ? 100000 : 0; });
        Link link;
        Registrar registrar(link.sender());
        registrar.add(pageView(1));
        registrar.add(pageView(2));
        registrar.add(pageView(3));
        for (int kill = 0; kill < Registrar::KillsBeforeHoldingBack; ++kill) {
            QTRY_COMPARE(link.sent.size(), kill + 1);
            QCOMPARE(link.pages.at(kill), 1u);
            link.answer(kill, Remoting::Fault::ConnectionLost);
        }
        QTRY_COMPARE(link.sent.size(), 4);
        QCOMPARE(link.pages.at(3), 2u);
        link.answer(3);
        QCOMPARE(link.pages.at(4), 3u);
        link.answer(4);
        QTest::qWait(20);
        QCOMPARE(link.sent.size(), 5);
        QCOMPARE(registrar.pending().size(), 1);
        // Quitting does not hurry it either.
        registrar.hurry();
        QCOMPARE(link.sent.size(), 5);
        Registrar::setPauseSeam([](int) { return 0; });
    }

    void sentOnlyOnceOnDisk()
    {
        QTemporaryDir dir;
        Outbox outbox(dir.filePath(QStringLiteral("outbox.sqlite")));
        Link link;
        Registrar registrar(link.sender());
        registrar.setOutbox(&outbox);
        registrar.add(pageView(1));
        QCOMPARE(link.sent.size(), 0);
        QTRY_COMPARE(link.sent.size(), 1);
    }

    // Rows left by a viewer that went go before anything new, behind the
    // page the reader waits for (not urgent), oldest first; their delivery
    // is reported with how many and how late.
    void leftFromBeforeGoFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.sqlite"));
        {
            Outbox earlier(path);
            Registration one = pageView(7);
            earlier.store(one);
            earlier.flush();
        }
        Outbox outbox(path);
        Link link;
        Registrar registrar(link.sender());
        QSignalSpy late(&registrar, &Registrar::deliveredLate);
        registrar.setOutbox(&outbox);
        registrar.setAccount(pageView(0).server, pageView(0).login, QStringLiteral("pw"));
        registrar.resume();
        registrar.add(pageView(8));
        QTRY_COMPARE(link.sent.size(), 1);
        QCOMPARE(link.pages.at(0), 7u);
        QVERIFY(!link.urgent.at(0));
        QCOMPARE(link.parameters.at(0).value(0).toUrl(),
                 QUrl(QStringLiteral("http://docs.example/book.pdf?version=1&action=view")));
        link.answer(0);
        QCOMPARE(late.size(), 1);
        QCOMPARE(late.first().at(0).toInt(), 1);
        QCOMPARE(late.first().at(1).toDateTime(), pageView(7).time);
        QTRY_COMPARE(link.sent.size(), 2);
        QCOMPARE(link.pages.at(1), 8u);
        QVERIFY(link.urgent.at(1));
    }

    // Quitting with an outbox: the one on its way is "not confirmed", and
    // everything stays on disk for the next start.
    void whatIsLeftStaysInTheOutbox()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.sqlite"));
        {
            Outbox outbox(path);
            Link link;
            auto *registrar = new Registrar(link.sender());
            registrar->setOutbox(&outbox);
            QSignalSpy undelivered(registrar, &Registrar::undelivered);
            QSignalSpy notConfirmed(registrar, &Registrar::notConfirmed);
            registrar->add(pageView(1));
            registrar->add(pageView(2));
            QTRY_COMPARE(link.sent.size(), 1);
            delete registrar;
            QCOMPARE(undelivered.size(), 0);
            QCOMPARE(notConfirmed.size(), 1);
            QCOMPARE(notConfirmed.first().first().value<Registration>().page, 1);
        }
        Outbox next(path);
        QSignalSpy claimed(&next, &Outbox::claimed);
        next.claim(pageView(0).server, pageView(0).login);
        QVERIFY(claimed.wait());
        QCOMPARE(claimed.first().at(1).value<QList<Registration>>().size(), 2);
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
