#pragma once
// The two palette messages the main window passes to the preview pane. On a true-colour
// display realising a palette does nothing, but the messages keep their places so that a
// pane can answer them: the frame sends a plain QEvent of one of these types, with no
// parameters, to the preview pane.

#include <QEvent>

namespace platform {

inline const QEvent::Type WM_QUERYNEWPALETTE = static_cast<QEvent::Type>(QEvent::User + 0x030F);
inline const QEvent::Type WM_PALETTECHANGED = static_cast<QEvent::Type>(QEvent::User + 0x0311);

} // namespace platform
