/*
 * Finds the program that edits bitmaps and builds what is needed to start it. FindBitmapEditor
 * reads the ".bmp" class through the registry layer and takes its edit command, else its open
 * command. ProgramFromCommand reduces that command to its first word with SplitExecLine, which
 * undoes the string escapes over the whole line first and then splits the result by quotes and
 * field codes. With no registered command, the first of kCommonEditors on PATH is used. EditorArgv
 * pairs the program with the bitmap's path, and EditorLaunchFailure turns a program that would not
 * start into the user's message.
 */
#include "browser/editor.h"

#include "platform/fileutil.h"
#include "platform/registry.h"

#include <QStandardPaths>
#include <QStringList>
#include <QString>
#include <cstring>
#include <unistd.h>

namespace {

// Each backslash pair is read as one unit, so "a\sb" becomes "a b". A pair other than the five
// escapes is copied whole, which leaves \" and \$ in place for the quoting pass of SplitExecLine.
std::string UndoStringEscapes(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[i + 1]) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default: out.push_back('\\'); out.push_back(value[i + 1]); break;
        }
        // Skips the escaped character, which the switch has already handled.
        ++i;
    }
    return out;
}

// The '\0' test is needed because strchr also finds the string's terminating NUL, so a NUL after %
// would otherwise count as a field code.
bool IsFieldCode(char c)
{
    return c != '\0' && std::strchr("fFuUdDnNickvm", c) != nullptr;
}

// Returns the absolute path of the first name, in kCommonEditors' order, that QStandardPaths
// finds; empty when none of them is installed.
std::string FirstCommonEditorOnPath()
{
    for (const char* name : kCommonEditors) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found.toStdString();
    }
    return {};
}

// Gives "kolourpaint, pinta, gimp, krita, mtpaint or drawing". takeLast relies on the list holding
// at least one name.
QString CommonEditorNames()
{
    QStringList names;
    for (const char* name : kCommonEditors)
        names << QString::fromLatin1(name);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace

std::optional<std::vector<std::string>> SplitExecLine(const std::string& exec)
{
    // Because escapes are undone before splitting, an unquoted \s turns into a space and then
    // separates words.
    const std::string line = UndoStringEscapes(exec);
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool onlyFieldCodes = true; // an unquoted word made of field codes alone is dropped
    // Pushes a word only once something has started it. An empty word survives only when a quote
    // or a literal started it, so "" gives an empty argument while a lone %U gives nothing: "gimp
    // %U" splits to ["gimp"], and "foo%f" to ["foo"].
    auto finish = [&] {
        if (inWord && !(word.empty() && onlyFieldCodes))
            words.push_back(word);
        word.clear();
        inWord = false;
        onlyFieldCodes = true;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            finish();
        } else if (c == '"') {
            inWord = true;
            onlyFieldCodes = false;
            for (++i;; ++i) {
                if (i >= line.size())
                    return std::nullopt;
                if (line[i] == '"')
                    break;
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::strchr("\"`$\\", line[i + 1]) != nullptr)
                    ++i;
                word.push_back(line[i]);
            }
        } else if (c == '%' && i + 1 < line.size()) {
            inWord = true;
            char code = line[++i];
            if (code == '%') {
                word.push_back('%');
                onlyFieldCodes = false;
            } else if (!IsFieldCode(code)) {
                word.push_back('%');
                word.push_back(code);
                onlyFieldCodes = false;
            }
        } else {
            inWord = true;
            onlyFieldCodes = false;
            word.push_back(c);
        }
    }
    // Flushes the last word, which no blank follows.
    finish();
    return words;
}

// An unclosed quote and an empty command both give an empty program.
std::string ProgramFromCommand(const std::string& command)
{
    auto words = SplitExecLine(command);
    return words && !words->empty() ? words->front() : std::string();
}

// The open verb is read only when no edit command exists. The common editors are tried only when
// neither command could be read, so a command whose program comes out empty returns empty without
// that fallback.
std::string FindBitmapEditor()
{
    using platform::HKey;
    std::string className;
    ReadRegistryString(HKey::ClassesRoot, ".bmp", "", className);
    std::string command;
    std::string program;
    if (ReadRegistryString(HKey::ClassesRoot, className + "\\shell\\edit\\command", "", command) ||
        ReadRegistryString(HKey::ClassesRoot, className + "\\shell\\open\\command", "", command))
        program = ProgramFromCommand(command);
    else
        return FirstCommonEditorOnPath();
    // A name without a slash is looked up on PATH. A path, or a name that PATH lacks, is returned
    // unchanged, and EditorLaunchFailure then reports it.
    if (!program.empty() && program.find('/') == std::string::npos) {
        QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
        if (!found.isEmpty())
            program = found.toStdString();
    }
    return program;
}

QString EditorLaunchFailure(const std::string& program)
{
    const QString advice = QStringLiteral(
        "\n\nChoose the desktop's default application for BMP pictures (image/bmp), for "
        "example in the file manager's \"Open With\" settings or with\n"
        "xdg-mime default APPLICATION.desktop image/bmp");
    if (program.empty())
        return QStringLiteral("Unable to launch a bitmap editor: no usable one is set as the "
                              "default application for BMP pictures, and none of %1 was found "
                              "on PATH.")
                   .arg(CommonEditorNames()) +
               advice;
    QString reason;
    // Existence is tested first, so a missing program is reported as missing rather than as not
    // executable.
    if (::access(program.c_str(), F_OK) != 0)
        reason = QStringLiteral("it does not exist");
    else if (::access(program.c_str(), X_OK) != 0)
        reason = QStringLiteral("it is not an executable program");
    else
        reason = QStringLiteral("it could not be started");
    return QStringLiteral("Unable to launch %1: %2.").arg(QString::fromStdString(program), reason) +
           advice;
}

// The bitmap is an argument of its own, so spaces or shell characters in its name reach the editor
// unchanged.
std::vector<std::string> EditorArgv(const std::string& program, const std::string& bitmapPath)
{
    return {program, platform::ShortPath(bitmapPath).value_or(bitmapPath)};
}
