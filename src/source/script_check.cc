/*
 * Walks the JSON tree of a script source and collects findings about steps and texts that the
 * player would not take as written. CheckScriptSource parses the text, loads the function modules
 * and hands "steps" to a Checker, whose Steps method calls itself for nested bodies. For a step it
 * first looks at the neighbours in the same list, then passes the fields on to the checks for
 * fixed texts, loop times, script names and calls. The table behind Lists() also feeds FixedTexts
 * and AddFixedTextEnums, so the schema an editor uses and this check accept the same texts.
 */
#include "source/script_check.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/text.h"
#include "expr/functions.h"

namespace runvex::source {
namespace {

// One row of the table: the texts `field` may hold in a step of one of `types`. `what` is worded
// to follow "a" or "an" in a message.
struct FixedList {
  const char* types;  // blank-separated step types
  const char* field;
  std::vector<std::u16string> values;
  const char* what;
};

// Texts the player compares exactly; any other text falls back to a default that differs from
// what the author meant (an unknown unit counts as minutes, an unknown action does nothing).
const std::vector<FixedList>& Lists() {
  // Built on the first call and shared afterwards. An empty text is an ordinary value here: "area"
  // and "style" list it and so accept it, while an empty "timeoutUnit" or "action" is reported.
  static const std::vector<FixedList> lists = {
      {"SearchPic WaitWin", "timeoutUnit", {u"ms", u"sec", u"minute", u"hour"}, "time-out unit"},
      {"SearchPic", "found", {u"move click", u"move", u"click no move", u"null"}, "action when found"},
      {"SearchPic", "onTimeout", {u"stop tip", u"stop no tip", u"continue"}, "action on time-out"},
      {"SearchPic", "area", {u"", u"cur", u"rg"}, "search area"},
      {"OpenFile", "style", {u"", u"normal", u"max", u"min", u"hidden"}, "window style"},
      {"Shutdown", "action", {u"Shutdown", u"Logoff", u"Reboot"}, "shutdown kind"},
  };
  return lists;
}

// Compares whole words, so "Search" does not match "SearchPic". The empty type that TypeOf gives
// for a step without one matches no row.
bool HasType(const char* types, std::string_view type) {
  std::string_view all(types);
  while (!all.empty()) {
    const size_t blank = all.find(' ');
    if (all.substr(0, blank) == type) return true;
    // The last word has no blank after it. Going on would add 1 to npos, which wraps to 0, and the
    // loop would never end.
    if (blank == std::string_view::npos) break;
    all.remove_prefix(blank + 1);
  }
  return false;
}

// "a" or "an" before a word.
std::string A(std::string_view word) {
  // An empty word counts as one with a consonant. The capitals serve step types such as IfVar and
  // ExitFor.
  const char c = word.empty() ? 'x' : word[0];
  return std::string(c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'I' || c == 'E' ? "an " : "a ") +
         std::string(word);
}

std::string Quoted(const std::u16string& text) { return "\"" + base::Utf16ToUtf8(text) + "\""; }

// Three values come out as "a", "b" or "c". The first is tested before the last, so a single value
// gets no " or ".
std::string OneOf(const std::vector<std::u16string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    out += i == 0 ? "" : i + 1 == values.size() ? " or " : ", ";
    out += Quoted(values[i]);
  }
  return out;
}

// Changes A to Z and leaves other letters alone.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// Edit distance (insert, delete, replace, each costing 1), case-sensitive, kept in a single row:
// after round i, row[j] is the distance from the first i characters of `a` to the first j of `b`.
// For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, so the result is 1.
size_t Distance(const std::u16string& a, const std::u16string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The value about to be overwritten is the diagonal neighbour of the next column, so it has
      // to be saved first.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// Holds a view and references to the caller's document, file name and options, so it must not
// outlive the call that made it.
struct Checker {
  std::string_view document;
  const std::string& file;
  const CheckOptions& options;
  std::vector<CheckFinding> findings;

  void Add(bool error, const Position& at, const std::string& path, const std::string& message) {
    findings.push_back({error, file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + path +
                                   ": " + message});
  }

  // Anything without a readable type gives an empty text, so the neighbour tests in Steps can
  // compare names without checking the shape of the step first.
  static std::string TypeOf(const Json& step) {
    if (step.type != Json::kObject) return {};
    const Json* type = step.Find(u"type");
    return type && type->type == Json::kString ? base::Utf16ToUtf8(type->text) : std::string();
  }

  // Numbers are held as their source text, and a whole number of zero can be spelled 0 or -0. An
  // absent value counts as false.
  static bool Truthy(const Json* v) {
    if (!v) return false;
    if (v->type == Json::kBool) return v->boolean;
    return v->type == Json::kNumber && v->number != "0" && v->number != "-0";
  }

  static bool IsCondition(const Json& step) {
    const std::string type = TypeOf(step);
    if (type == "IfVar" || type == "IfFileExist") return true;
    return (type == "SearchPic" || type == "WaitWin") && Truthy(step.Find(u"if"));
  }

  // The steps of a branch or loop sit in the step's own "steps", so the closing steps are direct
  // neighbours in the list: IfVar, Else, EndIf at indexes 3, 4, 5. `loop_depth` is the number of
  // ForLoop bodies around this list.
  void Steps(const Json& list, const std::string& path, int loop_depth) {
    if (list.type != Json::kArray) return;
    const auto& items = list.items;
    for (size_t i = 0; i < items.size(); ++i) {
      const Json& step = items[i];
      const std::string at = path + "[" + std::to_string(i) + "]";
      const std::string type = TypeOf(step);
      const std::string before = i > 0 ? TypeOf(items[i - 1]) : std::string();
      const std::string after = i + 1 < items.size() ? TypeOf(items[i + 1]) : std::string();
      // At the end of the list `after` is empty, so a condition that comes last is reported too.
      if (IsCondition(step) && after != "Else" && after != "EndIf")
        Add(true, step.at, at, A(type) + " condition is closed by an EndIf right after it (or after its Else)");
      if (type == "Else") {
        // Only the Else answers for a missing EndIf behind it: IfVar, Else, Shutdown gives one
        // finding, at the Else, because the condition itself is content with an Else next to it.
        if (i == 0 || !IsCondition(items[i - 1]))
          Add(true, step.at, at, "an Else stands right after a condition step (IfVar, IfFileExist, or SearchPic or "
                                 "WaitWin with \"if\")");
        else if (after != "EndIf")
          Add(true, step.at, at, "an Else is closed by an EndIf right after it");
      }
      // Two shapes pass: the condition directly before, or an Else before and the condition two
      // back. The tests of `i` come first to keep the index inside the list.
      if (type == "EndIf" && !(i > 0 && IsCondition(items[i - 1])) &&
          !(before == "Else" && i > 1 && IsCondition(items[i - 2])))
        Add(true, step.at, at, "an EndIf stands right after a condition step or its Else");
      if (type == "ForLoop" && after != "Next") Add(true, step.at, at, "a ForLoop is closed by a Next right after it");
      if (type == "Next" && before != "ForLoop") Add(true, step.at, at, "a Next stands right after its ForLoop");
      // A warning, since the player carries on. An IfVar body inside a loop keeps the loop's
      // depth, so an ExitFor there passes.
      if ((type == "ContinueFor" || type == "ExitFor") && loop_depth == 0)
        Add(false, step.at, at, A(type) + " outside every loop: the player shows \"Invalid " +
                                    (type == "ExitFor" ? "Exit" : "Continue") + " For statement\" and goes on");
      Fields(step, type, at);
      // The comparison adds 1 for a ForLoop and 0 for any other step. The body comes after Fields,
      // so a step's own findings stand before those of its nested steps.
      if (step.type == Json::kObject)
        if (const Json* body = step.Find(u"steps")) Steps(*body, at + ".steps", loop_depth + (type == "ForLoop"));
    }
  }

  void Fields(const Json& step, const std::string& type, const std::string& path) {
    if (step.type != Json::kObject) return;
    for (const JsonMember& m : step.members) {
      const Json& v = m.value;
      const std::string field = base::Utf16ToUtf8(m.key);
      const std::string at = path + "." + field;
      if (v.type == Json::kString) {
        // The match is exact, case included: "Sec" is reported although "sec" is listed.
        for (const FixedList& list : Lists())
          if (HasType(list.types, type) && field == list.field &&
              std::find(list.values.begin(), list.values.end(), v.text) == list.values.end())
            Add(true, v.at, at, Quoted(v.text) + " is not " + A(list.what) + " the player knows: " + OneOf(list.values));
        // An empty time is left alone, as in the pattern AddFixedTextEnums writes.
        if (type == "ForLoop" && field == "time" && !v.text.empty()) LoopTime(v, at);
        if (type == "PlayScript" && field == "file") PlayedScript(v, at);
        // These fields hold expression text and are picked by name alone, whatever the step type.
        if (m.key == u"code" || m.key == u"condition" || m.key == u"while" || m.key == u"from" || m.key == u"to")
          Calls(v, at);
      }
      if (v.type == Json::kArray && type == "PlayScript" && field == "arguments")
        for (size_t i = 0; i < v.items.size(); ++i)
          if (v.items[i].type == Json::kString) Calls(v.items[i], at + "[" + std::to_string(i) + "]");
      if (v.type == Json::kArray && type == "PlayRandom" && field == "scripts")
        for (size_t i = 0; i < v.items.size(); ++i)
          if (const Json* f = v.items[i].type == Json::kObject ? v.items[i].Find(u"file") : nullptr;
              f && f->type == Json::kString)
            PlayedScript(*f, at + "[" + std::to_string(i) + "].file");
    }
  }

  // "30 second": a whole number, one blank, a unit; lower-cased, the unit is "ms", "second",
  // "minute" or "hour". Anything else plays as a minute per count or as no time at all.
  void LoopTime(const Json& v, const std::string& at) {
    // "30 second" splits at index 2 into the number 30 and the unit "second". The split is at the
    // first blank, so two blanks leave " second", which is no known unit, and a blank at index 0
    // leaves no number.
    const std::u16string& t = v.text;
    const size_t blank = t.find(u' ');
    bool number = blank != std::u16string::npos && blank > 0;
    int64_t n = 0;
    if (number) {
      const std::string digits = base::Utf16ToUtf8(t.substr(0, blank));
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // from_chars stops at the first character it cannot use, so the end is compared to refuse
      // "3x". "3000000000 ms" fits 64 bits but is reported for leaving the 32-bit range; "-5 ms"
      // passes.
      number = ec == std::errc() && end == digits.data() + digits.size() && n >= INT32_MIN && n <= INT32_MAX;
    }
    const std::u16string unit = blank == std::u16string::npos ? std::u16string() : Lower(t.substr(blank + 1));
    const bool known = unit == u"ms" || unit == u"second" || unit == u"minute" || unit == u"hour";
    if (!number || !known)
      Add(true, v.at, at,
          Quoted(t) + " is not a loop time the player reads: a whole number, one blank and \"ms\", \"second\", "
                      "\"minute\" or \"hour\", such as \"30 second\"");
  }

  void PlayedScript(const Json& v, const std::string& at) {
    // An unset list means the package is unknown and nothing is checked. A list that is set but
    // empty is different: then any name is reported.
    if (!options.package_scripts) return;
    const auto& names = *options.package_scripts;
    if (std::find(names.begin(), names.end(), v.text) != names.end()) return;
    std::string held;
    for (const auto& n : names) held += (held.empty() ? "" : ", ") + Quoted(n);
    Add(true, v.at, at,
        "the package holds no script " + Quoted(v.text) + " (it holds " + (held.empty() ? "none" : held) +
            "): the player would say \"Can not open file\" and play nothing");
  }

  // The calls of expression text, found by their names followed by '(' outside texts; each
  // with the number of arguments between its brackets.
  void Calls(const Json& v, const std::string& at) {
    // In Foo(1, Bar("a,b")) this finds Foo with 2 arguments and then Bar with 1: the comma inside
    // the text is skipped, and the comma count of Foo ignores whatever lies in deeper brackets.
    const std::u16string& t = v.text;
    auto ident = [](char16_t c) {
      return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
             c == u'.';
    };
    // A backslash hides the next character only before a quote, a backslash, r or n; elsewhere it
    // is an ordinary character. A text without a closing quote runs to the end.
    auto skip_text = [&t](size_t i) {  // i at the opening quote; gives the index after the closing one
      for (++i; i < t.size(); ++i) {
        if (t[i] == u'\\' && i + 1 < t.size() &&
            (t[i + 1] == u'"' || t[i + 1] == u'\\' || t[i + 1] == u'r' || t[i + 1] == u'n'))
          ++i;
        else if (t[i] == u'"')
          return i + 1;
      }
      return t.size();
    };
    for (size_t i = 0; i < t.size();) {
      std::u16string name;
      size_t start = i, end = i;
      // A variable's sigil before a name or a quoted name: a variable, not a call.
      const bool variable = i > 0 && (t[i - 1] == u'$' || t[i - 1] == u'#' || t[i - 1] == u'!' || t[i - 1] == u'@' ||
                                      t[i - 1] == u'%');
      if (t[i] == u'"') {
        // A quoted text may be a function's name, if a '(' follows. Even when it belongs to a
        // variable it is skipped whole, so its contents are not searched for calls.
        end = skip_text(i);
        if (end - i >= 2 && !variable) name = t.substr(i + 1, end - i - 2);
      } else if (ident(t[i]) && !(t[i] >= u'0' && t[i] <= u'9') && !variable && (i == 0 || !ident(t[i - 1]))) {
        while (end < t.size() && ident(t[end])) ++end;
        // A dot belongs to a name, so "Module.Function" stays in one piece for Call to split.
        name = t.substr(i, end - i);
      } else {
        ++i;
        continue;
      }
      size_t open = end;
      while (open < t.size() && t[open] == u' ') ++open;
      // Scanning resumes behind the name, not behind the closing bracket, so that calls among the
      // arguments are found on later rounds.
      i = end > i ? end : i + 1;
      if (open >= t.size() || t[open] != u'(' || name.empty()) continue;
      // The arguments: commas at the call's own depth.
      int depth = 0;
      size_t commas = 0;
      bool any = false;
      size_t k = open + 1;
      for (; k < t.size(); ++k) {
        const char16_t c = t[k];
        if (c == u'"') {
          // skip_text gives the index after the quote and the loop adds 1 again, hence the step
          // back.
          k = skip_text(k) - 1;
          any = true;
        } else if (c == u'(' || c == u'[' || c == u'{') {
          ++depth;
          any = true;
        } else if (c == u')' || c == u']' || c == u'}') {
          if (depth == 0) break;
          --depth;
        } else if (c == u',' && depth == 0) {
          ++commas;
        } else if (c != u' ') {
          any = true;
        }
      }
      // Without a comma, `any` tells F() from F(1): 0 and 1 arguments. F(,) counts as 2.
      const size_t count = any || commas ? commas + 1 : 0;
      Call(name, count, PositionInString(document, v, start), at);
    }
  }

  // The registry is asked first, then the plug-in modules, and only a name without a dot gets a
  // suggestion.
  void Call(const std::u16string& name, size_t count, const Position& where, const std::string& at) {
    const std::string shown = base::Utf16ToUtf8(name);
    expr::FunctionRegistry& registry = expr::FunctionRegistry::Current();
    if (const FunctionDesc* desc = registry.FindFunction(name)) {
      // A negative count is taken as 0 before the cast, which would otherwise turn it into a huge
      // number.
      const size_t declared = static_cast<size_t>(std::max(desc->param_count, 0));
      auto plural = [](size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
      if (count < declared)
        Add(true, where, at,
            shown + " takes " + plural(declared) + ", given " + std::to_string(count) +
                ": a call with fewer gives its fallback instead of doing its work (runvex-script functions " +
                shown + ")");
      else if (count > declared)
        Add(false, where, at, shown + " takes " + plural(declared) + ", given " + std::to_string(count) +
                                  ": the further ones are ignored");
      return;
    }
    // The last dot divides, so "A.B.F" belongs to module "A.B". For a listed module neither the
    // function's name nor its argument count is checked.
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) {
      const std::u16string module = name.substr(0, dot);
      for (const auto& m : options.plugin_modules)
        if (m == module) return;
      Add(false, where, at,
          "no plug-in " + Quoted(module) + " beside the player for " + shown +
              ": the player would say the plug-in function does not exist, and the call gives nothing");
      return;
    }
    std::u16string best;
    // Starting at 3 limits suggestions to names at most 2 edits away. On a tie the earlier entry
    // of the map stays.
    size_t best_distance = 3;
    for (const auto& [known, desc] : registry.function_map()) {
      // A name differing only in case counts as a perfect match; by Distance alone "ABC" and "abc"
      // would be 3 apart and give no suggestion.
      const size_t d = Lower(known) == Lower(name) ? 0 : Distance(known, name);
      if (d < best_distance) {
        best_distance = d;
        best = known;
      }
    }
    Add(false, where, at,
        "no built-in function " + shown + (best.empty() ? "" : " (did you mean " + base::Utf16ToUtf8(best) + "?)") +
            ": the player would say the plug-in function does not exist, and the call gives nothing");
  }
};

// The pointer leads into the object's own member list, so adding a member to that object may leave
// it dangling.
Json* Member(Json& object, std::u16string_view key) {
  for (JsonMember& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

}  // namespace

std::vector<CheckFinding> CheckScriptSource(std::string_view document, const std::string& file_name,
                                            const CheckOptions& options) {
  Checker checker{document, file_name, options, {}};
  Json doc;
  JsonError error;
  // Text that does not parse gives no findings here; EncodeScript is what reports it. The modules
  // are loaded before the walk because Call looks names up during it.
  if (!ParseJson(document, doc, error) || doc.type != Json::kObject) return {};
  expr::LoadModules();
  if (const Json* steps = doc.Find(u"steps")) checker.Steps(*steps, "steps", 0);
  return std::move(checker.findings);
}

std::vector<std::u16string> FixedTexts(std::string_view step_type, std::string_view field) {
  for (const FixedList& list : Lists())
    if (HasType(list.types, step_type) && field == list.field) return list.values;
  return {};
}

// Expects the finished schema: step definitions are found by their "properties", and their keys
// are taken as step types. Definitions without properties, such as the shared lists, are passed
// over.
void AddFixedTextEnums(Json& schema) {
  Json* defs = Member(schema, u"definitions");
  if (!defs) return;
  for (JsonMember& def : defs->members) {
    Json* properties = Member(def.value, u"properties");
    if (!properties) continue;
    const std::string type = base::Utf16ToUtf8(def.key);
    for (JsonMember& p : properties->members) {
      // A loop time has too many forms for an enum, so a pattern covers it. The pattern does not
      // limit the size of the number; LoopTime does.
      if (type == "ForLoop" && p.key == u"time")
        p.value.Add(u"pattern", Json::String(u"^$|^-?[0-9]+ ([Mm][Ss]|[Ss][Ee][Cc][Oo][Nn][Dd]|"
                                                     u"[Mm][Ii][Nn][Uu][Tt][Ee]|[Hh][Oo][Uu][Rr])$"));
      const auto values = FixedTexts(type, base::Utf16ToUtf8(p.key));
      if (values.empty()) continue;
      Json list = Json::Array();
      for (const auto& v : values) list.Push(Json::String(v));
      p.value.Add(u"enum", std::move(list));
    }
  }
}

}  // namespace runvex::source
