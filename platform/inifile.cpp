/*
 * Reads and writes INI-style profile files in the manner of the classic profile calls. Each call
 * rereads the whole file as lines, with nothing cached between calls. A lookup takes the first key
 * match, in file order, inside any header of the section; section and key names are compared
 * without regard to case. Writing loads the lines and patches each key in place or inserts it. The
 * whole text then goes back through WriteFileAtomically.
 */
#include "platform/inifile.h"

#include "platform/fileutil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Spaces, tabs, CR and LF count as blanks; an all-blank string trims to empty.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Compares byte by byte after std::toupper, so "Logo" matches "LOGO".
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

// The file's lines without their line ends. A missing or unreadable file has none; `opened`,
// when given, says whether it could be opened.
std::vector<std::string> ReadLines(const std::string& path, bool* opened = nullptr)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (opened)
        *opened = in.is_open();
    std::string line;
    while (std::getline(in, line)) {
        // The CR of a CRLF line end is dropped, so both line-end styles read alike.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[NAME]" gives NAME; anything else gives nothing.
std::optional<std::string> SectionName(const std::string& line)
{
    std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[') {
        // Text after the ']' is ignored and the name is trimmed, so "[ Bios ] x" gives "Bios". A
        // line with '[' but no ']' is no header.
        size_t close = t.find(']');
        if (close != std::string::npos)
            return Trim(t.substr(1, close - 1));
    }
    return std::nullopt;
}

// "KEY=value" gives KEY (and the value through `value`).
std::optional<std::string> KeyName(const std::string& line, std::string* value)
{
    std::string t = Trim(line);
    // A line starting with ';' is a comment. The key ends at the first '=', so "a=b=c" has the key
    // a and the value b=c.
    if (t.empty() || t.front() == ';')
        return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    if (value)
        *value = Trim(t.substr(eq + 1));
    return Trim(t.substr(0, eq));
}

struct FoundValue {
    std::string value;
    std::size_t line = 0; // from 1
};

std::optional<FoundValue> FindValueIn(const std::vector<std::string>& lines,
                                      const std::string& section, const std::string& key)
{
    // Each header resets inSection, so a section named twice is searched in both parts.
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = SectionName(lines[i])) {
            inSection = SameText(*name, section);
            continue;
        }
        std::string value;
        if (inSection) {
            auto k = KeyName(lines[i], &value);
            if (k && SameText(*k, key))
                return FoundValue{value, i + 1};
        }
    }
    return std::nullopt;
}

std::optional<std::string> FindValue(const std::string& section, const std::string& key,
                                     const std::string& path)
{
    auto found = FindValueIn(ReadLines(path), section, key);
    if (!found)
        return std::nullopt;
    return found->value;
}

} // namespace

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path)
{
    auto value = FindValue(section, key, path);
    if (!value)
        return def;
    const std::string& v = *value;
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        negative = v[i++] == '-';
    long long n = 0;
    // Only leading digits count: "12ab" gives 12, and "abc" gives 0 rather than def; def is used
    // only when the key is missing.
    for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) {
        n = n * 10 + (v[i] - '0');
        // Clamping keeps n in range however many digits follow; "99999999999" becomes 0xFFFFFFFF
        // and so reads as -1.
        if (n > 0xFFFFFFFFLL)
            n = 0xFFFFFFFFLL;
    }
    // The classic reader keeps the low 32 bits, so "4294967295" reads as -1.
    auto bits = static_cast<unsigned int>(negative ? -n : n);
    return static_cast<int>(bits);
}

bool ReadPrivateProfileNumber(const std::string& section, const std::string& key, int def,
                              int min, int max, const std::string& path, int& value,
                              std::string& error)
{
    bool opened = false;
    const std::vector<std::string> lines = ReadLines(path, &opened);
    // A file that does not exist gives the default, as a missing key does. One that exists but
    // cannot be opened is an error.
    if (!opened && ::access(path.c_str(), F_OK) == 0) {
        error = path + ": " +
                (::access(path.c_str(), R_OK) != 0 ? std::strerror(errno) : "cannot be read");
        return false;
    }
    const auto found = FindValueIn(lines, section, key);
    if (!found) {
        value = def;
        return true;
    }
    // Only digits after an optional '-': from_chars takes no '+', blanks or base prefixes,
    // and the whole text must be the number.
    const std::string& text = found->value;
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Fails on an empty value, on "KEY=12a", and on a number outside min..max. The message gives
    // the line FindValueIn found.
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && n >= min &&
        n <= max) {
        value = n;
        return true;
    }
    error = path + " line " + std::to_string(found->line) + ": " + key + "=" + text +
            " is not a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    return false;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path,
                                    size_t maxChars)
{
    std::string v = FindValue(section, key, path).value_or(def);
    // The default is unquoted too. Quotes are removed only as a matching pair, so "abc" in double
    // quotes gives abc, while a lone quote or mixed quotes stay.
    if (v.size() > 1 && ((v.front() == '"' && v.back() == '"') ||
                         (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    // maxChars counts bytes.
    if (v.size() > maxChars)
        v.resize(maxChars);
    return v;
}

namespace {

// Sets one key in the file's lines as the classic writer does: in place where the key is,
// else after the section's last line, else in a new section at the end.
void SetKey(std::vector<std::string>& lines, const std::string& section, const std::string& key,
            const std::string& value)
{
    bool inSection = false;
    bool sectionSeen = false;
    size_t insertAt = lines.size();
    bool done = false;
    // insertAt follows the section's last non-blank line, so a new key goes before the blank lines
    // ahead of the next section.
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto name = SectionName(lines[i])) {
            if (inSection)
                break; // key not in the section: insertAt marks its last line
            // Only the first section of this name is patched or extended: the loop ends at the
            // next header after it.
            inSection = SameText(*name, section);
            if (inSection) {
                sectionSeen = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        auto k = KeyName(lines[i], nullptr);
        if (k && SameText(*k, key)) {
            // Keeps the file's spelling of the key but drops the blanks and indentation, so "
            // Mode = 1" becomes "Mode=" and the new value.
            lines[i] = *k + "=" + value;
            done = true;
        } else if (!Trim(lines[i]).empty()) {
            insertAt = i + 1;
        }
    }
    if (!done) {
        if (!sectionSeen) {
            // A blank line goes before the new header unless the file is empty or already ends
            // with one.
            if (!lines.empty() && !Trim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + section + "]");
            insertAt = lines.size();
        }
        lines.insert(lines.begin() + static_cast<long>(insertAt), key + "=" + value);
    }
}

} // namespace

bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path)
{
    // Every text is checked before anything is read or written. A CR, LF or NUL would break the
    // line structure, so one bad entry fails the whole call and leaves the file as it was.
    for (const ProfileEntry& e : entries)
        for (const std::string* text : {&e.section, &e.key, &e.value})
            if (text->find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                return false;
    std::vector<std::string> lines = ReadLines(path);
    for (const ProfileEntry& e : entries)
        SetKey(lines, e.section, e.key, e.value);
    std::ostringstream out;
    for (const std::string& line : lines)
        out << line << '\n';
    return WriteFileAtomically(path, out.str());
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path)
{
    return WritePrivateProfileStrings({{section, key, value}}, path);
}

bool WritePrivateProfileInt(const std::string& section, const std::string& key, int value,
                            const std::string& path)
{
    // Decimal with '-' for negatives, which GetPrivateProfileInt reads back unchanged.
    return WritePrivateProfileString(section, key, std::to_string(value), path);
}

} // namespace platform
