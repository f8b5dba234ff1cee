// The database behind the Wine tests' "ADODB.Connection" server: two small tables in memory and
// the few statements the tests' scripts run on them. No COM here: the server turns values into
// VARIANTs and results into recordsets.
//
//   people(id, name, city)   1 Ana Lisboa / 2 Zoë 東京 / 3 Bob NULL, as the Linux tests' SQLite
//                            file holds it
//   kinds(whole, real, money, flag, day, nothing, word)
//                            one row of every type a provider hands ADO: a 32-bit integer, a
//                            double, a currency, a boolean, a date, NULL and a text
//
// Statements (keywords in any case, names compared without regard to case as providers do):
//   SELECT * | name, ... FROM table [WHERE name = literal] [ORDER BY name [DESC]]
//   INSERT INTO table VALUES (literal, ...)
//   UPDATE table SET name = literal [WHERE name = literal]
//   DELETE FROM table [WHERE name = literal]
// Literals: whole and decimal numbers, 'text' with '' for a quote, NULL. Anything else is an
// error, as a provider's syntax error is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ado_test {

struct Value {
  enum class Type { kNull, kInteger, kReal, kCurrency, kBool, kDate, kText };
  Type type = Type::kNull;
  int64_t integer = 0;  // kInteger; kCurrency in ten-thousandths; kBool 0 or 1
  double real = 0;      // kReal; kDate as an OLE date (days since 1899-12-30)
  std::wstring text;    // kText
};

struct Result {
  bool ok = false;
  std::wstring error;  // when not ok
  bool has_rows = false;  // a SELECT: names and rows; else a statement without rows
  std::vector<std::wstring> names;
  std::vector<std::vector<Value>> rows;
  int32_t affected = 0;  // rows changed by INSERT, UPDATE and DELETE
};

class Database {
 public:
  Database();
  Result Execute(std::wstring_view sql);

 private:
  struct Table {
    std::wstring name;
    std::vector<std::wstring> columns;
    std::vector<std::vector<Value>> rows;
  };
  Table* Find(std::wstring_view name);
  std::vector<Table> tables_;
};

/// Names compared as providers compare them: without regard to case (ASCII letters).
bool SameName(std::wstring_view a, std::wstring_view b);

}  // namespace ado_test
