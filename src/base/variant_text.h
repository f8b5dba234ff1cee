// A value as text, as the Windows variant conversion to a string gives it for what Excel and
// ADO hand out: numbers as doubles, dates as dates, booleans as booleans. Always with '.' and
// the US English forms, whatever the locale, so that scripts read the same text anywhere: the
// Linux spreadsheet module and the Windows automation clients print with these.
#pragma once

#include <string>

namespace runvex::base {

/// A double: at most 15 significant digits, no trailing zeros, the exponent form "1E+15" and
/// "1E-05" where a fixed form would need more than 15 digits or start 0.0000.
std::u16string NumberText(double value);
/// A date serial (days since 1899-12-30, the time as the fraction): "M/D/YYYY", with
/// " h:mm:ss AM" after it when it has a time; the time alone on day 0. Seconds are rounded.
/// Nothing (the empty text) for a serial outside years 100 to 9999, which the conversion
/// refuses.
std::u16string DateText(double serial, bool* ok);
/// A boolean: "-1" for true and "0" for false, as the conversion without its alphabetic-boolean
/// flag prints them.
std::u16string BoolText(double value);

}  // namespace runvex::base
