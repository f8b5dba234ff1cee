// Shared helpers of the expression tests: the layer's state fresh per test (identities,
// variables, function registry) with recorded application messages, and short builders for
// trees.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <string>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "expr/expr_layer_test_util.h"
#include "expr/functions.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "format/chunk.h"

namespace runvex::expr::testing {

// googletest builds a new fixture for each test, so variables, functions and messages do not carry
// over from one test to the next.
class ExprTest : public ::testing::Test {
 protected:
  ExprLayer layer_;
  // Must stay declared after layer_, since members are initialised in order and this refers into
  // it.
  std::vector<std::u16string>& messages_ = layer_.messages();
};

inline ItemRef Num(double v) { return MakeRef<ExprItem_Num>(v); }
inline ItemRef Text(std::u16string s) { return MakeRef<ExprItem_Text>(std::move(s)); }
inline ItemRef Bool(bool b) { return MakeRef<ExprItem_Bool>(b); }
inline ItemRef Date(int32_t s) { return MakeRef<ExprItem_DateTime>(s); }
inline ItemRef Var(std::u16string name) { return MakeRef<ExprItem_Var>(std::move(name)); }
inline ItemRef Op(int32_t code, ItemRef l, ItemRef r) { return MakeRef<ExprItem_Operator2>(code, l, r); }
inline ItemRef Set(std::u16string name, ItemRef v) { return MakeRef<ExprItem_SetVar>(Var(std::move(name)), v); }
// Takes the variable first, as Set does, although the text form puts the value first: "Add 1 to
// $x".
inline ItemRef Add(std::u16string name, ItemRef v) { return MakeRef<ExprItem_AddValue>(Var(std::move(name)), v); }

inline std::string U8(std::u16string_view s) { return base::Utf16ToUtf8(s); }
// A null item gets its own marker, so a failed assertion tells it apart from an item that shows as
// empty text.
inline std::string Shown(const ItemRef& i) { return i ? U8(i->DisplayText()) : "<nothing>"; }

// Together with ReadBack this makes a round trip: the bytes written here can be compared directly
// or read into a new tree.
inline std::string Stored(const ExprItem& item) {
  format::ChunkWriter w;
  item.Write(w);
  return w.bytes();
}
inline ItemRef ReadBack(const std::string& bytes) {
  return ReadExprItem(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
/// Bytes written as hex pairs, blanks ignored.
inline std::string Hex(const char* s) {
  std::string out;
  // Digits sort below letters in ASCII, and | 0x20 folds upper case to lower, so 'F' and 'f' both
  // give 15.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (; *s; ++s) {
    if (*s == ' ') continue;
    // "1F" becomes 1 * 16 + 15 = 31. The two digits of a pair must be adjacent, as blanks are
    // skipped only between pairs.
    out.push_back(static_cast<char>(nibble(s[0]) * 16 + nibble(s[1])));
    // Steps over the second digit; the loop's own increment passes the first.
    ++s;
  }
  return out;
}

}  // namespace runvex::expr::testing
