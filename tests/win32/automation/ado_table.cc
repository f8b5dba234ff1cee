#include "ado_table.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <optional>

namespace ado_test {

bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = wchar_t(x - 32);
    if (y >= L'a' && y <= L'z') y = wchar_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

namespace {

Value Integer(int64_t v) {
  Value x;
  x.type = Value::Type::kInteger;
  x.integer = v;
  return x;
}

Value Text(std::wstring v) {
  Value x;
  x.type = Value::Type::kText;
  x.text = std::move(v);
  return x;
}

Value Null() { return Value{}; }

struct Token {
  enum class Kind { kEnd, kWord, kNumber, kText, kNull, kSymbol };
  Kind kind = Kind::kEnd;
  std::wstring text;
};

// Splits a statement into words, numbers, quoted texts and one-character symbols; false on a
// text without its closing quote or a character no statement holds.
bool Tokenize(std::wstring_view s, std::vector<Token>* out) {
  size_t i = 0;
  while (i < s.size()) {
    wchar_t c = s[i];
    if (std::iswspace(c)) {
      ++i;
    } else if (std::iswalpha(c) || c == L'_') {
      size_t b = i;
      while (i < s.size() && (std::iswalnum(s[i]) || s[i] == L'_')) ++i;
      Token t{Token::Kind::kWord, std::wstring(s.substr(b, i - b))};
      if (SameName(t.text, L"NULL")) t.kind = Token::Kind::kNull;
      out->push_back(t);
    } else if (std::iswdigit(c) || (c == L'-' && i + 1 < s.size() && std::iswdigit(s[i + 1]))) {
      size_t b = i++;
      while (i < s.size() && (std::iswdigit(s[i]) || s[i] == L'.')) ++i;
      out->push_back({Token::Kind::kNumber, std::wstring(s.substr(b, i - b))});
    } else if (c == L'\'') {
      std::wstring text;
      ++i;
      for (;;) {
        if (i >= s.size()) return false;
        if (s[i] == L'\'') {
          if (i + 1 < s.size() && s[i + 1] == L'\'') {
            text += L'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += s[i++];
      }
      out->push_back({Token::Kind::kText, text});
    } else if (c == L'*' || c == L',' || c == L'(' || c == L')' || c == L'=' || c == L';') {
      out->push_back({Token::Kind::kSymbol, std::wstring(1, c)});
      ++i;
    } else {
      return false;
    }
  }
  // A statement may end with one ';'.
  if (!out->empty() && out->back().kind == Token::Kind::kSymbol && out->back().text == L";") out->pop_back();
  out->push_back({});
  return true;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  bool Keyword(const wchar_t* word) {
    if (t_[i_].kind == Token::Kind::kWord && SameName(t_[i_].text, word)) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Symbol(wchar_t c) {
    if (t_[i_].kind == Token::Kind::kSymbol && t_[i_].text[0] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  std::optional<std::wstring> Name() {
    if (t_[i_].kind != Token::Kind::kWord) return std::nullopt;
    return t_[i_++].text;
  }
  std::optional<Value> Literal() {
    const Token& t = t_[i_];
    if (t.kind == Token::Kind::kNull) {
      ++i_;
      return Null();
    }
    if (t.kind == Token::Kind::kText) {
      ++i_;
      return Text(t.text);
    }
    if (t.kind != Token::Kind::kNumber) return std::nullopt;
    ++i_;
    if (t.text.find(L'.') == std::wstring::npos) return Integer(std::wcstoll(t.text.c_str(), nullptr, 10));
    Value v;
    v.type = Value::Type::kReal;
    v.real = std::wcstod(t.text.c_str(), nullptr);
    return v;
  }
  bool AtEnd() const { return t_[i_].kind == Token::Kind::kEnd; }

 private:
  std::vector<Token> t_;
  size_t i_ = 0;
};

double Number(const Value& v) {
  if (v.type == Value::Type::kReal || v.type == Value::Type::kDate) return v.real;
  if (v.type == Value::Type::kCurrency) return double(v.integer) / 10000;
  return double(v.integer);
}

bool Equal(const Value& a, const Value& b) {
  if (a.type == Value::Type::kNull || b.type == Value::Type::kNull) return false;  // as SQL's =
  if (a.type == Value::Type::kText || b.type == Value::Type::kText)
    return a.type == b.type && a.text == b.text;
  return Number(a) == Number(b);
}

bool Less(const Value& a, const Value& b) {
  // NULL first, then numbers, then texts.
  auto rank = [](const Value& v) { return v.type == Value::Type::kNull ? 0 : v.type == Value::Type::kText ? 2 : 1; };
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  if (a.type == Value::Type::kText) return a.text < b.text;
  if (a.type == Value::Type::kNull) return false;
  return Number(a) < Number(b);
}

Result Error(const wchar_t* text) {
  Result r;
  r.error = text;
  return r;
}

}  // namespace

Database::Database() {
  Table people{L"people", {L"id", L"name", L"city"}, {}};
  people.rows.push_back({Integer(1), Text(L"Ana"), Text(L"Lisboa")});
  people.rows.push_back({Integer(2), Text(L"Zo\u00EB"), Text(L"\u6771\u4EAC")});
  people.rows.push_back({Integer(3), Text(L"Bob"), Null()});
  tables_.push_back(std::move(people));

  Table kinds{L"kinds", {L"whole", L"real", L"money", L"flag", L"day", L"nothing", L"word"}, {}};
  Value real, money, flag, day;
  real.type = Value::Type::kReal;
  real.real = -2.5;
  money.type = Value::Type::kCurrency;
  money.integer = 125000;  // 12.50
  flag.type = Value::Type::kBool;
  flag.integer = 1;
  day.type = Value::Type::kDate;
  day.real = 45351.5;  // 2024-02-29 12:00:00
  kinds.rows.push_back({Integer(42), real, money, flag, day, Null(), Text(L"x y")});
  tables_.push_back(std::move(kinds));
}

Database::Table* Database::Find(std::wstring_view name) {
  for (Table& t : tables_)
    if (SameName(t.name, name)) return &t;
  return nullptr;
}

Result Database::Execute(std::wstring_view sql) {
  std::vector<Token> tokens;
  if (!Tokenize(sql, &tokens)) return Error(L"Syntax error in the statement.");
  Parser p(std::move(tokens));

  // [WHERE name = literal]: the column and value, or column -1 for every row.
  auto where = [&](Table& table, int* column, Value* value) -> bool {
    *column = -1;
    if (!p.Keyword(L"WHERE")) return true;
    std::optional<std::wstring> name = p.Name();
    if (!name || !p.Symbol(L'=')) return false;
    std::optional<Value> v = p.Literal();
    if (!v) return false;
    for (size_t c = 0; c < table.columns.size(); ++c)
      if (SameName(table.columns[c], *name)) *column = int(c);
    *value = *v;
    return *column >= 0;
  };
  auto matches = [](const std::vector<Value>& row, int column, const Value& value) {
    return column < 0 || Equal(row[size_t(column)], value);
  };

  if (p.Keyword(L"SELECT")) {
    std::vector<std::wstring> names;
    bool all = false;
    if (p.Symbol(L'*')) {
      all = true;
    } else {
      do {
        std::optional<std::wstring> name = p.Name();
        if (!name) return Error(L"Syntax error in the column list.");
        names.push_back(*name);
      } while (p.Symbol(L','));
    }
    if (!p.Keyword(L"FROM")) return Error(L"Syntax error: FROM expected.");
    std::optional<std::wstring> table_name = p.Name();
    Table* table = table_name ? Find(*table_name) : nullptr;
    if (!table) return Error(L"Invalid object name.");
    std::vector<size_t> picked;
    if (all) {
      for (size_t c = 0; c < table->columns.size(); ++c) picked.push_back(c);
    } else {
      for (const std::wstring& n : names) {
        size_t c = 0;
        while (c < table->columns.size() && !SameName(table->columns[c], n)) ++c;
        if (c == table->columns.size()) return Error(L"Invalid column name.");
        picked.push_back(c);
      }
    }
    int column;
    Value value;
    if (!where(*table, &column, &value)) return Error(L"Syntax error in the WHERE clause.");
    std::vector<std::vector<Value>> rows;
    for (const auto& row : table->rows)
      if (matches(row, column, value)) rows.push_back(row);
    if (p.Keyword(L"ORDER")) {
      std::optional<std::wstring> by = p.Keyword(L"BY") ? p.Name() : std::nullopt;
      if (!by) return Error(L"Syntax error in the ORDER BY clause.");
      size_t c = 0;
      while (c < table->columns.size() && !SameName(table->columns[c], *by)) ++c;
      if (c == table->columns.size()) return Error(L"Invalid column name.");
      const bool descending = p.Keyword(L"DESC");
      if (!descending) p.Keyword(L"ASC");
      std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return descending ? Less(b[c], a[c]) : Less(a[c], b[c]);
      });
    }
    if (!p.AtEnd()) return Error(L"Syntax error at the end of the statement.");
    Result r;
    r.ok = true;
    r.has_rows = true;
    for (size_t c : picked) r.names.push_back(table->columns[c]);
    for (const auto& row : rows) {
      std::vector<Value> out;
      for (size_t c : picked) out.push_back(row[c]);
      r.rows.push_back(std::move(out));
    }
    return r;
  }

  if (p.Keyword(L"INSERT")) {
    if (!p.Keyword(L"INTO")) return Error(L"Syntax error: INTO expected.");
    std::optional<std::wstring> table_name = p.Name();
    Table* table = table_name ? Find(*table_name) : nullptr;
    if (!table) return Error(L"Invalid object name.");
    if (!p.Keyword(L"VALUES") || !p.Symbol(L'(')) return Error(L"Syntax error: VALUES expected.");
    std::vector<Value> row;
    do {
      std::optional<Value> v = p.Literal();
      if (!v) return Error(L"Syntax error in the values.");
      row.push_back(*v);
    } while (p.Symbol(L','));
    if (!p.Symbol(L')') || !p.AtEnd()) return Error(L"Syntax error after the values.");
    if (row.size() != table->columns.size()) return Error(L"The number of values differs from the columns.");
    table->rows.push_back(std::move(row));
    Result r;
    r.ok = true;
    r.affected = 1;
    return r;
  }

  if (p.Keyword(L"UPDATE")) {
    std::optional<std::wstring> table_name = p.Name();
    Table* table = table_name ? Find(*table_name) : nullptr;
    if (!table) return Error(L"Invalid object name.");
    std::optional<std::wstring> name = p.Keyword(L"SET") ? p.Name() : std::nullopt;
    if (!name || !p.Symbol(L'=')) return Error(L"Syntax error in the SET clause.");
    std::optional<Value> v = p.Literal();
    size_t set = 0;
    while (set < table->columns.size() && !SameName(table->columns[set], *name)) ++set;
    if (!v || set == table->columns.size()) return Error(L"Invalid column name.");
    int column;
    Value value;
    if (!where(*table, &column, &value) || !p.AtEnd()) return Error(L"Syntax error in the WHERE clause.");
    Result r;
    r.ok = true;
    for (auto& row : table->rows)
      if (matches(row, column, value)) {
        row[set] = *v;
        ++r.affected;
      }
    return r;
  }

  if (p.Keyword(L"DELETE")) {
    if (!p.Keyword(L"FROM")) return Error(L"Syntax error: FROM expected.");
    std::optional<std::wstring> table_name = p.Name();
    Table* table = table_name ? Find(*table_name) : nullptr;
    if (!table) return Error(L"Invalid object name.");
    int column;
    Value value;
    if (!where(*table, &column, &value) || !p.AtEnd()) return Error(L"Syntax error in the WHERE clause.");
    Result r;
    r.ok = true;
    auto end = std::remove_if(table->rows.begin(), table->rows.end(),
                              [&](const auto& row) { return matches(row, column, value); });
    r.affected = int32_t(table->rows.end() - end);
    table->rows.erase(end, table->rows.end());
    return r;
  }

  return Error(L"Syntax error: unknown statement.");
}

}  // namespace ado_test
