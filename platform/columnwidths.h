#pragma once
// Widths of list columns and status-bar panes that fit their texts in the font of the
// moment: a title or a value that is cut without a sign costs the user a guess.

#include <QString>

class QFileDialog;
class QFontMetrics;
class QTableView;

// The width column `column` of `view` needs for its header title and for `typicalValue`
// (with `iconWidth` more for a column that shows an icon before its text), never less
// than `minimum`.
int ColumnWidthFor(const QTableView* view, int column, const QString& typicalValue, int minimum,
                   int iconWidth = 0);

// The width a status-bar pane needs for `typicalValue` in `metrics` (with `extra` for an
// icon and its spacing), never less than `minimum`.
int PaneWidthFor(const QFontMetrics& metrics, const QString& typicalValue, int minimum,
                 int extra = 0);

// The width of a column that takes the room its neighbours leave: `room` less `others`,
// never less than `least` (where a narrow window scrolls rather than cut the column).
int FillingWidth(int room, int others, int least);

// Makes `column` of `view` take the width the view gives beyond its other columns, from
// now on, whenever the view or another column changes size. The column's present width is
// the least it is given; the other columns keep theirs.
void FillWithColumn(QTableView* view, int column);

// The width `column` of `view` needs of its own: the least width of a column that fills the
// view (FillWithColumn), else its width.
int OwnColumnWidth(const QTableView* view, int column);

// Widens the size and date columns of a file dialog of Qt's own (the one shown where the
// desktop offers none) to their titles and the longest values they show in this font and
// locale, so that sizes and dates are never cut in the middle. A native dialog is left
// alone.
void FitFileDialogColumns(QFileDialog* dialog);
