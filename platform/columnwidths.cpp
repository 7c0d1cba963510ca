#include "platform/columnwidths.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QLocale>
#include <QTreeView>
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

int FillingWidth(int room, int others, int least)
{
    return std::max(least, room - others);
}

namespace {

// Widens the filling column when the viewport or another column changes size.
class CColumnFiller : public QObject {
public:
    int Column() const { return m_column; }
    int Least() const { return m_least; }

    CColumnFiller(QTableView* view, int column)
        : QObject(view), m_pView(view), m_column(column), m_least(view->columnWidth(column))
    {
        view->viewport()->installEventFilter(this);
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int) {
                    if (section != m_column)
                        Fill();
                });
        connect(view->horizontalHeader(), &QHeaderView::sectionCountChanged, this,
                [this] { Fill(); });
        Fill();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            Fill();
        return QObject::eventFilter(watched, event);
    }

private:
    void Fill()
    {
        const QHeaderView* header = m_pView->horizontalHeader();
        int others = 0;
        for (int c = 0; c < header->count(); ++c)
            if (c != m_column && !header->isSectionHidden(c))
                others += header->sectionSize(c);
        const int width = FillingWidth(m_pView->viewport()->width(), others, m_least);
        if (width != header->sectionSize(m_column))
            m_pView->setColumnWidth(m_column, width);
    }

    QTableView* m_pView;
    int m_column;
    int m_least;
};

} // namespace

void FillWithColumn(QTableView* view, int column)
{
    new CColumnFiller(view, column);
}

int OwnColumnWidth(const QTableView* view, int column)
{
    for (const QObject* child : view->children())
        if (const auto* filler = dynamic_cast<const CColumnFiller*>(child);
            filler && filler->Column() == column)
            return filler->Least();
    return view->columnWidth(column);
}

void FitFileDialogColumns(QFileDialog* dialog)
{
    // Only the dialog of Qt's own has this view; a native dialog has none.
    auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (!view || !view->header())
        return;
    QHeaderView* header = view->header();
    const QFontMetrics metrics = view->fontMetrics();
    const QLocale locale = QLocale::system();
    // The longest values: a size just under a unit's end, a date in each month at the
    // widest time of day.
    int sizeWidth = 0;
    for (const qint64 bytes : {qint64(1023) * 1024 + 1000, qint64(1023) * 1024 * 1024 + 1000000,
                               qint64(999999)})
        sizeWidth = std::max(sizeWidth, metrics.horizontalAdvance(locale.formattedDataSize(bytes)));
    int dateWidth = 0;
    for (int month = 1; month <= 12; ++month) {
        const QDateTime when(QDate(2026, month, 28), QTime(23, 58, 58));
        dateWidth = std::max(dateWidth, metrics.horizontalAdvance(locale.toString(when, QLocale::ShortFormat)));
    }
    // The cell's margins and the room of the header's sort arrow.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) +
                       metrics.averageCharWidth() * 3;
    const struct {
        int section;
        int width;
    } wanted[] = {{1, sizeWidth + margin}, {3, dateWidth + margin}};
    for (const auto& w : wanted)
        if (w.section < header->count())
            header->resizeSection(
                w.section, std::max({header->sectionSize(w.section), header->sectionSizeHint(w.section), w.width}));
}
