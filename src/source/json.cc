/*
 * Turns UTF-8 JSON text into a tree of Json values and lays such a tree out as text again. Parser
 * walks the text once by recursive descent with a single forward cursor, and a mistake at any
 * depth is thrown as a Failure that ParseJson catches and turns into false and a JsonError.
 * Writing recurses over the tree in the same way and appends to one string. PositionInString scans
 * the raw document a second time, so it needs the same text that the value was parsed from.
 */
#include "source/json.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/text.h"

namespace runvex::source {
namespace {

// Bounds the recursion of Parser::Value, which uses stack for each level. The outermost value has
// depth 0, so a value at depth 1000 is still read and one at 1001 is refused. The message in Value
// spells the number out and has to change with it.
constexpr int kMaxDepth = 1000;
// Objects with more keys than this find a repeated key through a KeyIndex.
constexpr size_t kKeysCompared = 16;

// The members of an object by key, as indices into its members: open addressing, grown at half
// full, so neither a key nor a node is allocated for it.
class KeyIndex {
 public:
  // Whether `key`, the key of the member about to follow `members`, is new; it is added then.
  bool Add(const std::vector<JsonMember>& members, const std::u16string& key) {
    // Growing throws the table away and places all members again, which is also how the keys that
    // were compared in place get in on the first call. With 16 members, 34 > 0 makes bit_ceil(68)
    // = 128 slots; the next growth comes at 64 members, as 130 > 128, and makes 512.
    if (2 * (members.size() + 1) > slots_.size()) {
      slots_.assign(std::bit_ceil(std::max<size_t>(64, 4 * (members.size() + 1))), kEmpty);
      for (size_t i = 0; i < members.size(); ++i) Place(members[i].key, i);
    }
    // The size is a power of two, so the mask wraps the probe around. At least half of the slots
    // are empty, so the probe ends.
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == kEmpty) {
        // This index is not in use yet: the caller must append the member before the next Add,
        // which may read members at it.
        slots_[at] = members.size();
        return true;
      }
      if (members[slots_[at]].key == key) return false;
    }
  }

 private:
  static constexpr size_t kEmpty = SIZE_MAX;
  static size_t Hash(const std::u16string& key) { return std::hash<std::u16string>{}(key); }
  // The keys placed are distinct.
  void Place(const std::u16string& key, size_t index) {
    const size_t mask = slots_.size() - 1;
    size_t at = Hash(key) & mask;
    while (slots_[at] != kEmpty) at = (at + 1) & mask;
    slots_[at] = index;
  }
  std::vector<size_t> slots_;  // a power of two of them
};

// Thrown by value through the recursion of Parser and caught in ParseJson.
struct Failure {
  Position at;
  std::string message;
};

// Good for one document: the cursor only moves forward. It holds a view, so the text must outlive
// it.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_.offset = 3;
  }

  // Value skips blanks before a value but not after it, so those at the end are skipped here. An
  // empty document fails inside Value, as there is no value to find.
  Json Document() {
    Json v = Value(0);
    Space();
    if (pos_.offset < s_.size()) Fail(pos_, "unexpected text after the document");
    return v;
  }

 private:
  [[noreturn]] void Fail(Position at, std::string message) { throw Failure{at, std::move(message)}; }

  bool AtEnd() const { return pos_.offset >= s_.size(); }
  // The end reads as '\0', which matches no JSON token, so most tests need no check for the end of
  // their own. A zero byte in the text looks the same; where the difference matters, AtEnd is
  // asked as well.
  char Peek() const { return AtEnd() ? '\0' : s_[pos_.offset]; }

  // Moves one byte on; a column is one character, so continuation bytes do not count.
  void Step() {
    // The byte is read unchecked, so callers must know that they are not at the end.
    const unsigned char c = static_cast<unsigned char>(s_[pos_.offset++]);
    if (c == '\n') {
      ++pos_.line;
      pos_.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++pos_.column;
    }
  }

  void Space() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) Step();
  }

  // Skips blanks first, so that a failure points at the offending character and not at the blank
  // before it.
  void Expect(char c, const char* what) {
    Space();
    if (Peek() != c) Fail(pos_, std::string("expected ") + what + Found());
    Step();
  }

  std::string Found() const {
    if (AtEnd()) return ", found the end of the file";
    const char c = Peek();
    // A byte from 0x80 on is only part of a character and would make the message invalid UTF-8; a
    // control would garble it. Neither is quoted.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return "";
    return std::string(", found '") + c + "'";
  }

  // Reads one value and leaves the cursor right behind it. The depth also picks the list in
  // scratch_, so an object nested in this one gathers its members elsewhere.
  Json Value(int depth) {
    if (depth > kMaxDepth) Fail(pos_, "nested more than 1000 deep");
    Space();
    Json v;
    // Taken after the blanks, so a string's position is its opening quote, which PositionInString
    // relies on.
    v.at = pos_;
    const char c = Peek();
    if (c == '{') {
      v.type = Json::kObject;
      KeyIndex keys;
      Step();
      Space();
      if (Peek() == '}') {
        Step();
        return v;
      }
      // The first members are gathered in this depth's list and moved into the object once it is
      // known to be small (at its end) or large (at the kKeysCompared-th member, after which its
      // own list grows), so that a small object's list is made once, at its size.
      if (scratch_.size() <= size_t(depth)) scratch_.resize(size_t(depth) + 1);
      // Clearing keeps the capacity, so later objects at the same depth reuse it.
      scratch_[size_t(depth)].clear();
      bool gathering = true;
      for (;;) {
        // Taken again for each member: reading a value may grow the list of lists.
        std::vector<JsonMember>& members = gathering ? scratch_[size_t(depth)] : v.members;
        Space();
        if (Peek() != '"') Fail(pos_, "expected a key in quotes" + Found());
        JsonMember m;
        m.key_at = pos_;
        m.key = String();
        // A few keys are compared in place; past them every key goes into a set as well, so an
        // object of many keys is read in time linear in its size.
        if (members.size() < kKeysCompared) {
          // Keys 1 to 16 are compared here. The 17th finds 16 members and goes to the index.
          for (const JsonMember& other : members)
            if (other.key == m.key) Fail(m.key_at, "this key is given twice in the object");
        } else if (!keys.Add(members, m.key)) {
          Fail(m.key_at, "this key is given twice in the object");
        }
        Expect(':', "':' after the key");
        m.value = Value(depth + 1);
        std::vector<JsonMember>& here = gathering ? scratch_[size_t(depth)] : v.members;
        here.push_back(std::move(m));
        Space();
        const bool more = Peek() == ',';
        if (!more) Expect('}', "',' or '}'");
        if (gathering && (!more || here.size() >= kKeysCompared)) {
          // An object of 3 members gets room for exactly 3. One that goes on after its 16th gets
          // room for 64 and from then on appends to its own list.
          v.members.reserve(more ? 4 * here.size() : here.size());
          for (JsonMember& member : here) v.members.push_back(std::move(member));
          here.clear();
          gathering = false;
        }
        if (!more) return v;
        // After a comma the loop insists on a key, so {"a":1,} fails at the brace.
        Step();
      }
    }
    if (c == '[') {
      v.type = Json::kArray;
      Step();
      Space();
      // The empty array has to be caught here, because the loop below demands a value first; for
      // the same reason [1,] is refused.
      if (Peek() == ']') {
        Step();
        return v;
      }
      for (;;) {
        v.items.push_back(Value(depth + 1));
        Space();
        if (Peek() == ',') {
          Step();
          continue;
        }
        Expect(']', "',' or ']'");
        return v;
      }
    }
    if (c == '"') {
      v.type = Json::kString;
      v.text = String();
      return v;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      v.type = Json::kNumber;
      // Kept as text, so no digits are lost: 0.10 or a number of 30 digits comes back as it was
      // written.
      v.number = NumberText();
      return v;
    }
    for (const char* word : {"true", "false", "null"}) {
      const std::string_view w(word);
      // Only the prefix is compared. For "nullx" this returns null and the x is refused by the
      // caller, which accepts only blanks, a separator, a closing bracket or the end there.
      if (s_.substr(pos_.offset, w.size()) == w) {
        for (size_t i = 0; i < w.size(); ++i) Step();
        v.type = w == "null" ? Json::kNull : Json::kBool;
        v.boolean = w == "true";
        return v;
      }
    }
    Fail(pos_, "expected a value" + Found());
  }

  std::string NumberText() {
    const size_t start = pos_.offset;
    auto digits = [&] {
      size_t n = 0;
      while (Peek() >= '0' && Peek() <= '9') {
        Step();
        ++n;
      }
      return n;
    };
    // Every failure below points at the start of the number, not at the character where it broke
    // off.
    const Position at = pos_;
    if (Peek() == '-') Step();
    // A leading zero stands alone: of 012 only the 0 is taken, and the caller then refuses the 1.
    if (Peek() == '0') {
      Step();
    } else if (!digits()) {
      Fail(at, "not a number");
    }
    if (Peek() == '.') {
      Step();
      if (!digits()) Fail(at, "not a number: digits must follow the point");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      Step();
      if (Peek() == '+' || Peek() == '-') Step();
      if (!digits()) Fail(at, "not a number: digits must follow the exponent");
    }
    return std::string(s_.substr(start, pos_.offset - start));
  }

  // Called behind the u, with the position of the backslash for the message. 00E9 gives 0, 0, 14,
  // 233. The end of the text reads as no digit and fails. Four digits cannot exceed 0xFFFF, so the
  // result fits one char16_t.
  unsigned Hex4(Position at) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) Fail(at, "\\u wants four hex digits");
      v = v * 16 + static_cast<unsigned>(d);
      Step();
    }
    return v;
  }

  // A string at the opening quote, decoded to UTF-16.
  std::u16string String() {
    // A missing quote is noticed only at the end of the document, so the place where the text
    // began is kept for the message.
    const Position open = pos_;
    Step();
    std::u16string out;
    for (;;) {
      // A run of plain ASCII characters (no quote, escape or control) is taken whole: each is
      // one column.
      size_t run = pos_.offset;
      while (run < s_.size()) {
        const unsigned char a = static_cast<unsigned char>(s_[run]);
        if (a < 0x20 || a >= 0x80 || a == '"' || a == '\\') break;
        ++run;
      }
      if (run > pos_.offset) {
        // Widening byte by byte to char16_t is right only because the run is pure ASCII. It holds
        // no line feed either, so the column can be advanced in one go.
        out.append(s_.begin() + std::ptrdiff_t(pos_.offset), s_.begin() + std::ptrdiff_t(run));
        pos_.column += int(run - pos_.offset);
        pos_.offset = run;
      }
      if (AtEnd()) Fail(open, "the text that starts here has no closing quote");
      const Position here = pos_;
      const unsigned char c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        Step();
        return out;
      }
      if (c < 0x20) Fail(here, "a control character in a text (write it as an escape, such as \\n)");
      if (c == '\\') {
        Step();
        const char e = Peek();
        // A backslash as the last byte: the next round reports the missing quote.
        if (AtEnd()) continue;
        Step();
        switch (e) {
          case '"': out += u'"'; break;
          case '\\': out += u'\\'; break;
          case '/': out += u'/'; break;
          case 'b': out += u'\b'; break;
          case 'f': out += u'\f'; break;
          case 'n': out += u'\n'; break;
          case 'r': out += u'\r'; break;
          case 't': out += u'\t'; break;
          // Each escape is one UTF-16 unit, added without looking for its partner. Two escapes in
          // a row can thus form a surrogate pair, and a lone surrogate is kept.
          case 'u': out += static_cast<char16_t>(Hex4(here)); break;
          default: Fail(here, "unknown escape in a text");
        }
        continue;
      }
      // One UTF-8 sequence.
      uint32_t cp = 0;
      // The lead byte gives the top bits and the number of bytes to follow, each adding six bits.
      // E2 82 AC gives 2, then 130, then 0x20AC.
      int more = 0;
      if (c < 0x80) cp = c;
      else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, more = 1;
      else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, more = 2;
      else if ((c & 0xF8) == 0xF0) cp = c & 0x07, more = 3;
      else Fail(here, "not UTF-8");
      Step();
      for (int i = 0; i < more; ++i) {
        const unsigned char k = static_cast<unsigned char>(Peek());
        if (AtEnd() || (k & 0xC0) != 0x80) Fail(here, "not UTF-8");
        cp = (cp << 6) | (k & 0x3F);
        Step();
      }
      const bool overlong = (more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000);
      if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail(here, "not UTF-8");
      if (cp >= 0x10000) {
        // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
        // give DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        out += static_cast<char16_t>(cp);
      }
    }
  }

  std::string_view s_;
  Position pos_;
  // The members of the objects being read, one list per depth (see Value).
  std::vector<std::vector<JsonMember>> scratch_;
};

// Does not check its input: a surrogate would come out as invalid UTF-8, so WriteString escapes
// lone ones before it gets here.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void WriteString(std::string& out, std::u16string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      out += static_cast<char>(c);
      continue;
    }
    // The continue statements belong to the for loop; a character without a case falls out of the
    // switch to the tests below.
    switch (c) {
      case u'"': out += "\\\""; continue;
      case u'\\': out += "\\\\"; continue;
      case u'\n': out += "\\n"; continue;
      case u'\r': out += "\\r"; continue;
      case u'\t': out += "\\t"; continue;
    }
    const bool pair = base::IsSurrogatePairAt(s, i);
    // Controls, lone surrogates and the characters that reorder or hide text go as escapes.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || ((c >= 0xD800 && c <= 0xDFFF) && !pair) || c == 0x2028 ||
        c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069)) {
      // A backslash, the u, four digits and the terminator take 7 bytes, and a 16-bit unit never
      // needs a fifth digit.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
      continue;
    }
    if (pair) {
      AppendUtf8(out, base::SurrogatePairAt(s, i));
      ++i;
      continue;
    }
    AppendUtf8(out, c);
  }
  out += '"';
}

bool Plain(const Json& v) { return v.type != Json::kArray && v.type != Json::kObject; }

// The indent is that of the line the value starts on, so the closing bracket lines up with it. No
// line feed follows the value; the caller adds what comes next.
void Write(std::string& out, const Json& v, int indent) {
  switch (v.type) {
    case Json::kNull: out += "null"; return;
    case Json::kBool: out += v.boolean ? "true" : "false"; return;
    case Json::kNumber: out += v.number; return;
    case Json::kString: WriteString(out, v.text); return;
    case Json::kArray: {
      bool plain = true;
      // One nested array or object, even an empty one, puts each item on a line of its own.
      for (const Json& i : v.items) plain = plain && Plain(i);
      if (v.items.empty() || plain) {
        out += '[';
        for (size_t i = 0; i < v.items.size(); ++i) {
          if (i) out += ", ";
          Write(out, v.items[i], indent);
        }
        out += ']';
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < v.items.size(); ++i) {
        out.append(size_t(indent + 2), ' ');
        Write(out, v.items[i], indent + 2);
        // The comma goes only between items, since the parser refuses one before the closing
        // bracket.
        out += i + 1 < v.items.size() ? ",\n" : "\n";
      }
      out.append(size_t(indent), ' ');
      out += ']';
      return;
    }
    case Json::kObject: {
      if (v.members.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < v.members.size(); ++i) {
        out.append(size_t(indent + 2), ' ');
        WriteString(out, v.members[i].key);
        out += ": ";
        Write(out, v.members[i].value, indent + 2);
        out += i + 1 < v.members.size() ? ",\n" : "\n";
      }
      out.append(size_t(indent), ' ');
      out += '}';
      return;
    }
  }
}

}  // namespace

Json Json::Bool(bool b) {
  Json v;
  v.type = kBool;
  v.boolean = b;
  return v;
}
// The text is stored and later written as it is, so the caller must pass a valid JSON number.
Json Json::Number(std::string text) {
  Json v;
  v.type = kNumber;
  v.number = std::move(text);
  return v;
}
Json Json::Int(int64_t n) { return Number(std::to_string(n)); }
Json Json::String(std::u16string s) {
  Json v;
  v.type = kString;
  v.text = std::move(s);
  return v;
}
Json Json::Array() {
  Json v;
  v.type = kArray;
  return v;
}
Json Json::Object() {
  Json v;
  v.type = kObject;
  return v;
}

// Neither sets the type nor looks for the key. The value must already be an object, and a key
// added twice is written twice, which ParseJson refuses.
void Json::Add(std::u16string key, Json value) {
  JsonMember m;
  m.key = std::move(key);
  m.value = std::move(value);
  members.push_back(std::move(m));
}

// A linear search that gives the first match. The pointer goes into members, so a later Add may
// invalidate it.
const Json* Json::Find(std::u16string_view key) const {
  for (const JsonMember& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

bool operator==(const Json& a, const Json& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case Json::kNull: return true;
    case Json::kBool: return a.boolean == b.boolean;
    // Compared as text, so 1 and 1.0 differ.
    case Json::kNumber: return a.number == b.number;
    case Json::kString: return a.text == b.text;
    case Json::kArray: return a.items == b.items;
    case Json::kObject:
      if (a.members.size() != b.members.size()) return false;
      for (size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].key != b.members[i].key || !(a.members[i].value == b.members[i].value)) return false;
      return true;
  }
  return false;
}

bool ParseJson(std::string_view text, Json& out, JsonError& error) {
  try {
    // A failure is thrown before the assignment, so out keeps its old value then; on success error
    // is left untouched.
    out = Parser(text).Document();
    return true;
  } catch (const Failure& f) {
    error.at = f.at;
    error.message = f.message;
    return false;
  }
}

Position PositionInString(std::string_view document, const Json& string_value, size_t index) {
  Position p = string_value.at;
  // A value that does not start at a quote in this document gets its own position back.
  if (p.offset >= document.size() || document[p.offset] != '"') return p;
  // Must count lines and columns just as Parser::Step does, or the places would not match those in
  // the parse errors.
  auto step = [&] {
    const unsigned char c = static_cast<unsigned char>(document[p.offset++]);
    if (c == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++p.column;
    }
  };
  step();
  size_t units = 0;
  // An index past the end of the text stops at the closing quote.
  while (p.offset < document.size() && document[p.offset] != '"' && units < index) {
    const unsigned char c = static_cast<unsigned char>(document[p.offset]);
    if (c == '\\') {
      step();
      if (p.offset < document.size()) {
        const bool u = document[p.offset] == 'u';
        step();
        for (int i = 0; u && i < 4 && p.offset < document.size(); ++i) step();
      }
      ++units;
      continue;
    }
    const int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    for (int i = 0; i < length && p.offset < document.size(); ++i) step();
    // A sequence of four bytes became a surrogate pair and counts as two units. In a text of a,
    // U+1F600 and b, index 1 gives the place of the second character and index 3 that of b.
    units += length == 4 ? 2 : 1;
  }
  return p;
}

std::string WriteJson(const Json& value) {
  std::string out;
  Write(out, value, 0);
  out += '\n';
  return out;
}

}  // namespace runvex::source
