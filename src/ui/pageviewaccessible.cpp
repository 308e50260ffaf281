#include "ui/pageviewaccessible.h"

#include "ui/pagereadout.h"

#include <QGraphicsView>

namespace {

QAccessibleInterface *pageViewFactory(const QString &, QObject *object)
{
    auto *view = qobject_cast<QGraphicsView *>(object);
    if (view && PageReadout::of(view))
        return new PageViewAccessible(view);
    return nullptr;
}

} // namespace

PageViewAccessible::PageViewAccessible(QWidget *view)
    : QAccessibleWidget(view, QAccessible::Document)
{
}

void PageViewAccessible::install()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(pageViewFactory);
    installed = true;
}

PageReadout *PageViewAccessible::readout() const
{
    return PageReadout::of(object());
}

void *PageViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString PageViewAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name) {
        if (PageReadout *r = readout())
            return r->name();
    }
    return QAccessibleWidget::text(type);
}

QAccessible::State PageViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void PageViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const PageReadout *r = readout();
    if (!r || selectionIndex != 0)
        return;
    const QPair<int, int> range = r->selection();
    if (range.first >= 0) {
        *startOffset = range.first;
        *endOffset = range.second;
    }
}

int PageViewAccessible::selectionCount() const
{
    const PageReadout *r = readout();
    return r && r->selection().first >= 0 ? 1 : 0;
}

// The selection is the search hit; the reader changes it by searching.
void PageViewAccessible::addSelection(int, int) {}
void PageViewAccessible::removeSelection(int) {}
void PageViewAccessible::setSelection(int, int, int) {}

int PageViewAccessible::cursorPosition() const
{
    const PageReadout *r = readout();
    return r ? r->cursorPosition() : 0;
}

void PageViewAccessible::setCursorPosition(int position)
{
    if (PageReadout *r = readout())
        r->setCursorPosition(position);
}

QString PageViewAccessible::text(int startOffset, int endOffset) const
{
    const PageReadout *r = readout();
    if (!r)
        return {};
    const QString all = r->text();
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int PageViewAccessible::characterCount() const
{
    const PageReadout *r = readout();
    return r ? int(r->text().size()) : 0;
}

QRect PageViewAccessible::characterRect(int) const
{
    // Screen magnifiers follow the focus frame and the view; the page's
    // glyph positions are not offered.
    return {};
}

int PageViewAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void PageViewAccessible::scrollToSubstring(int, int) {}

QString PageViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One run without attributes over the whole text, so that a client
    // walking the runs gets to the end.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
