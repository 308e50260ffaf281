// The outbox on disk: what it keeps of a registration (never a password, the
// time of the view to the millisecond), which rows a viewer may claim (only
// those of a viewer that is gone, or let go in this run), rows held back by a
// print job, rows kept too long, and a file that cannot be written.

#include "connection/outbox.h"
#include "connection/registrar.h"
#include "remoting/request.h"

#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Server = QStringLiteral("127.0.0.1:4711");
const QString Login = QStringLiteral("ann@main");
const QString Secret = QStringLiteral("s3cret-Pw");

Registration pageView(int page, const QDateTime &time = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0, 123)))
{
    Registration registration;
    registration.method = QStringLiteral("registerPageAccess");
    QUrl document(QStringLiteral("vmo://docs.example:4711/book.pdf?version=1"));
    document.setUserName(QStringLiteral("ann"));
    document.setPassword(Secret);
    registration.document = document;
    QUrl withAction = document;
    withAction.setQuery(QStringLiteral("version=1&action=view"));
    registration.parameters = {withAction, quint32(page), true};
    registration.action = QStringLiteral("view");
    registration.page = page;
    registration.time = time;
    registration.server = Server;
    registration.login = Login;
    return registration;
}

// What a claim hands out, waited for.
QList<Registration> claimAll(Outbox &outbox, QList<Registration> *expired = nullptr)
{
    QSignalSpy claimed(&outbox, &Outbox::claimed);
    const int token = outbox.claim(Server, Login);
    if (!claimed.wait(5000))
        return {};
    const QList<QVariant> answer = claimed.first();
    if (answer.at(0).toInt() != token)
        return {};
    if (expired)
        *expired = answer.at(2).value<QList<Registration>>();
    return answer.at(1).value<QList<Registration>>();
}

QList<int> pages(const QList<Registration> &registrations)
{
    QList<int> out;
    for (const Registration &registration : registrations)
        out << registration.page;
    return out;
}

} // namespace

class tst_Outbox : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(QStringLiteral("data/outbox.sqlite"));
    }

    // A viewer that ended (cleanly or not) leaves its rows to the next one,
    // oldest first, with the time of each view as it was.
    void rowsOfAViewerThatWentAreClaimed()
    {
        const QDateTime early(QDate(2026, 12, 14), QTime(9, 59, 58, 7));
        {
            Outbox first(m_path);
            Registration later = pageView(2);
            Registration earlier = pageView(1, early);
            first.store(later);
            first.store(earlier);
            first.flush();
        }
        Outbox next(m_path);
        const QList<Registration> rows = claimAll(next);
        QCOMPARE(pages(rows), (QList<int>{1, 2}));
        QCOMPARE(rows.at(0).time, early);
        QCOMPARE(rows.at(1).time, pageView(2).time);
        QCOMPARE(rows.at(0).action, QStringLiteral("view"));
        QCOMPARE(rows.at(0).server, Server);
        QCOMPARE(rows.at(0).login, Login);
        // Sent as the viewer that made it would have sent it, with the
        // password of the login in use.
        QCOMPARE(rows.at(1).wireParameters(Secret), pageView(2).parameters);
        // Claimed once: a second claim of the same run gets nothing more.
        QCOMPARE(claimAll(next).size(), 0);
    }

    void neverAPassword()
    {
        {
            Outbox outbox(m_path);
            Registration registration = pageView(5);
            outbox.store(registration);
            outbox.flush();
            const QList<QString> columns = readColumns();
            QVERIFY(!columns.isEmpty());
            for (const QString &value : columns)
                QVERIFY2(!value.contains(Secret), qPrintable(value));
        }
        // Nor anywhere in the files, the write-ahead log included.
        const QDir folder(QFileInfo(m_path).absolutePath());
        for (const QString &name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(Secret.toUtf8()), qPrintable(name));
        }
    }

    // Two viewers of one account: the rows of one that is still running are
    // its own, until it lets them go.
    void aLiveViewersRowsAreNotTaken()
    {
        auto running = std::make_unique<Outbox>(m_path);
        Registration registration = pageView(3);
        running->store(registration);
        running->flush();

        Outbox other(m_path);
        QCOMPARE(claimAll(other).size(), 0);
        running.reset();
        QCOMPARE(pages(claimAll(other)), QList<int>{3});
    }

    void rowsLetGoInThisRunAreClaimedAgain()
    {
        Outbox outbox(m_path);
        QSignalSpy released(&outbox, &Outbox::released);
        Registration registration = pageView(4);
        outbox.store(registration);
        outbox.flush();
        QCOMPARE(claimAll(outbox).size(), 0); // still in a registrar's hands
        outbox.letGo({registration});
        QCOMPARE(released.size(), 1);
        QCOMPARE(pages(claimAll(outbox)), QList<int>{4});
    }

    void heldUntilThePrintJobCompletes()
    {
        {
            Outbox first(m_path);
            Registration printed = pageView(6);
            printed.action = QStringLiteral("print");
            printed.heldJob = 42;
            first.store(printed);
            first.flush();
        }
        Outbox next(m_path);
        QCOMPARE(claimAll(next).size(), 0);
        next.release(41);
        QCOMPARE(claimAll(next).size(), 0);
        next.release(42);
        QCOMPARE(pages(claimAll(next)), QList<int>{6});
    }

    // Records of print jobs a viewer left waiting at the printer are
    // settled by the next viewer's start: a completed job's go out, a
    // cancelled or given-up job's, and those of a job still held after the
    // keeping time, are not made; a job still waiting keeps its own.
    void heldJobsSettledAtTheNextStart()
    {
        const QDateTime old = QDateTime::currentDateTime().addDays(-31);
        {
            Outbox first(m_path);
            const QList<std::pair<int, int>> held{{1, 101}, {2, 102}, {3, 103}, {4, 104}, {5, 105}};
            for (const auto &[page, job] : held) {
                Registration printed = pageView(page, page == 4 ? old : QDateTime::currentDateTime());
                printed.action = QStringLiteral("print");
                printed.heldJob = job;
                first.store(printed);
            }
            first.flush();
        }
        // 101 completed, 102 cancelled, 103 given up, 104 held too long,
        // 105 still waiting at the printer.
        const QMap<int, int> states{{101, 9}, {102, 7}, {103, 8}, {104, 4}, {105, 3}};
        Outbox next(m_path);
        QSignalSpy notPrinted(&next, &Outbox::notPrinted);
        next.settleHeldJobs([states](int job) { return states.value(job); });
        QVERIFY(notPrinted.wait(5000));
        QList<Registration> dropped = notPrinted.first().at(0).value<QList<Registration>>();
        QCOMPARE(pages(dropped), (QList<int>{2, 3, 4}));
        QCOMPARE(dropped.first().heldJob, 102);
        QCOMPARE(pages(claimAll(next)), QList<int>{1});
        next.release(105);
        QCOMPARE(pages(claimAll(next)), QList<int>{5});
    }

    void keptTooLongExpires()
    {
        {
            Outbox first(m_path);
            Registration old = pageView(7, QDateTime::currentDateTime().addDays(-31));
            Registration recent = pageView(8, QDateTime::currentDateTime().addDays(-29));
            first.store(old);
            first.store(recent);
            first.flush();
        }
        Outbox next(m_path);
        QList<Registration> expired;
        QCOMPARE(pages(claimAll(next, &expired)), QList<int>{8});
        QCOMPARE(pages(expired), QList<int>{7});
        QList<Registration> expiredAgain;
        claimAll(next, &expiredAgain);
        QCOMPARE(expiredAgain.size(), 0);
    }

    // A file that cannot be written is reported once; the registrations are
    // then kept in memory and still go out.
    void unwritableFileIsReportedOnceAndLeftAlone()
    {
        QFile blocker(m_dir->filePath(QStringLiteral("data")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        Outbox outbox(m_path);
        QSignalSpy failed(&outbox, &Outbox::failed);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!outbox.isAvailable());

        QList<QPointer<Remoting::Request>> sent;
        Registrar registrar([&sent](Remoting::Request *request) {
            sent << request;
            return true;
        });
        registrar.setOutbox(&outbox);
        registrar.add(pageView(1));
        QCOMPARE(sent.size(), 1);
        Registration another = pageView(2);
        outbox.store(another);
        outbox.flush();
        QCoreApplication::processEvents();
        QCOMPARE(failed.size(), 1);
    }

private:
    QList<QString> readColumns() const
    {
        QList<QString> values;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            db.setDatabaseName(m_path);
            if (db.open()) {
                QSqlQuery query(QStringLiteral("SELECT * FROM registrations"), db);
                while (query.next()) {
                    for (int i = 0; i < query.record().count(); ++i)
                        values << query.value(i).toString();
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        return values;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(tst_Outbox)
#include "tst_outbox.moc"
