#include "platform/columnwidths.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>

int ColumnWidthFor(const QTableView* view, int column, const QString& typicalValue, int minimum,
                   int iconWidth)
{
    const int title = view->horizontalHeader()->sectionSizeHint(column);
    // A cell's text keeps the style's margin on both sides, as the item delegate draws it.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int value =
        view->fontMetrics().horizontalAdvance(typicalValue) + 2 * margin + iconWidth + 4;
    return std::max({minimum, title, value});
}

int PaneWidthFor(const QFontMetrics& metrics, const QString& typicalValue, int minimum, int extra)
{
    // The pane's sunken frame and its layout margins take 4 pixels on each side.
    return std::max(minimum, metrics.horizontalAdvance(typicalValue) + extra + 8);
}
