#pragma once
// Runs a piece of code in a child process whose address space may grow by only a little, to
// show that a decoder decides about a file before it takes the memory the file asks for.

#include <cstddef>
#include <functional>
#include <string>

// True when the limit can be enforced here: not under the address sanitizer, which reserves
// terabytes of address space of its own.
bool CanLimitAddressSpace();

// Runs `body` in a forked child whose address space may grow by `headroom` bytes beyond what
// it has at the fork. Passes when `body` returns true, no allocation failed for lack of
// memory (Qt's warnings of a null image or of a refused allocation count as one) and the
// child ended by itself. Otherwise false, with what went wrong in `why`.
bool RunWithLittleMemory(const std::function<bool()>& body, std::size_t headroom, std::string& why);
