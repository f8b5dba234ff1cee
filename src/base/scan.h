// Number scanning with the C grammar of formatted scanning ("%lf"), independent of the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace runvex::base {

/// Reads a number as "%lf" does: leading blanks skipped, optional sign, digits, optional point
/// and digits, optional exponent. Gives nothing when no digit was read. `consumed` receives the
/// number of units read (blanks included) when given.
std::optional<double> ScanDouble(std::u16string_view s, size_t* consumed = nullptr);

/// Reads a whole number as "%d" does: leading blanks, optional sign, decimal digits. The value
/// wraps to 32 bits as the C runtime's conversion does. Gives nothing when no digit was read.
std::optional<int32_t> ScanInt(std::u16string_view s, size_t* consumed = nullptr);

/// True for the blanks formatted scanning skips (space, tab, line feed, vertical tab, form feed,
/// carriage return).
inline bool IsScanBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace runvex::base
