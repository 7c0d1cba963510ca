#include "platform/focusframe.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>

namespace {

// Sits over the viewport, raised above it, and paints only the frame: the viewport's own
// painting and its input are untouched.
class CFocusFrame : public QWidget {
public:
    explicit CFocusFrame(QAbstractScrollArea* view) : QWidget(view), m_pView(view)
    {
        setObjectName(QStringLiteral("FocusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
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
    void Follow()
    {
        setGeometry(m_pView->viewport()->geometry());
        setVisible(m_pView->hasFocus());
        if (isVisible())
            raise();
    }

    QAbstractScrollArea* m_pView;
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
