// The viewer's commands against a small fake of what they work on, with no
// viewer around them: a document opened through the document opener on the
// development server, a navigator, and a window for their dialogs. Without
// a document nothing happens; every print command asks before a job of many
// sheets, whichever command it is.

#include "connection/connection.h"
#include "print/printtask.h"
#include "scriptedprompter.h"
#include "ui/commandcontext.h"
#include "ui/documentcommands.h"
#include "ui/documentopener.h"
#include "ui/printcommands.h"
#include "viewerfixture.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>

class FakeContext : public CommandContext
{
public:
    QSharedPointer<Document> openDocument;
    QWidget window;
    QSharedPointer<Document> document() const override { return openDocument; }
    Basket *basket() const override { return nullptr; }
    QWidget *dialogParent() const override { return const_cast<QWidget *>(&window); }
};

class tst_Commands : public QObject
{
    Q_OBJECT

    DocServerProcess m_server;
    QTemporaryDir m_output;

    struct Setup {
        FakeContext context;
        Navigator navigator;
        QListView thumbnails;
        QStandardItemModel rows;
        QVBoxLayout queue;
        std::unique_ptr<VellumoSettings> settings = std::make_unique<VellumoSettings>();
        ConnectionManager connections;
        std::unique_ptr<DocumentCommands> commands;
        std::unique_ptr<PrintCommands> printCommands;
        Setup()
        {
            commands = std::make_unique<DocumentCommands>(&context, &navigator, &thumbnails);
            printCommands = std::make_unique<PrintCommands>(&context, &navigator, &thumbnails, &queue);
            printCommands->setServices(settings.get(), nullptr);
        }
    };

    // Opens the book for a reader through the opener, as the viewer would.
    bool open(Setup &setup, const QString &reader)
    {
        DocumentOpener opener(&setup.context.window);
        opener.setServices(&setup.connections, setup.settings.get(), nullptr);
        QObject::connect(&opener, &DocumentOpener::openRequested, &opener,
                         [&setup](const QSharedPointer<Connection> &connection, const QUrl &url,
                                  const OpenParameters &) {
                             setup.context.openDocument =
                                 QSharedPointer<Document>(new Document(connection, url), &QObject::deleteLater);
                             setup.context.openDocument->open();
                         });
        opener.openFile(m_server.launchFile(reader), {});
        if (!setup.context.openDocument)
            return false;
        if (!QTest::qWaitFor([&] { return setup.context.openDocument->state() == Document::Opened; }, 20000))
            return false;
        const int pages = int(setup.context.openDocument->pagesCount());
        setup.navigator.setMax(pages);
        setup.navigator.setCurrent(1);
        for (int page = 1; page <= pages; ++page)
            setup.rows.appendRow(new QStandardItem(QString::number(page)));
        setup.thumbnails.setModel(&setup.rows);
        setup.thumbnails.setSelectionMode(QAbstractItemView::MultiSelection);
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnvironment::isolateSettings();
        QVERIFY(m_server.start());
    }

    void cleanupTestCase() { m_server.stop(); }

    void init() { TestEnvironment::isolateSettings(); }

    // Without a document no command asks, prints or says anything.
    void nothingOpenDoesNothing()
    {
        ScriptedPrompter prompter;
        Setup setup;
        QSignalSpy status(setup.commands.get(), &DocumentCommands::statusMessage);
        setup.commands->download();
        setup.commands->addToFavourites();
        setup.commands->addSelectedThumbnailsToFavourites();
        setup.commands->addCurrentPageToFavourites();
        setup.commands->removeCurrentPageFromFavourites();
        setup.commands->orderBasket();
        setup.commands->deleteBasket();
        setup.printCommands->print();
        setup.printCommands->printCurrentPage();
        setup.printCommands->printThumbnails();
        setup.printCommands->printBasket();
        QVERIFY(prompter.boxes.isEmpty());
        QVERIFY(prompter.dialogs.isEmpty());
        QVERIFY(prompter.saveDialogs.isEmpty());
        QVERIFY(status.isEmpty());
        QCOMPARE(setup.context.window.findChildren<PrintTask *>().size(), 0);
    }

    // A basket command tells the status line, not a viewer.
    void basketCommandReportsBySignal()
    {
        ScriptedPrompter prompter;
        Setup setup;
        QVERIFY(open(setup, QStringLiteral("reader")));
        setup.navigator.setCurrent(3);
        QSignalSpy status(setup.commands.get(), &DocumentCommands::statusMessage);
        setup.commands->addCurrentPageToFavourites();
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Current page has been added to the basket"));
        QTRY_VERIFY_WITH_TIMEOUT(setup.context.openDocument->favourites().contains(QStringLiteral("3")), 10000);
    }

    // Pages × copies above the machine's limit asks first, for every way
    // of printing; declining queues nothing.
    void everyPrintCommandAsksBeforeALargeJob_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("asks");
        QTest::newRow("current page, 99 copies") << QStringLiteral("current") << 99 << true;
        QTest::newRow("current page, 1 copy") << QStringLiteral("current") << 1 << false;
        QTest::newRow("range 1-10, 6 copies") << QStringLiteral("range") << 6 << true;
        QTest::newRow("range 1-10, 5 copies") << QStringLiteral("range") << 5 << false;
        QTest::newRow("thumbnails 1-3, 20 copies") << QStringLiteral("thumbnails") << 20 << true;
        QTest::newRow("launch file pages 1-3, 20 copies") << QStringLiteral("launch") << 20 << true;
    }
    void everyPrintCommandAsksBeforeALargeJob()
    {
        QFETCH(QString, command);
        QFETCH(int, copies);
        QFETCH(bool, asks);
        ScriptedPrompter prompter;
        Setup setup;
        QVERIFY(open(setup, QStringLiteral("reader")));
        const QString output = m_output.filePath(QStringLiteral("large.pdf"));
        prompter.dialogHandler = [&](QDialog &dialog) {
            if (auto *print = qobject_cast<QPrintDialog *>(&dialog)) {
                print->printer()->setOutputFileName(output);
                print->printer()->setCopyCount(copies);
                return int(QDialog::Accepted);
            }
            QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("m_editPages")), QStringLiteral("1-10"));
            dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return dialog.result();
        };
        prompter.boxAnswer = QMessageBox::No;
        if (command == QLatin1String("current")) {
            setup.printCommands->printCurrentPage();
        } else if (command == QLatin1String("range")) {
            setup.printCommands->print();
        } else if (command == QLatin1String("thumbnails")) {
            for (int row = 0; row < 3; ++row)
                setup.thumbnails.selectionModel()->select(setup.rows.index(row, 0), QItemSelectionModel::Select);
            setup.printCommands->printThumbnails();
        } else {
            QVERIFY(!setup.printCommands->printLaunchFilePages(setup.context.openDocument,
                                                               {QStringLiteral("1"), QStringLiteral("2"),
                                                                QStringLiteral("3")}));
        }
        QCOMPARE(prompter.boxes.size(), asks ? 1 : 0);
        if (asks) {
            QVERIFY2(prompter.boxes.at(0).text.contains(QStringLiteral("sheets")), qPrintable(prompter.boxes.at(0).text));
            QCOMPARE(setup.context.window.findChildren<PrintTask *>().size(), 0);
        } else {
            QCOMPARE(setup.context.window.findChildren<PrintTask *>().size(), 1);
        }
        // A job that went out ends before it prints: a task destroyed prints
        // nothing.
        qDeleteAll(setup.context.window.findChildren<PrintTask *>());
    }
};

QTEST_MAIN(tst_Commands)
#include "tst_commands.moc"
