// Feeds arbitrary text to the basket reader as the server's answer to a
// refresh: once into an empty tree, then again after the reader has checked
// some pages, which takes the path that keeps check marks across refreshes.
//
//   fuzz-build/bin/fuzz_basket -dict=fuzz/basket.dict -max_total_time=600 CORPUS

#include "document/basket.h"

#include <QCoreApplication>
#include <QStandardItemModel>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Checks every other item on each level, as a reader clicking through.
void checkSome(QStandardItem *item)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (row % 2 == 0)
            child->setCheckState(Qt::Checked);
        checkSome(child);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_basket";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    QStandardItemModel model;
    model.setSortRole(Basket::SortRole);
    auto *root = new QStandardItem;
    root->setCheckable(true);
    root->setCheckState(Qt::Unchecked);
    model.appendRow(root);

    QMap<QString, int> limits;
    Basket::applyXml(xml, root, limits);
    model.sort(0);
    checkSome(root);
    limits.clear();
    Basket::applyXml(xml, root, limits);
    model.sort(0);
    return 0;
}
