#pragma once
// A thin frame in the style's highlight colour around a pane that has the keyboard focus.
// Tab and F6 move between the panes; a list with no current row draws nothing of its own to
// show that the keys now go to it, so the frame does.

class QAbstractScrollArea;
class QPainter;
class QPalette;
class QRect;
class QWidget;

// Draws the frame just inside `rect`.
void PaintFocusFrame(QPainter& painter, const QRect& rect, const QPalette& palette);

// Puts the frame over the viewport of `view` whenever `view` has the focus. The frame is a
// child of `view` that takes no input; it follows the viewport's place and size.
void AttachFocusFrame(QAbstractScrollArea* view);

// The frame `AttachFocusFrame` gave `view`, or null.
QWidget* FocusFrameOf(const QAbstractScrollArea* view);
