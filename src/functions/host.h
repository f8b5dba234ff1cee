// What every built-in callback uses: the host table of the built-in module (the library is
// written against the same table as plug-ins) and the common argument rules, text(x) and num(x).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "runvex/plugin.h"

namespace runvex::functions {

/// The host table of the built-in module, filled by the host before the module's init runs.
const HostApi& Host();

/// text(x): GetText of the argument, the empty text when it gives none.
inline std::u16string ArgText(Value_Obj* v) {
  RvChar* out = nullptr;
  Host().GetText(v, &out);
  if (out == nullptr) return std::u16string();
  std::u16string text(out);
  Host().FreeMem(out);
  return text;
}

/// A double truncated toward zero to a 32-bit integer; NaN and values outside the range give
/// the integer indefinite value, as the x86 conversion does on Windows.
inline int32_t TruncateToInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return int32_t(d);
}

/// num(x): GetNumber of the argument truncated to a 32-bit signed integer.
inline int32_t ArgNum(Value_Obj* v) { return TruncateToInt32(Host().GetNumber(v)); }

/// Stores `value` (one reference, or null for nothing) in the result slot and returns the slot.
inline Value_Obj** Return(Value_Obj** result, Value_Obj* value) {
  *result = value;
  return result;
}

/// Stores nothing.
inline Value_Obj** ReturnNothing(Value_Obj** result) { return Return(result, nullptr); }

}  // namespace runvex::functions
