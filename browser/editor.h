#pragma once
// Finding and starting the bitmap editor. The editor's command is an Exec line of a desktop
// entry (or a value of Registry.INI): it is split into words by the desktop-entry quoting
// rules and started from an argument vector, never through a shell, so no file name can
// change what runs.

#include <QString>
#include <optional>
#include <string>
#include <vector>

// Looked for on PATH, in this order, when no editor is registered for bitmaps.
inline constexpr const char* kCommonEditors[] = {"kolourpaint", "pinta", "gimp",
                                                 "krita",       "mtpaint", "drawing"};

// The words of an Exec line: the string escapes (\s \n \t \r \\) undone, words split at
// blanks, double-quoted words kept whole (with \" \` \$ \\ inside them), field codes
// (%f %F %u %U ...) dropped and %% made %. Nothing when a quote is not closed.
std::optional<std::vector<std::string>> SplitExecLine(const std::string& exec);

// The program of a command: its first word, arguments dropped; empty when it has none.
std::string ProgramFromCommand(const std::string& command);

// The registered editor of bitmaps: the command of the ".bmp" class's "edit" verb, else of
// its "open" verb, its program part looked up on PATH when it is a bare name; else the
// first of kCommonEditors found on PATH; else empty.
std::string FindBitmapEditor();

// The warning shown when the editor cannot be started: the program that was tried and why
// (or, for an empty one, that none is set and none of the common editors is on PATH), and
// how to choose a default image editor.
QString EditorLaunchFailure(const std::string& program);

// The editor's command line for a bitmap: the program and the bitmap's canonical path (the
// path as given when it has none).
std::vector<std::string> EditorArgv(const std::string& program, const std::string& bitmapPath);
