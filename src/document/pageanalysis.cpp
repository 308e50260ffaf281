#include "document/pageanalysis.h"

#include "document/pagerenderer.h"
#include "document/rendercap.h"
#include "document/rendercontrol.h"
#include "document/scannedpage.h"

#include <QThreadPool>
#include <QtConcurrent>

PageAnalysis PageAnalysis::analyse(const QByteArray &pdf)
{
    // Counted as a render, so that the program's end waits for it before
    // the rasterizer's statics go.
    const RenderControl::Scope scope(std::make_shared<RenderControl>());
    PageAnalysis result;
    // Pages beyond PDF's usual 200 inches (user units, crafted files) keep
    // their size; only absurd ones count as unknown.
    result.size = RenderCap::saneSize(PageRenderer::pageSize(pdf));
    result.nativeDpi = ScannedPage::analyse(pdf).nativeDpi();
    return result;
}

QFuture<PageAnalysis> PageAnalysis::start(const QByteArray &pdf)
{
    return QtConcurrent::run(pool(), &PageAnalysis::analyse, pdf);
}

QThreadPool *PageAnalysis::pool()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("pageAnalysis"));
        threads->setMaxThreadCount(2);
        // The rasterizer reads the size: its statics must outlive the
        // analyses still running at the end.
        RenderControl::drainAtExit(threads);
        return threads;
    }();
    return pool;
}
