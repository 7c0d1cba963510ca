#pragma once
// Small helpers for the browser's tests: a temporary folder tree and bitmap files.

#include "browser/idlist.h"

#include <QTemporaryDir>
#include <cstdint>
#include <string>

// A temporary folder that files and folders are made in.
class TempTree {
public:
    TempTree();
    // Its real path (symbolic links resolved), without a trailing '/'.
    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& relative) const { return m_dir + "/" + relative; }
    std::string write(const std::string& relative, const std::string& content = "x") const;
    std::string mkdir(const std::string& relative) const;

private:
    QTemporaryDir m_tmp;
    std::string m_dir;
};

// The bytes of a BMP file: file header and info header with the given size, bit count and
// total length (the rest is zeros). A negative height makes a top-down bitmap.
std::string BmpBytes(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                     std::size_t totalSize);

// The raw bytes of a list, terminator included.
std::string IdListBytes(LPCITEMIDLIST list);
// A list made of the given raw bytes (items and terminator).
IdListPtr ListOf(const std::string& bytes);
// One item with data `data`, as raw bytes without a terminator.
std::string ItemBytes(const std::string& data);
