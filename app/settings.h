#pragma once
// The settings file "Bootcrest.INI" in the settings folder (platform::StateDir: beside the
// executable for a portable program), section "BOOTCREST": the main window's placement and
// pane sizes, the last folder of the tree, the optional "HELP" and how many copies of the
// chip the backup folder keeps.

#include <climits>
#include <initializer_list>
#include <string>

// Full path of the settings file: the settings folder followed by "/Bootcrest.INI".
extern std::string g_iniPath;

// Sets g_iniPath from the settings folder.
void InitIniPath();

namespace settings {

inline constexpr const char* kSection = "BOOTCREST";

struct IntKey {
    const char* name;
    int def;
    // The values ReadNumber takes.
    int min = INT_MIN;
    int max = INT_MAX;
};

inline constexpr IntKey WINDOW_FLAG{"WINDOW_FLAG", 2};
inline constexpr IntKey MAX_POS_X{"MAX_POS_X", 0};
inline constexpr IntKey MAX_POS_Y{"MAX_POS_Y", 0};
inline constexpr IntKey MIN_POS_X{"MIN_POS_X", 0};
inline constexpr IntKey MIN_POS_Y{"MIN_POS_Y", 0};
inline constexpr IntKey NORMAL_LEFT{"NORMAL_LEFT", 0};
inline constexpr IntKey NORMAL_TOP{"NORMAL_TOP", 0};
inline constexpr IntKey NORMAL_RIGHT{"NORMAL_RIGHT", 600};
inline constexpr IntKey NORMAL_BOTTOM{"NORMAL_BOTTOM", 400};
inline constexpr IntKey WINDOW_SHOW{"WINDOW_SHOW", 1};
inline constexpr IntKey SPLITTER1_COLUMN{"SPLITTER1_COLUMN", 250};
inline constexpr IntKey SPLITTER2_ROW{"SPLITTER2_ROW", 400};
inline constexpr IntKey SPLITTER3_ROW{"SPLITTER3_ROW", 400};
// Copies of the chip kept besides the original, the newest first; 0 keeps every copy.
inline constexpr IntKey KEEP_BACKUPS{"KEEP_BACKUPS", 10, 0, 9999};

struct StringKey {
    const char* name;
    const char* def;
    std::size_t maxChars; // the classic reader's buffer; paths are read whole, never cut
};

inline constexpr StringKey LAST{"LAST", "/", 511};
inline constexpr StringKey HELP{"HELP", "HELP/LOGO.HTML", 255};

// Reads a number as the classic reader does: "2x" reads as 2, "x" as 0. Only for settings
// whose worst value costs nothing but looks (window placement, pane sizes).
int Read(IntKey key);
// Reads a whole decimal number from key.min to key.max; missing, key.def. False for anything
// else, with "PATH line N: KEY=value is not a whole number from MIN to MAX" in `error`: for
// the settings that decide what is deleted, which a misread value must not decide.
bool ReadNumber(IntKey key, int& value, std::string& error);
// The whole value: a path cut to a buffer's length would name another file.
std::string Read(StringKey key);
// Writes go straight to the file. False when the value was not written:
// the file cannot be replaced, or the value holds a line break, which would add lines and
// keys of its own to the file.
bool Write(IntKey key, int value);
bool Write(StringKey key, const std::string& value);

// Several keys, in this order, with one rewrite of the file: a process killed meanwhile
// leaves the old file or the new one, never a part of the keys.
struct IntValue {
    IntKey key;
    int value;
};
bool Write(std::initializer_list<IntValue> values);

} // namespace settings
