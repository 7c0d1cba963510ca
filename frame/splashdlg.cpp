#include "frame/splashdlg.h"

void RunSplashDialog() {}
