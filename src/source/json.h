// A JSON reader that keeps where every value and key stands (line and column, for messages that
// point at the mistake) and keeps members in their order, and a writer that lays documents out
// for people. Texts are UTF-16, so a text that holds a lone surrogate goes out and comes back
// unchanged (as a \u escape).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runvex::source {

/// A place in the document: line and column count from 1; columns count characters.
struct Position {
  int line = 1;
  int column = 1;
  size_t offset = 0;  ///< byte offset
};

struct JsonMember;

struct Json {
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = kNull;
  bool boolean = false;
  std::string number;   ///< the number as written
  std::u16string text;  ///< a string's value
  std::vector<Json> items;
  std::vector<JsonMember> members;
  Position at;  ///< where the value starts

  // Defined below, where JsonMember is complete: a member vector of an incomplete type may be
  // declared, but not destroyed or copied.
  Json();
  Json(const Json&);
  Json(Json&&) noexcept;
  Json& operator=(const Json&);
  Json& operator=(Json&&) noexcept;
  ~Json();

  static Json Null() { return {}; }
  static Json Bool(bool b);
  static Json Number(std::string text);
  static Json Int(int64_t v);
  static Json String(std::u16string s);
  static Json Array();
  static Json Object();

  /// Appends a member (objects) or an item (arrays).
  void Add(std::u16string key, Json value);
  void Push(Json value);
  /// The member's value, or null when there is none.
  const Json* Find(std::u16string_view key) const;

  bool is_null() const { return type == kNull; }
};

struct JsonMember {
  std::u16string key;
  Position key_at;
  Json value;
};

inline Json::Json() = default;
inline Json::Json(const Json&) = default;
inline Json::Json(Json&&) noexcept = default;
inline Json& Json::operator=(const Json&) = default;
inline Json& Json::operator=(Json&&) noexcept = default;
inline Json::~Json() = default;

inline void Json::Push(Json value) { items.push_back(std::move(value)); }

/// Same type and content, members in the same order; positions do not count.
bool operator==(const Json& a, const Json& b);

struct JsonError {
  Position at;
  std::string message;
};

/// Parses a whole document (UTF-8, an optional byte-order mark). Nesting deeper than 1000 is
/// refused, as is a key given twice in one object.
bool ParseJson(std::string_view text, Json& out, JsonError& error);

/// The position of the UTF-16 unit `index` of a string value's text within the document.
Position PositionInString(std::string_view document, const Json& string_value, size_t index);

/// The document laid out with two blanks per level, arrays of plain values on one line, and a
/// line feed at the end.
std::string WriteJson(const Json& value);

}  // namespace runvex::source
