// The reference of the built-in functions, made from the built-in module's own table:
// docs/functions.md is its text, and `runvex-script functions [NAME]` prints it.
#pragma once

#include <optional>
#include <string>

namespace runvex::tools {

/// The whole reference, as Markdown.
std::string FunctionReference();

/// The section of one built-in function (its name exactly), or nothing when there is none.
std::optional<std::string> FunctionReferenceEntry(const std::string& name);

}  // namespace runvex::tools
