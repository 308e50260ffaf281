#pragma once
// The page view as assistive technology sees it: a document whose name says
// which page is shown (or why none is) and whose text is the page's words in
// reading order, with the search hit selected. The scene's items have no
// accessible objects of their own, so the view speaks for them.

#include <QAccessibleWidget>

class PageReadout;

class PageViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit PageViewAccessible(QWidget *view);

    // Makes every page view with a PageReadout use this interface; once per
    // process, before the first interface of such a view is asked for.
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    PageReadout *readout() const;
};
