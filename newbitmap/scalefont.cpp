#include "newbitmap/scalefont.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {
// Where a combo box keeps the height of its dropped-down rectangle.
constexpr char kDroppedHeight[] = "bootcrestDroppedHeight";
} // namespace

CDluConverter::CDluConverter(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded as the classic dialog manager rounds it.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = metrics.height();
}

QRect CDluConverter::Rect(int x, int y, int width, int height) const
{
    return QRect(X(x), Y(y), X(width), Y(height));
}

FontScaleMetrics MeasureFontForScaling(const QFont& font)
{
    const QFontMetrics metrics(font);
    return {metrics.averageCharWidth(), metrics.height() + metrics.leading()};
}

QRect ComboDroppedRect(const QComboBox* combo)
{
    QRect rect = combo->geometry();
    const QVariant dropped = combo->property(kDroppedHeight);
    if (dropped.isValid())
        rect.setHeight(dropped.toInt());
    return rect;
}

void SetComboDroppedRect(QComboBox* combo, const QRect& rect)
{
    combo->setProperty(kDroppedHeight, rect.height());
    combo->setGeometry(rect.x(), rect.y(), rect.width(),
                       std::min(rect.height(), combo->sizeHint().height()));
}

void ScaleWindowToFont(QWidget* window, const QFont& font)
{
    const FontScaleMetrics oldMetrics = MeasureFontForScaling(window->font());
    const FontScaleMetrics newMetrics = MeasureFontForScaling(font);
    if (oldMetrics.averageWidth <= 0 || oldMetrics.lineHeight <= 0) {
        window->setFont(font); // nothing to scale from
        return;
    }
    auto scaleX = [&](int v) { return v * newMetrics.averageWidth / oldMetrics.averageWidth; };
    auto scaleY = [&](int v) { return v * newMetrics.lineHeight / oldMetrics.lineHeight; };

    // The window itself: the client area scales, the centre stays.
    const QRect outer = window->geometry();
    const int newWidth = scaleX(outer.width());
    const int newHeight = scaleY(outer.height());
    if (window->isWindow() && !window->isVisible()) {
        window->resize(newWidth, newHeight);
    } else {
        const int left = outer.x() - (newWidth - outer.width()) / 2;
        const int top = outer.y() - (newHeight - outer.height()) / 2;
        window->setGeometry(left, top, newWidth, newHeight);
    }
    window->update();

    // Each child gets the font explicitly (the window's own font would reach only children
    // without a font of their own) before it is moved, so that a combo box is measured in it.
    const QObjectList children = window->children();
    window->setFont(font);
    for (QObject* object : children) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        child->setFont(font);
        auto* combo = qobject_cast<QComboBox*>(child);
        const QRect rect = combo ? ComboDroppedRect(combo) : child->geometry();
        // Edges as the classic rectangle has them: right and bottom just outside.
        const int left = scaleX(rect.x());
        const int right = scaleX(rect.x() + rect.width());
        const int top = scaleY(rect.y());
        const int bottom = scaleY(rect.y() + rect.height());
        const QRect scaled(left, top, right - left, bottom - top);
        if (combo)
            SetComboDroppedRect(combo, scaled);
        else
            child->setGeometry(scaled);
        child->update();
    }
}
