#pragma once
// Draws an item's display text as rich text (HTML), for lists whose entries
// carry markup such as the search hits; everything else is drawn by the style.
// It loads nothing the markup names (images, style sheets, files, addresses).

#include <QStyledItemDelegate>

class LabelDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
