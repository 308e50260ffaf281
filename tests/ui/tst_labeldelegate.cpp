#include "ui/labeldelegate.h"

#include "document/fragmentmarkup.h"
#include "hostiletext.h"

#include <QLabel>
#include <QPainter>
#include <QTreeView>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTextDocument>
#include <QtTest>

namespace {

bool hasPixel(const QImage &image, bool (*match)(QRgb))
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y)))
                return true;
    return false;
}

bool red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool green(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }

} // namespace

class tst_LabelDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The probe itself: a label that reads its text as rich text loads the
    // image it names. Without this the checks below would prove nothing.
    void richTextLabelReadsTheImage()
    {
        QLabel label(QStringLiteral("<img src=\"%1\">").arg(HostileText::bigFile()));
        QVERIFY(HostileText::bytesReadWhileShowing(&label) >= HostileText::BigFileBytes);
    }

    // A server's fragment in the search list: converted, drawn, and nothing
    // it names is read; even unconverted markup loads nothing here.
    void serverFragmentsLoadNothing_data() { HostileText::addRows(); }
    void serverFragmentsLoadNothing()
    {
        QFETCH(QString, text);
        QStandardItemModel model;
        const QString converted = QStringLiteral("<span>%1</span>").arg(FragmentMarkup::toRichText(text));
        model.appendRow(new QStandardItem(converted));
        model.appendRow(new QStandardItem(text));
        QTreeView view;
        view.setItemDelegate(new LabelDelegate(&view));
        view.setModel(&model);
        view.resize(400, 200);
        const qint64 read = HostileText::bytesReadWhileShowing(&view);
        QVERIFY2(read >= 0 && read < HostileText::ReadAllowance, qPrintable(QString::number(read)));

        // What the reader sees of the converted fragment is the server's
        // text, markup and all, with only the bold taken as bold.
        QTextDocument shown;
        shown.setHtml(converted);
        QCOMPARE(shown.toPlainText(), FragmentMarkup::toPlainText(text));
        QVERIFY(!shown.toPlainText().isEmpty());
    }

    void sizeHintIsTheLaidOutHtml()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("a <b>long</b> fragment that wraps around")));
        LabelDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 60, 20);
        option.font.setPointSize(12);

        QTextDocument expected;
        expected.setDefaultFont(option.font);
        expected.setHtml(model.item(0)->text());
        expected.setTextWidth(60);
        const QSize hint = delegate.sizeHint(option, model.index(0, 0));
        QCOMPARE(hint, QSize(int(expected.idealWidth()), int(expected.size().height())));
        QVERIFY(hint.height() > QFontMetrics(option.font).height()); // wrapped, not one line
    }

    void paint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("expectRed");
        QTest::addColumn<bool>("expectGreen");
        QTest::newRow("markup") << "<span style='color:#ff0000'>red</span> words" << false << true << false;
        QTest::newRow("selected") << "<b>chosen</b> words" << true << false << true;
        QTest::newRow("not selected") << "<b>chosen</b> words" << false << false << false;
    }

    void paint()
    {
        QFETCH(QString, text);
        QFETCH(bool, selected);
        QFETCH(bool, expectRed);
        QFETCH(bool, expectGreen);

        QStandardItemModel model;
        model.appendRow(new QStandardItem(text));
        LabelDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, 50);
        option.font.setPointSize(24);
        option.palette.setColor(QPalette::HighlightedText, QColor(0, 255, 0));
        option.palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        if (selected)
            option.state |= QStyle::State_Selected;

        QImage image(300, 50, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        QCOMPARE(hasPixel(image, red), expectRed);
        QCOMPARE(hasPixel(image, green), expectGreen);
        // Something was drawn: the text is not lost with the style's own text.
        QVERIFY(hasPixel(image, [](QRgb c) { return qGray(c) < 100; }) || expectGreen);
    }
};

QTEST_MAIN(tst_LabelDelegate)
#include "tst_labeldelegate.moc"
