/*
 * Writes an integer's decimal digits with a comma before each group of three, counted from the
 * right.
 */
#include "library/formatthousands.h"

std::string FormatThousands(std::int64_t value)
{
    // The magnitude unsigned, so that the smallest value has one too.
    std::uint64_t magnitude = value < 0 ? -static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        text += digits[i];
        std::size_t right = digits.size() - 1 - i;
        // right counts the digits after this one: 1234567 puts commas after the 1 and the 4.
        if (right > 0 && right % 3 == 0)
            text += ',';
    }
    return value < 0 ? "-" + text : text;
}
