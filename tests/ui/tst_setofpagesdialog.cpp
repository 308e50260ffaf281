// The page range dialog: what the validator lets the reader type, how the
// text becomes a page list, and the out-of-range message.

#include "ui/setofpagesdialog.h"

#include "documentprobe.h"
#include "scriptedprompter.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QtTest>

class tst_SetOfPagesDialog : public QObject
{
    Q_OBJECT

    // A 40-page document of which the reader may read readLevel percent.
    static QSharedPointer<DocumentProbe> document(uint readLevel)
    {
        QSharedPointer<DocumentProbe> probe(new DocumentProbe({}, QUrl(QStringLiteral("/book.pdf"))));
        probe->answer(&DocumentProbe::processDocumentInformation,
                      QVariantMap{{QStringLiteral("pagesCount"), 40u},
                                  {QStringLiteral("rights"), QVariantMap{{QStringLiteral("readLevel"), readLevel}}}});
        return probe;
    }
    static QLineEdit *edit(QDialog &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("m_editPages")); }
    static QPushButton *ok(QDialog &dialog)
    {
        return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void form()
    {
        const auto probe = document(100);
        SetOfPagesDialog dialog(probe.data());
        QCOMPARE(dialog.objectName(), QStringLiteral("SetOfPagesDialogClass"));
        QCOMPARE(dialog.minimumSize(), QSize(351, 109));
        QCOMPARE(dialog.maximumSize(), QSize(351, 109));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Pages"));
        auto *validator = qobject_cast<const QRegularExpressionValidator *>(edit(dialog)->validator());
        QVERIFY(validator);
        QCOMPARE(validator->regularExpression().pattern(),
                 QStringLiteral("((((?![0])\\d{1,4}\\-(?![0])\\d{1,4}\\,)|((?![0])\\d{1,4}\\,))+)"));
    }

    void validator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        const int invalid = QValidator::Invalid, intermediate = QValidator::Intermediate,
                  acceptable = QValidator::Acceptable;
        QTest::newRow("single page without comma") << "7" << intermediate;
        QTest::newRow("single page") << "7," << acceptable;
        QTest::newRow("label's example") << "2-5,8,12-18" << intermediate;
        QTest::newRow("label's example closed") << "2-5,8,12-18," << acceptable;
        QTest::newRow("range without end") << "2-" << intermediate;
        QTest::newRow("four digits") << "1234," << acceptable;
        QTest::newRow("five digits") << "12345" << invalid;
        QTest::newRow("leading zero") << "012" << invalid;
        QTest::newRow("zero") << "0" << invalid;
        QTest::newRow("range ending in zero") << "5-0" << invalid;
        QTest::newRow("leading comma") << "," << invalid;
        QTest::newRow("double comma") << "1,," << invalid;
        QTest::newRow("letter") << "1,a" << invalid;
        QTest::newRow("space") << "1, 2" << invalid;
    }
    void validator()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        const auto probe = document(100);
        SetOfPagesDialog dialog(probe.data());
        int position = int(text.size());
        QCOMPARE(int(edit(dialog)->validator()->validate(text, position)), state);
    }

    void refusedCharactersAreNotTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("leading zero") << "012," << "12,";
        QTest::newRow("five digits") << "12345" << "1234";
        QTest::newRow("zero as a range's end") << "5-0," << "5-";
    }
    void refusedCharactersAreNotTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        const auto probe = document(100);
        SetOfPagesDialog dialog(probe.data());
        QTest::keyClicks(edit(dialog), typed);
        QCOMPARE(edit(dialog)->text(), kept);
    }

    void okOnlyWithText()
    {
        const auto probe = document(100);
        SetOfPagesDialog dialog(probe.data());
        QVERIFY(!ok(dialog)->isEnabled());
        QTest::keyClicks(edit(dialog), QStringLiteral("3"));
        QVERIFY(ok(dialog)->isEnabled());
        QTest::keyClick(edit(dialog), Qt::Key_Backspace);
        QVERIFY(!ok(dialog)->isEnabled());
    }

    void pages_data()
    {
        QTest::addColumn<uint>("readLevel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("page without comma") << 100u << "7" << QList<int>{7};
        QTest::newRow("range of one page") << 100u << "3-3," << QList<int>{3};
        QTest::newRow("descending range") << 100u << "5-2," << QList<int>{5, 4, 3, 2};
        QTest::newRow("repeat kept") << 100u << "2-4,3," << QList<int>{2, 3, 4, 3};
        QTest::newRow("label's example") << 100u << "2-5,8,12-18"
                                         << QList<int>{2, 3, 4, 5, 8, 12, 13, 14, 15, 16, 17, 18};
        QTest::newRow("last readable page") << 50u << "19-20," << QList<int>{19, 20};
    }
    void pages()
    {
        QFETCH(uint, readLevel);
        QFETCH(QString, text);
        QFETCH(QList<int>, pages);
        ScriptedPrompter prompter;
        const auto probe = document(readLevel);
        SetOfPagesDialog dialog(probe.data());
        QTest::keyClicks(edit(dialog), text);
        ok(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.pages(), pages);
        QVERIFY(prompter.boxes.isEmpty());
    }

    void outOfRangeKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("past the readable part") << "19-21,";
        QTest::newRow("descending past the readable part") << "21-19,";
        // A range still waiting for its end would otherwise run down to a
        // page 0 that does not exist.
        QTest::newRow("range without end") << "5-";
    }
    void outOfRangeKeepsTheDialogOpen()
    {
        QFETCH(QString, text);
        ScriptedPrompter prompter;
        const auto probe = document(50); // 20 of 40 pages
        SetOfPagesDialog dialog(probe.data());
        QTest::keyClicks(edit(dialog), text);
        ok(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(edit(dialog)->text(), text);
        QCOMPARE(prompter.boxes.size(), 1);
        QCOMPARE(prompter.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(prompter.boxes[0].title, QString());
        QCOMPARE(prompter.boxes[0].text, QStringLiteral("You should choose pages in range 1-20."));
        QCOMPARE(prompter.boxes[0].buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(prompter.boxes[0].parent, &dialog);
    }

    void correctedEntryIsParsedAgainFromEmpty()
    {
        ScriptedPrompter prompter;
        const auto probe = document(50);
        SetOfPagesDialog dialog(probe.data());
        QTest::keyClicks(edit(dialog), QStringLiteral("1-2,19-21,"));
        ok(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        edit(dialog)->clear();
        QTest::keyClicks(edit(dialog), QStringLiteral("19-20,"));
        ok(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.pages(), (QList<int>{19, 20}));
    }

    void cancelRejects()
    {
        const auto probe = document(100);
        SetOfPagesDialog dialog(probe.data());
        QTest::keyClicks(edit(dialog), QStringLiteral("3,"));
        dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(tst_SetOfPagesDialog)
#include "tst_setofpagesdialog.moc"
