#include "ui/pagenotice.h"

#include "ui/pagereadout.h"

#include <QAccessibleWidget>
#include <QTimer>

namespace {

// How long the notice stays on screen after a turn.
constexpr int ShownMs = 2500;

class NotificationAccessible : public QAccessibleWidget
{
public:
    explicit NotificationAccessible(QWidget *label)
        : QAccessibleWidget(label, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface *noticeFactory(const QString &, QObject *object)
{
    if (auto *notice = qobject_cast<PageNotice *>(object))
        return new NotificationAccessible(notice);
    return nullptr;
}

} // namespace

PageNotice::PageNotice(PageReadout *readout, QWidget *view)
    : QLabel(view)
    , m_readout(readout)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("pageNotice"));
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setFrameShape(QFrame::Box);
    setMargin(4);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_timer->setSingleShot(true);
    m_timer->setInterval(ShownMs);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    connect(readout, &PageReadout::nameChanged, this, &PageNotice::announce);
}

void PageNotice::install()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(noticeFactory);
    installed = true;
}

void PageNotice::announce()
{
    // A page still on its way is announced once it is there; before the
    // window is on screen there is no one to tell.
    if (m_readout->isLoading() || !parentWidget()->isVisible())
        return;
    // Hidden first, so that every turn makes it appear anew.
    hide();
    setText(m_readout->name());
    adjustSize();
    move(8, 8);
    raise();
    show();
    m_timer->start();
}
