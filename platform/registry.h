#pragma once
// A small registry for the few keys the program reads. It answers first from the optional
// file "Registry.INI" in the settings folder (platform::StateDir; the program directory for
// a portable program), then from facts of the Linux desktop:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSINFO]
//   PATH=sz:/usr/bin/hardinfo
//   [HKEY_CLASSES_ROOT\.bmp]
//   @=sz:image/bmp
//
// A section is the full key path; a key is the value's name, "@" for the key's default
// value. The data begins with its type: "sz:" a string, "dword:" a 32-bit number (decimal or
// 0x hexadecimal), "none:" a value that does not exist even where a fact would give one.
// Data without a type prefix is a string.
//
// The facts: HKEY_CLASSES_ROOT\.bmp is the MIME type "image/bmp"; a MIME type's
// "shell\open\command" is the Exec line of the desktop's default application for it;
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSINFO "PATH" is the first
// system-information tool found on PATH (hardinfo, kinfocenter, gnome-system-monitor).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class HKey { ClassesRoot, CurrentUser, LocalMachine };

enum class RegType { Sz, Dword };

struct RegValue {
    RegType type = RegType::Sz;
    std::string text;      // the data of a string
    std::uint32_t dword = 0; // the data of a number
};

// The value `name` (empty: the key's default value) of key `subKey` under `root`; nothing
// when the key or the value does not exist. Keys and names match without regard to case.
std::optional<RegValue> RegQueryValue(HKey root, const std::string& subKey,
                                      const std::string& name);

// The system-information tools looked for on PATH, in the order they are tried.
const std::vector<std::string>& SystemInfoToolNames();

// The root's name as it heads a Registry.INI section ("HKEY_LOCAL_MACHINE" ...).
const char* RootName(HKey root);

// The default application's Exec line for `mimeType`, or nothing when none is registered.
std::optional<std::string> DefaultApplicationExec(const std::string& mimeType);

} // namespace platform

// Reads the string value `valueName` (empty: the default value) of `subKey` under `root`
// into `buffer`. False when the value does not exist (the buffer is left as it was). True
// when it exists; only a string value is copied, a value of another type leaves the buffer
// as it was and still gives true.
bool ReadRegistryString(platform::HKey root, const std::string& subKey,
                        const std::string& valueName, std::string& buffer);
