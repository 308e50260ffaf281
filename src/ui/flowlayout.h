#pragma once
// Lays its items out in rows from left to right, starting a new row when the
// next item does not fit in the width, and leaves no room for items whose
// widget is hidden; used for button bars in narrow panels.

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    // spacing −1 takes the style's default.
    explicit FlowLayout(QWidget *parent, int spacing = -1);
    explicit FlowLayout(int spacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    // Places the items in rect (only measures when place is false) and
    // returns the height they take.
    int doLayout(const QRect &rect, bool place) const;
    int effectiveSpacing() const;

    QList<QLayoutItem *> m_items;
};
