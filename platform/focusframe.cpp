#include "platform/focusframe.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPointer>

namespace {

// Sits over the viewport, raised above it, and paints only the frame: the viewport's own
// painting and its input are untouched.
class CFocusFrame : public QWidget {
public:
    explicit CFocusFrame(QAbstractScrollArea* view)
        : QWidget(view), m_pView(view), m_pViewport(view->viewport())
    {
        setObjectName(QStringLiteral("FocusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        view->installEventFilter(this);
        m_pViewport->installEventFilter(this);
        Follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (watched == m_pView)
                Follow();
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            Follow();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        PaintFocusFrame(painter, rect(), m_pView->palette());
    }

private:
    // The view is reached only as a QWidget: while it is being destroyed it still sends
    // events (losing the focus, hiding) after its scroll-area part is gone.
    void Follow()
    {
        if (!m_pViewport)
            return;
        setGeometry(m_pViewport->geometry());
        setVisible(m_pView->hasFocus());
        if (isVisible())
            raise();
    }

    QWidget* m_pView;
    QPointer<QWidget> m_pViewport;
};

} // namespace

void PaintFocusFrame(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    painter.save();
    painter.setPen(QPen(palette.color(QPalette::Active, QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    painter.restore();
}

void AttachFocusFrame(QAbstractScrollArea* view)
{
    if (view && !FocusFrameOf(view))
        new CFocusFrame(view);
}

QWidget* FocusFrameOf(const QAbstractScrollArea* view)
{
    return view ? view->findChild<QWidget*>(QStringLiteral("FocusFrame"), Qt::FindDirectChildrenOnly)
                : nullptr;
}
