// A request ends exactly once, reports its first fault, and can be withdrawn.

#include "remoting/request.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Remoting;

class tst_Request : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void finishesOnce_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<bool>("success");
        QTest::newRow("no faults") << QList<int>() << true;
        QTest::newRow("two faults") << QList<int>{201, 5} << false;
    }

    void finishesOnce()
    {
        QFETCH(QList<int>, codes);
        QFETCH(bool, success);
        Request request;
        for (int code : codes)
            request.addFault(Fault(code, QString::number(code)));
        QSignalSpy succeeded(&request, qOverload<Request *>(&Request::succeeded));
        QSignalSpy succeededPlain(&request, qOverload<>(&Request::succeeded));
        QSignalSpy failed(&request, qOverload<Request *>(&Request::failed));
        QSignalSpy failedPlain(&request, qOverload<>(&Request::failed));
        QSignalSpy finished(&request, qOverload<Request *>(&Request::finished));
        QSignalSpy finishedPlain(&request, qOverload<>(&Request::finished));

        QStringList order;
        connect(&request, qOverload<Request *>(&Request::failed), this, [&] { order << "failed"; });
        connect(&request, qOverload<Request *>(&Request::succeeded), this, [&] { order << "succeeded"; });
        connect(&request, qOverload<Request *>(&Request::finished), this, [&] { order << "finished"; });

        request.finish();
        request.finish();

        QCOMPARE(succeeded.size(), success ? 1 : 0);
        QCOMPARE(succeededPlain.size(), success ? 1 : 0);
        QCOMPARE(failed.size(), success ? 0 : 1);
        QCOMPARE(failedPlain.size(), success ? 0 : 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finishedPlain.size(), 1);
        QCOMPARE(finished.first().at(0).value<Request *>(), &request);
        QCOMPARE(order, (QStringList{success ? "succeeded" : "failed", "finished"}));
        QCOMPARE(request.fault().code(), success ? 0 : 201);
        QCOMPARE(request.fault().message(), success ? QString() : QStringLiteral("201"));
    }

    void cancelAfterFinishOnlyCancels()
    {
        auto *request = new Request;
        QPointer<Request> guard(request);
        connect(request, qOverload<>(&Request::finished), request, &QObject::deleteLater);
        connect(request, qOverload<>(&Request::cancelled), request, &QObject::deleteLater);
        QSignalSpy cancelled(request, qOverload<Request *>(&Request::cancelled));
        QSignalSpy finished(request, qOverload<>(&Request::finished));
        request->finish();
        request->cancel();
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY(request->isFinished());
        QTRY_VERIFY(guard.isNull());
    }
};

QTEST_GUILESS_MAIN(tst_Request)
#include "tst_request.moc"
