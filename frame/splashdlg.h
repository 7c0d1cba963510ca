#pragma once
// The start-up picture, shown modally for at most five seconds before the main window.

void RunSplashDialog();
