#include "tools/function_reference.h"

#include "base/text.h"
#include "functions/module.h"

namespace runvex::tools {
namespace {

std::string Entry(const functions::BuiltinInfo& f) {
  std::string name = base::Utf16ToUtf8(f.name);
  std::string call = name + "(";
  for (size_t i = 0; i < f.params.size(); ++i) call += (i ? ", " : "") + base::Utf16ToUtf8(f.params[i].name);
  call += ")";
  std::string text = "## " + name + "\n\n`" + call + "` gives " + (f.result == "nothing" ? "nothing" : (f.result == "object" ? "an " : "a ") + f.result) +
                     ".\n\n" + f.summary + "\n";
  if (!f.params.empty()) {
    text += "\n| parameter | kind | default |\n|---|---|---|\n";
    for (const auto& p : f.params)
      text += "| " + base::Utf16ToUtf8(p.name) + " | " + p.kind + " | " +
              (p.default_value.empty() ? "" : "`" + p.default_value + "`") + " |\n";
  }
  return text;
}

}  // namespace

std::string FunctionReference() {
  const auto all = functions::BuiltinFunctions();
  std::string text =
      "# Built-in functions\n"
      "\n"
      "Every function an expression can call without a plug-in, by name. This page is made by\n"
      "`runvex-script functions` from the player's own table of functions (a test fails when they\n"
      "differ); `runvex-script functions NAME` prints one entry.\n"
      "\n"
      "A call passes every parameter: a function called with fewer arguments than it has gives its\n"
      "fallback (nothing, 0 or -1) instead of doing its work, and further arguments are ignored.\n"
      "`runvex-script check` reports both. The defaults are what an editor fills in, not values the\n"
      "player adds. Kinds: a number, a text, a date-time, a boolean, an object (an array, named\n"
      "data, a file finder, a workbook, a database connection or record set), a value (any of\n"
      "them) or any. Positions in texts and arrays count from 0, rows and columns of sheets from 1.\n"
      "\n"
      "Functions of plug-ins are called by their module's name, a dot and the function's name\n"
      "(docs/plugins.md).\n"
      "\n"
      "Index: ";
  for (size_t i = 0; i < all.size(); ++i) text += (i ? ", " : "") + base::Utf16ToUtf8(all[i].name);
  text += ".\n";
  for (const auto& f : all) text += "\n" + Entry(f);
  return text;
}

std::optional<std::string> FunctionReferenceEntry(const std::string& name) {
  for (const auto& f : functions::BuiltinFunctions())
    if (base::Utf16ToUtf8(f.name) == name) return Entry(f);
  return std::nullopt;
}

}  // namespace runvex::tools
