/*
 * Answers registry-style queries without a registry. Registry.INI in the Settings folder is read
 * first, and any line it has decides the answer, including "none:" for a value that does not
 * exist. When the file is silent, Fact derives a few answers from the system: a system-information
 * tool found on PATH, the MIME type for ".bmp", and the open command for a MIME type, taken from
 * the desktop default-application settings and the matching desktop file. ReadRegistryString wraps
 * this for callers that only want text.
 */
#include "platform/registry.h"

#include "platform/inifile.h"
#include "platform/programdir.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <cctype>

namespace platform {
namespace {

// A default that no Registry.INI line can hold: the value is not in the file.
const std::string kMissing("\x01missing\x01");

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Prefixes are matched without regard to case, but the value is cut from the original text.
// "dword:" uses base 0, so "dword:0x10" gives 16 and "dword:010" gives 8, and an empty number
// gives 0. A non-number makes std::stoul throw, which the caller catches. "SZ:abc" gives the text
// "abc"; text without a prefix is kept whole.
std::optional<RegValue> ParseData(const std::string& data)
{
    RegValue value;
    const std::string lower = Lower(data);
    if (lower.starts_with("none:"))
        return std::nullopt;
    if (lower.starts_with("dword:")) {
        value.type = RegType::Dword;
        const std::string digits = data.substr(6);
        value.dword = digits.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(digits, nullptr, 0));
        return value;
    }
    value.text = lower.starts_with("sz:") ? data.substr(3) : data;
    return value;
}

// What Registry.INI says: nothing when it does not name the value, an empty optional inside
// when it says the value does not exist.
std::optional<std::optional<RegValue>> FromOverrideFile(HKey root, const std::string& subKey,
                                                        const std::string& name)
{
    const std::string file = StateDir(StateKind::Settings) + "/Registry.INI";
    // The section name is the root's name, a backslash, and the subkey; an empty value name is
    // looked up under the key "@".
    const std::string section = std::string(RootName(root)) + "\\" + subKey;
    const std::string data = GetPrivateProfileString(section, name.empty() ? "@" : name,
                                                     kMissing, file, 4095);
    if (data == kMissing)
        return std::nullopt;
    try {
        return ParseData(data);
    } catch (const std::exception&) {
        return std::optional<RegValue>{}; // a number that does not parse: no such value
    }
}

// The order of `names` sets the preference: the first one found on PATH wins.
std::optional<std::string> FirstOnPath(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        QString found = QStandardPaths::findExecutable(QString::fromStdString(name));
        if (!found.isEmpty())
            return found.toStdString();
    }
    return std::nullopt;
}

// The first desktop file named for `mimeType` in the [Default Applications] groups of the
// mimeapps.list files, in the freedesktop order.
QStringList MimeAppsLists()
{
    // The result lists, for each config location, one "<desktop>-mimeapps.list" per lowercased
    // XDG_CURRENT_DESKTOP entry before the plain mimeapps.list, then each data location's
    // applications/mimeapps.list. For "GNOME:Unity" that is gnome-, then unity-, then the plain
    // file.
    QStringList files;
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    const QStringList configDirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& dir : configDirs) {
        for (const QString& desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            files << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    const QStringList dataDirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& dir : dataDirs)
        files << dir + QStringLiteral("/applications/mimeapps.list");
    return files;
}

// The value of `key` in group `group` of a desktop-entry style file.
QString ReadEntry(const QString& path, const QString& group, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // A header line switches the group on or off, so only lines up to the next header
            // count; the first matching key wins.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

std::optional<QString> DefaultDesktopFile(const QString& mimeType)
{
    // xdg-mime is asked first, with a 5-second limit. If it fails, times out or prints nothing,
    // the mimeapps.list files are searched instead.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
        if (query.waitForFinished(5000) && query.exitCode() == 0) {
            QString name = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    for (const QString& list : MimeAppsLists()) {
        const QString value = ReadEntry(list, QStringLiteral("Default Applications"), mimeType);
        // An entry may list several desktop files separated by ';'. The first one that exists
        // under applications/ in a data location is chosen.
        for (const QString& name : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                        QStringLiteral("applications/") + name)
                     .isEmpty())
                return name;
    }
    return std::nullopt;
}

// The subkey and value name are compared in lower case, so queries match regardless of case. For
// "image/bmp\shell\open\command", the text before the verb, in its original case, is used as the
// MIME type.
std::optional<RegValue> Fact(HKey root, const std::string& subKey, const std::string& name)
{
    const std::string key = Lower(subKey);
    if (root == HKey::LocalMachine && key == "software\\microsoft\\shared tools\\msinfo" &&
        Lower(name) == "path") {
        if (auto tool = FirstOnPath(SystemInfoToolNames()))
            return RegValue{RegType::Sz, *tool, 0};
        return std::nullopt;
    }
    if (root != HKey::ClassesRoot || !name.empty())
        return std::nullopt;
    if (key == ".bmp")
        return RegValue{RegType::Sz, "image/bmp", 0};
    const std::string verb = "\\shell\\open\\command";
    if (key.size() > verb.size() && key.ends_with(verb)) {
        if (auto exec = DefaultApplicationExec(subKey.substr(0, subKey.size() - verb.size())))
            return RegValue{RegType::Sz, *exec, 0};
    }
    return std::nullopt;
}

} // namespace

// An enum value outside the three cases gives "".
const char* RootName(HKey root)
{
    switch (root) {
    case HKey::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case HKey::CurrentUser:
        return "HKEY_CURRENT_USER";
    case HKey::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    }
    return "";
}

// If the desktop file cannot be located, the path is empty and ReadEntry finds nothing. The Exec
// line is returned as written, without expanding its field codes.
std::optional<std::string> DefaultApplicationExec(const std::string& mimeType)
{
    auto desktopFile = DefaultDesktopFile(QString::fromStdString(mimeType));
    if (!desktopFile)
        return std::nullopt;
    const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("applications/") + *desktopFile);
    const QString exec = ReadEntry(path, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    if (exec.isEmpty())
        return std::nullopt;
    return exec.toStdString();
}

std::optional<RegValue> RegQueryValue(HKey root, const std::string& subKey,
                                      const std::string& name)
{
    // The override wins even when it says the value does not exist, so Registry.INI can hide a
    // fact.
    if (auto overridden = FromOverrideFile(root, subKey, name))
        return *overridden;
    return Fact(root, subKey, name);
}

const std::vector<std::string>& SystemInfoToolNames()
{
    static const std::vector<std::string> names{"hardinfo", "kinfocenter", "gnome-system-monitor"};
    return names;
}

} // namespace platform

// Returns true for any value that exists. A Dword value leaves `buffer` unchanged.
bool ReadRegistryString(platform::HKey root, const std::string& subKey,
                        const std::string& valueName, std::string& buffer)
{
    std::optional<platform::RegValue> value = platform::RegQueryValue(root, subKey, valueName);
    if (!value)
        return false;
    if (value->type == platform::RegType::Sz)
        buffer = value->text;
    return true;
}
