#pragma once
// The program's windows carry the class name of string 99, "Bootcrest_V3_0", so that window
// managers and scripts can find them (on X11 it is the class part of WM_CLASS).

class QWidget;

// Creates `window`'s native window now, under the program's window class.
void CreateWithWindowClass(QWidget* window);
