// Expression text: the display syntax of trees made exact, so that a tree can be written as text
// by hand and read back. The text of a tree is its display text wherever that reads back as the
// same tree; otherwise it differs only where the display loses something:
//   - numbers carry as many digits as reading back the same double needs;
//   - texts are quoted in full, never shortened: \" is a quote, \r and \n the line breaks, and a
//     backslash is doubled only where it would otherwise start one of these (so "C:\dir" stays);
//   - braces hold one node exactly as written: the display puts one pair of parentheses around
//     every operand that is an operator node, so one bracket node around such an operand is
//     written {(1 + 2)} * 3, apart from (1 + 2) * 3, where the parentheses are the operator's;
//   - a variable whose stored name is not the one its key gives back is written $"stored name";
//   - a function whose name is not a plain dotted identifier is called as "the name"(...);
//   - a missing child (damaged data) is Nothing, a statement below the root stands in braces,
//     a collection literal is [Array] (or [NamedData], [FileFinder], [Workbook]), and a
//     date-time whose local display names two instants is {seconds}.
// Reading accepts the display syntax too: operators by precedence (* / before + - before the
// comparisons, left to right), "Call " before any call, Empty for the empty text, True, False,
// [0xN] for a handle, and "yyyy-mm-dd hh:mm:ss" for a local date-time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "expr/item.h"

namespace runvex::expr {

/// The exact text of a tree (nothing is the word Nothing).
std::u16string ExactText(const ExprItem* tree);

/// Where reading stopped and why.
struct ExprTextError {
  size_t offset = 0;  ///< index of the UTF-16 unit at fault
  std::string message;
};

/// Reads expression text into a tree; calls bind through the current function registry (an
/// unknown name shows the missing-function message once and the call stays). Nothing with
/// `error` filled when the text is not an expression; `ok` tells that apart from the text
/// Nothing, which reads as no tree.
ItemRef ParseExprText(std::u16string_view text, ExprTextError& error, bool& ok);

}  // namespace runvex::expr
