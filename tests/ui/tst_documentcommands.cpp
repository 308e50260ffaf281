// The viewer's commands that do not print, against the development document
// server: the basket changes they send, what the server keeps, the messages
// and confirmations, the event-log entries and the status line.

#include "document/basket.h"
#include "scriptedprompter.h"
#include "ui/documentcommands.h"
#include "viewerfixture.h"

#include <QStandardPaths>

#include <QAction>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

class tst_DocumentCommands : public QObject
{
    Q_OBJECT

    DocServerProcess m_server;
    ViewerHarness m_viewer;
    std::unique_ptr<ScriptedPrompter> m_prompter;

    DocumentWidget *widget() const { return m_viewer.widget.get(); }
    QAction *action(const char *name) const { return m_viewer.action(name); }
    Basket *basket() const { return widget()->basket(); }

    // Opens the book as a demo reader and waits for the first basket answer.
    void openAs(const QString &reader)
    {
        widget()->openFile(m_server.launchFile(reader));
        QVERIFY(widget()->document());
        QTRY_COMPARE_WITH_TIMEOUT(widget()->document()->state(), Document::Opened, 20000);
        QVERIFY(basket());
        QTRY_VERIFY_WITH_TIMEOUT(basket()->model()->item(0)->text().startsWith(QStringLiteral("Basket refreshed")),
                                 20000);
    }

    // The book's pages in the basket as the tree shows them.
    QList<int> basketPages() const
    {
        QList<int> pages;
        if (QStandardItem *document = bookItem()) {
            for (int row = 0; row < document->rowCount(); ++row)
                pages << document->child(row)->data(Basket::KeyRole).toInt();
        }
        std::sort(pages.begin(), pages.end());
        return pages;
    }

    QSet<int> basketPageSet() const
    {
        const QList<int> pages = basketPages();
        return QSet<int>(pages.cbegin(), pages.cend());
    }

    QStandardItem *bookItem() const { return pageItem(0); }

    // Asks the server again and waits until its answer is shown. A refresh
    // waits while an order or removal is on its way, so it is asked again
    // until it has gone out.
    void refreshBasket()
    {
        QSignalSpy refreshed(basket(), &Basket::refreshed);
        const auto answered = [&] {
            if (!refreshed.isEmpty())
                return true;
            basket()->refresh();
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 20000);
    }

    // Puts the book's pages into the reader's basket and shows them; no
    // refresh is left on its way afterwards.
    void fillBasket(const QSet<int> &pages)
    {
        QSignalSpy changed(widget()->document().data(), &Document::favouritesChanged);
        widget()->document()->addToFavourites(pages);
        QVERIFY(changed.wait(20000));
        refreshBasket();
        QVERIFY(basketPageSet().contains(pages));
    }

    void check(QStandardItem *item) { item->setCheckState(Qt::Checked); }

    // The book's row (page 0) or one of its pages' rows in the basket tree.
    QStandardItem *pageItem(int page) const
    {
        QStandardItemModel *model = basket()->model();
        return model->itemFromIndex(ViewerHarness::basketIndex(model, QStringLiteral("/book.pdf"), page));
    }

    Diagnostics::EventEntry lastEvent() const
    {
        return m_viewer.events.entries.isEmpty() ? Diagnostics::EventEntry{} : m_viewer.events.entries.last();
    }
    static Diagnostics::EventEntry entry(const QString &message, int eventId, int category)
    {
        Diagnostics::EventEntry e;
        e.source = QCoreApplication::applicationName();
        e.message = message;
        e.type = Diagnostics::EventLog::Information;
        e.eventId = eventId;
        e.category = category;
        return e;
    }
    bool logged(const QString &message) const { return m_viewer.events.messages().contains(message); }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnvironment::isolateSettings();
        QVERIFY(m_server.start());
    }

    void cleanupTestCase() { m_server.stop(); }

    void init()
    {
        QVERIFY(m_viewer.create(true));
        m_prompter = std::make_unique<ScriptedPrompter>();
    }

    void cleanup()
    {
        m_prompter.reset();
        m_viewer.destroy();
    }

    void addAndRemoveCurrentPage()
    {
        openAs(QStringLiteral("reader"));
        m_viewer.navigator()->setCurrent(3);
        QSignalSpy status(widget(), &DocumentWidget::statusChanged);
        action("actionAddCurrentPageToFavourites")->trigger();
        QCOMPARE(lastEvent(), entry(QStringLiteral("Adding current page 3 to the basket"), 3, 2));
        QCOMPARE(status.size(), 1);
        QCOMPARE(status[0], (QVariantList{QStringLiteral("Current page has been added to the basket"), 5000}));
        // The server's confirmation refreshes the basket.
        QTRY_VERIFY_WITH_TIMEOUT(basketPages().contains(3), 20000);
        QVERIFY(widget()->document()->favourites().contains(QStringLiteral("3")));

        action("actionRemoveCurrentPageFromFavourites")->trigger();
        QCOMPARE(lastEvent(), entry(QStringLiteral("Deleting current page 3 from the basket"), 3, 2));
        QCOMPARE(status.last(), (QVariantList{QStringLiteral("Current page has been removed from the basket"), 5000}));
        QTRY_VERIFY_WITH_TIMEOUT(!basketPages().contains(3), 20000);
    }

    void addEnteredPages()
    {
        openAs(QStringLiteral("reader"));
        const int calls = m_server.calls(QStringLiteral("Basket.addToFavourites"));
        QString title;
        m_prompter->dialogHandler = [&title](QDialog &dialog) {
            title = dialog.windowTitle();
            QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("m_editPages")), QStringLiteral("12-14,13,"));
            dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return dialog.result();
        };
        QSignalSpy status(widget(), &DocumentWidget::statusChanged);
        action("actionAddToFavourites")->trigger();
        QCOMPARE(m_prompter->dialogs, QStringList{QStringLiteral("SetOfPagesDialogClass")});
        QCOMPARE(title, QStringLiteral("Select and add to basket"));
        // The repeat counts in the entry; the basket gets each page once.
        QCOMPARE(lastEvent(), entry(QStringLiteral("Adding entered 4 pages to the basket"), 3, 2));
        QCOMPARE(status.last(), (QVariantList{QStringLiteral("Selected pages have been added to the basket"), 5000}));
        QTRY_VERIFY_WITH_TIMEOUT(basketPages().contains(12) && basketPages().contains(13) && basketPages().contains(14),
                                 20000);
        QCOMPARE(m_server.calls(QStringLiteral("Basket.addToFavourites")), calls + 1);
    }

    void cancelledPageChoiceSendsNothing()
    {
        openAs(QStringLiteral("reader"));
        const int before = m_server.calls(QStringLiteral("Basket.addToFavourites"));
        const int entries = int(m_viewer.events.entries.size());
        action("actionAddToFavourites")->trigger(); // the prompter rejects the dialog
        QCOMPARE(m_prompter->dialogs.size(), 1);
        QCOMPARE(int(m_viewer.events.entries.size()), entries);
        refreshBasket();
        QCOMPARE(m_server.calls(QStringLiteral("Basket.addToFavourites")), before);
    }

    void addSelectedThumbnails_data()
    {
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QList<int>>("added");
        const QString some = QStringLiteral("Some of chosen pages are not permitted for you. Only permitted ones "
                                            "will be added to favourites.\nContinue?");
        QTest::newRow("readable only") << 2 << 4 << int(QMessageBox::Ok) << QString() << QList<int>{3, 4, 5};
        QTest::newRow("partly readable, continue")
            << 17 << 22 << int(QMessageBox::Yes) << some << QList<int>{18, 19, 20};
        QTest::newRow("partly readable, stop") << 17 << 22 << int(QMessageBox::No) << some << QList<int>{};
        QTest::newRow("nothing readable")
            << 24 << 26 << int(QMessageBox::Ok)
            << QStringLiteral("There is no permitted pages among selection. Cannot add them to favourites.")
            << QList<int>{};
    }
    void addSelectedThumbnails()
    {
        QFETCH(int, firstRow);
        QFETCH(int, lastRow);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QList<int>, added);
        openAs(QStringLiteral("limited")); // 20 of 40 pages
        refreshBasket();
        const QList<int> before = basketPages();
        auto *list = widget()->findChild<QListView *>(QStringLiteral("listViewThumbnails"));
        QItemSelectionModel *selection = list->selectionModel();
        selection->clearSelection();
        for (int row = firstRow; row <= lastRow; ++row)
            selection->select(list->model()->index(row, 0), QItemSelectionModel::Select);
        m_prompter->boxAnswer = answer;
        const int calls = m_server.calls(QStringLiteral("Basket.addToFavourites"));

        action("actionAddThumbnailsToFavourites")->trigger();

        if (question.isEmpty()) {
            QVERIFY(m_prompter->boxes.isEmpty());
        } else {
            QCOMPARE(m_prompter->boxes.size(), 1);
            QCOMPARE(m_prompter->boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(m_prompter->boxes[0].text, question);
            QCOMPARE(m_prompter->boxes[0].parent, widget());
        }
        if (added.isEmpty()) {
            QVERIFY(!logged(QStringLiteral("Adding selected 0 pages to the basket")));
            refreshBasket();
            QCOMPARE(m_server.calls(QStringLiteral("Basket.addToFavourites")), calls);
            QCOMPARE(basketPages(), before);
            return;
        }
        QCOMPARE(lastEvent(), entry(QStringLiteral("Adding selected %1 pages to the basket").arg(added.size()), 3, 2));
        QTRY_VERIFY_WITH_TIMEOUT(basketPageSet()
                                     .contains(QSet<int>(added.cbegin(), added.cend())),
                                 20000);
        for (int page = 21; page <= 40; ++page)
            QVERIFY(!basketPages().contains(page));
    }

    void orderAboveTheLimitSendsNothing()
    {
        openAs(QStringLiteral("limited")); // may order 5 pages of the book
        fillBasket({1, 2, 3, 4, 5, 6});
        check(bookItem());
        const int entries = int(m_viewer.events.entries.size());

        QVERIFY(action("actionOrderBasket")->isEnabled());
        action("actionOrderBasket")->trigger();

        QCOMPARE(m_prompter->boxes.size(), 1);
        QCOMPARE(m_prompter->boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(m_prompter->boxes[0].title, QString());
        QCOMPARE(m_prompter->boxes[0].text,
                 QStringLiteral("You are not permitted to order more than 5 pages of document '/book.pdf'."));
        QCOMPARE(int(m_viewer.events.entries.size()), entries);
        refreshBasket();
        QCOMPARE(m_server.calls(QStringLiteral("Basket.order")), 0);
        QVERIFY(basketPages().size() >= 6);
    }

    void orderAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(QMessageBox::No);
        QTest::newRow("yes") << int(QMessageBox::Yes);
    }
    void orderAsksFirst()
    {
        QFETCH(int, answer);
        openAs(QStringLiteral("reader"));
        fillBasket({30, 31});
        check(pageItem(30));
        m_prompter->boxAnswer = answer;
        const int orders = m_server.calls(QStringLiteral("Basket.order"));

        QVERIFY(action("actionOrderBasket")->isEnabled());
        action("actionOrderBasket")->trigger();

        QCOMPARE(m_prompter->boxes.size(), 1);
        const ScriptedPrompter::Box &box = m_prompter->boxes[0];
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.title, QString());
        const QString separator(2, QChar(0x2028));
        QCOMPARE(box.text, QStringLiteral("All checked pages will be ordered for printing and REMOVED from your basket. "
                                          "All unchecked pages will be REMOVED from your basket too.")
                               + separator
                               + QStringLiteral("Attention! Original page numbers doesn't equal to scanned page "
                                                "numbers. Be careful purchasing your order!")
                               + separator + QStringLiteral("Do you want to proceed?"));
        QCOMPARE(box.buttons.size(), 2);
        if (answer == QMessageBox::No) {
            QVERIFY(!logged(QStringLiteral("Ordering from basket.\n")));
            refreshBasket();
            QCOMPARE(m_server.calls(QStringLiteral("Basket.order")), orders);
            QVERIFY(basketPages().contains(30));
            return;
        }
        QCOMPARE(lastEvent(), entry(QStringLiteral("Ordering from basket.\n"), 3, 3));
        refreshBasket();
        QCOMPARE(m_server.calls(QStringLiteral("Basket.order")), orders + 1);
        // The server empties the basket on an order.
        QCOMPARE(basketPages(), QList<int>{});
    }

    void deleteRemovesCheckedPagesOnTheServer()
    {
        openAs(QStringLiteral("reader"));
        fillBasket({7, 8, 9});
        check(pageItem(7));
        check(pageItem(9));
        QSignalSpy status(widget(), &DocumentWidget::statusChanged);

        QVERIFY(action("actionDeleteBasket")->isEnabled());
        action("actionDeleteBasket")->trigger();

        QVERIFY(m_prompter->boxes.isEmpty());
        QCOMPARE(lastEvent(), entry(QStringLiteral("Deleting from basket.\n"), 2, 3));
        QCOMPARE(status.last(),
                 (QVariantList{QStringLiteral("Checked pages have been removed from the basket"), 5000}));
        // The refresh waits for the removal, so what it shows is the server's.
        refreshBasket();
        QVERIFY(basketPages().contains(8));
        QVERIFY(!basketPages().contains(7));
        QVERIFY(!basketPages().contains(9));
    }

    void downloadWritesTheServersFile()
    {
        openAs(QStringLiteral("reader"));
        QVERIFY(action("actionDownload")->isEnabled());
        const QString target = m_server.dir.filePath(QStringLiteral("downloaded.pdf"));
        m_prompter->saveFileAnswer = target;

        action("actionDownload")->trigger();

        // The document's title is suggested, in the reader's Documents folder.
        const QString suggested = DocumentCommands::suggestedDownloadName(m_viewer.widget->document()->title());
        QCOMPARE(m_prompter->saveDialogs,
                 (QList<QStringList>{{QStringLiteral("Save File"), suggested, QStringLiteral("Documents (*.pdf)")}}));
        QCOMPARE(lastEvent(), entry(QStringLiteral("Downloading document /book.pdf"), 8, 2));
        QFile expected(QStringLiteral(VELLUMO_SAMPLES_DIR "/documents/book.pdf"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        const QByteArray bytes = expected.readAll();
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), qint64(bytes.size()), 20000);
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == bytes);
    }

    // A name typed without ".pdf" gets it.
    void downloadAddsThePdfEnding()
    {
        openAs(QStringLiteral("reader"));
        m_prompter->saveFileAnswer = m_server.dir.filePath(QStringLiteral("dl-book"));
        action("actionDownload")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_server.dir.filePath(QStringLiteral("dl-book.pdf"))).size() > 0, 20000);
        QVERIFY(!QFileInfo::exists(m_server.dir.filePath(QStringLiteral("dl-book"))));
    }

    void suggestedDownloadName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "The Harbour Ledger" << "The Harbour Ledger.pdf";
        QTest::newRow("slashes") << "Letters 1890/1891 \\ vol. 2" << "Letters 1890_1891 _ vol. 2.pdf";
        QTest::newRow("control characters") << QStringLiteral("Log\nbook\t\u0007") << "Log_book__.pdf";
        QTest::newRow("leading dots") << "../etc/passwd" << "_etc_passwd.pdf";
        QTest::newRow("empty") << "" << "document.pdf";
        QTest::newRow("only spaces") << "   " << "document.pdf";
        QTest::newRow("already pdf") << "Atlas.PDF" << "Atlas.PDF";
        QTest::newRow("cyrillic") << QStringLiteral("Летопись") << QStringLiteral("Летопись.pdf");
        // Long titles are cut to 200 bytes of UTF-8 between characters.
        const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // a thumb with its skin tone
        const QString face = QStringLiteral("\U0001F600");
        QTest::newRow("300,000 characters") << QString(300000, QLatin1Char('a')) << QString(200, QLatin1Char('a')) + ".pdf";
        QTest::newRow("300,000 dots first") << QString(300000, QLatin1Char('.')) + "x" << "x.pdf";
        QTest::newRow("emoji over the cut") << QString(198, QLatin1Char('a')) + face + face
                                            << QString(198, QLatin1Char('a')) + ".pdf";
        QTest::newRow("emoji up to the cut") << QString(196, QLatin1Char('a')) + face + face
                                             << QString(196, QLatin1Char('a')) + face + ".pdf";
        QTest::newRow("modifier over the cut") << QString(194, QLatin1Char('a')) + thumb
                                               << QString(194, QLatin1Char('a')) + ".pdf";
        QTest::newRow("cyrillic at the cut") << QString(101, QChar(0x0416)) << QString(100, QChar(0x0416)) + ".pdf";
        QTest::newRow("half an emoji") << QStringLiteral("Atlas ") + face.at(0) << "Atlas _.pdf";
    }
    void suggestedDownloadName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        const QString path = DocumentCommands::suggestedDownloadName(title);
        QCOMPARE(QFileInfo(path).fileName(), name);
        QCOMPARE(QFileInfo(path).absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }

    void cancelledDownloadSendsNothing()
    {
        openAs(QStringLiteral("reader"));
        const int downloads = m_server.calls(QStringLiteral("Document.getContents"));
        const int entries = int(m_viewer.events.entries.size());
        action("actionDownload")->trigger(); // the prompter answers with no name
        QCOMPARE(m_prompter->saveDialogs.size(), 1);
        QCOMPARE(int(m_viewer.events.entries.size()), entries);
        refreshBasket();
        QCOMPARE(m_server.calls(QStringLiteral("Document.getContents")), downloads);
    }

    void downloadNeedsTheRight()
    {
        openAs(QStringLiteral("limited"));
        QVERIFY(!action("actionDownload")->isEnabled());
    }
};

QTEST_MAIN(tst_DocumentCommands)
#include "tst_documentcommands.moc"
