#pragma once
// Decimal text with a ',' between groups of three digits, as the logo list and the file list
// show sizes: 71884 gives "71,884", -1234 gives "-1,234".

#include <cstdint>
#include <string>

std::string FormatThousands(std::int64_t value);
