#pragma once
// The command line: "bootcrest COMMAND [OPTIONS]" does the program's work without a window,
// on the same functions the panes call (the pipeline engine, the logo check, the size
// measurement, the chip's logo and backups). No widget is made, so no display is needed.

#include <QStringList>

namespace cli {

// True when `first` (the first argument) names a command or a command-line option, so the
// program runs without its window.
bool IsCommandLine(const QString& first);

// Runs the command line `arguments` (without the program name). Exit status: 0 done, 1 a
// refusal or a failure, 2 a usage error.
int Run(const QStringList& arguments);

} // namespace cli
