// The checks an author's source gets before it is played: the mistakes the source form itself
// takes (a time-out unit the player does not know, an Else without its condition, a call of a
// function no module has) and that would make the player do something other than the script
// says. `runvex-script check`, `encode` and `runvex-pack` run them; the player does not.
//
//   errors: a text outside its fixed list (units, found and time-out actions, shutdown kinds,
//           window styles, search areas, loop times), an Else, EndIf or Next without its partner,
//           a condition without its EndIf, a loop without its Next, a call with fewer arguments
//           than the function has, a play step naming a script the package does not hold;
//   warnings (the player only shows a message, or ignores something): a call of a function no
//           module has, a call with more arguments than the function has, a ContinueFor or
//           ExitFor outside every loop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/json.h"

namespace runvex::source {

struct CheckOptions {
  /// The names of the scripts the package holds; nothing: not known, play steps are not checked.
  std::optional<std::vector<std::u16string>> package_scripts;
  /// The plug-in modules beside the player (the names of its PLUGIN/*.plx files): a call of
  /// "Module.Function" is taken as theirs.
  std::vector<std::u16string> plugin_modules;
};

struct CheckFinding {
  bool error = true;
  /// "FILE:LINE:COLUMN: FIELD: what is wrong".
  std::string text;
};

/// Checks a source document that encodes (EncodeScript gave no error). Function names are
/// looked up in the current function registry. Findings in document order.
std::vector<CheckFinding> CheckScriptSource(std::string_view document, const std::string& file_name,
                                            const CheckOptions& options);

/// The texts a field takes from a fixed list, by step type and field name (empty: none).
std::vector<std::u16string> FixedTexts(std::string_view step_type, std::string_view field);

/// Gives every fixed-list field of the schema's step definitions its "enum".
void AddFixedTextEnums(Json& schema);

}  // namespace runvex::source
