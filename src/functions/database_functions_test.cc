// Database functions on the sim desktop: SQLite files made and read through the functions, the
// library loader with a desktop that cannot load it, the connection string builder, and the
// ADO-style recordsets with a driver stand-in.
#include "functions/database_functions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_message.h"
#include "expr/values.h"
#include "functions/functions_test_util.h"
#include "platform/posix/posix_test_util.h"
#include "platform/posix/services.h"
#include "platform/sim/sim_desktop.h"
#include "run/run_state.h"

namespace runvex::functions {
namespace {

using namespace testing;
using database::DBConn;
using database::DBRecordset;

// The sim desktop with the loader's calls counted; it can refuse to load libraries, and it hands
// out a counting stand-in for sqlite3_close that forwards to the real one.
class LoaderDesktop : public platform::sim::SimDesktop {
 public:
  bool refuse_loads = false;
  std::vector<std::string> loads_tried;
  static inline int closes = 0;

  void* LoadLibrary(const std::u16string& path) override {
    loads_tried.push_back(U8(path));
    return refuse_loads ? nullptr : SimDesktop::LoadLibrary(path);
  }
  void* LibrarySymbol(void* library, const char* name) override {
    void* symbol = SimDesktop::LibrarySymbol(library, name);
    if (symbol && std::string(name) == "sqlite3_close") {
      real_close_ = reinterpret_cast<int (*)(void*)>(symbol);
      return reinterpret_cast<void*>(&CountingClose);
    }
    return symbol;
  }

 private:
  static inline int (*real_close_)(void*) = nullptr;
  static int CountingClose(void* db) {
    ++closes;
    return real_close_(db);
  }
};

class DatabaseFunctionsTest : public LibraryTest {
 protected:
  DatabaseFunctionsTest() {
    // Every test loads the library through its own desktop, into a fresh library.
    OpenLayer(&desktop_, [](std::u16string_view text) {
      platform::Current().MessageBox(std::u16string(text), u"runvex", platform::kMbOk);
    });
    run_state().progress = &lines_;
    desktop_.KeepTrace(true);
    LoaderDesktop::closes = 0;
  }
  std::string Path(const std::string& name) const { return dir_ / name; }

  ItemRef Open(const std::string& name) {
    return Call(u"Database_ConnectSQLite", {Text(base::Utf8ToUtf16(Path(name)))});
  }
  static ItemRef Exec(const ItemRef& conn, std::u16string sql) {
    return Call(u"Database_Execute", {conn, Text(std::move(sql))});
  }
  static double Eof(const ItemRef& rs) { return NumberOf(Call(u"Database_RecordSetEOF", {rs})); }
  static void Next(const ItemRef& rs) { Call(u"Database_RecordSetMoveNext", {rs}); }
  static std::string Field(const ItemRef& rs, ItemRef which) {
    return Describe(Call(u"Database_GetField", {rs, std::move(which)}));
  }
  static double NumberOf(const ItemRef& r) { return r ? r->NumberValue() : -1; }

  // Every value of a recordset, walked to its end: one line per row, fields joined by '|'.
  static std::string Walk(const ItemRef& rs) {
    std::string out;
    int fields = int(NumberOf(Call(u"Database_RecordSetGetFieldCount", {rs})));
    for (int guard = 0; Eof(rs) == 0 && guard < 1000000; ++guard) {
      for (int i = 0; i < fields; ++i) {
        if (i) out += "|";
        ItemRef v = Call(u"Database_GetField", {rs, Num(i)});
        out += v ? U8(v->TextValue()) : "<nothing>";
      }
      out += "\n";
      Next(rs);
    }
    return out;
  }

  std::vector<std::string> MessageBoxes() {
    std::vector<std::string> out;
    for (const nlohmann::json& r : desktop_.trace())
      if (r["op"] == "message_box") out.push_back(r["text"].get<std::string>());
    return out;
  }

  LoaderDesktop desktop_;
  // The SQLite library by the name the Linux system gives it.
  platform::posix::SystemDatabases databases_;
  platform::ScopedServices services_{platform::Services{nullptr, nullptr, &databases_}};
  RecordingLines lines_;
  platform::posix::testing::TempDir dir_;
};

TEST(SqlServerConnectionString, BuiltFromItsParts) {
  struct Case {
    const char16_t *server, *database, *user, *password;
    const char16_t* expected;
  } cases[] = {
      {u"srv", u"db", u"sa", u"secret", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD=secret"},
      {u"srv", u"", u"sa", u"secret", u"Provider=SQLOLEDB;Server=srv;UID=sa;PWD=secret"},
      {u"srv", u"db", u"sa", u"", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD="},
      {u"srv", u"db", u"", u"ignored",
       u"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False;Database=db"},
      {u"srv", u"", u"", u"", u"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False"},
      // Values that would end an attribute or open a braced one are braced, '}' doubled.
      {u"srv", u"db", u"sa", u"x;Server=evil", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD={x;Server=evil}"},
      {u"srv", u"db", u"sa", u"a}b", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD={a}}b}"},
      {u"srv", u"db", u"sa", u"{pw", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD={{pw}"},
      {u"a;b", u"c}", u"u;", u"p", u"Provider=SQLOLEDB;Server={a;b};Database={c}}};UID={u;};PWD=p"},
      {u"srv", u"x;UID=root", u"", u"", u"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False;Database={x;UID=root}"},
      // A leading quote would swallow the attributes after it; blanks at the ends would be lost.
      {u"srv", u"'db", u"sa", u"p", u"Provider=SQLOLEDB;Server=srv;Database={'db};UID=sa;PWD=p"},
      {u"srv", u"db", u"sa", u"\"p", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD={\"p}"},
      {u"srv", u"db", u"sa", u" p ", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD={ p }"},
      {u"srv", u"db", u"sa", u"\np\r", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD={\np\r}"},
      // '=', inner blanks and inner quotes change nothing in a value.
      {u"srv", u"db", u"sa", u"a=b c'd", u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD=a=b c'd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U8(database::BuildSqlServerConnectionString(c.server, c.database, c.user, c.password)),
              U8(c.expected))
        << U8(c.password);
  }
}

TEST_F(DatabaseFunctionsTest, ConnectsToAFileItCreates) {
  ItemRef conn = Open("new.db");
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->kind(), expr::kKindHandle);
  EXPECT_TRUE(std::filesystem::exists(Path("new.db")));
  EXPECT_EQ(lines_.statuses, (std::vector<std::string>{"Connecting to the database...", "Connection is successful"}));
  EXPECT_EQ(U8(run_state().step_status_text), "Connection is successful");
  EXPECT_EQ(desktop_.loads_tried, (std::vector<std::string>{"libsqlite3.so.0"}));

  // The library stays loaded: a second connection loads nothing.
  ItemRef second = Open("new.db");
  EXPECT_TRUE(second);
  EXPECT_EQ(desktop_.loads_tried.size(), 1u);
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(DatabaseFunctionsTest, ConnectionsThatFail) {
  // A folder that does not exist: the handle opening gave is still closed.
  EXPECT_EQ(Open("missing/dir/x.db"), nullptr);
  EXPECT_EQ(lines_.statuses, (std::vector<std::string>{"Connecting to the database...", "Connection failed!"}));
  EXPECT_EQ(LoaderDesktop::closes, 1);

  // Empty texts and missing arguments are no attempt at all.
  lines_.statuses.clear();
  EXPECT_EQ(Call(u"Database_ConnectSQLite", {Text(u"")}), nullptr);
  EXPECT_EQ(Call(u"Database_ConnectSQLite"), nullptr);
  EXPECT_EQ(Call(u"Database_Connect", {Text(u"")}), nullptr);
  EXPECT_EQ(Call(u"Database_Connect"), nullptr);
  EXPECT_EQ(Call(u"Database_ConnectSQL", {Text(u""), Text(u"db"), Text(u"sa"), Text(u"pw")}), nullptr);
  EXPECT_EQ(Call(u"Database_ConnectSQL", {Text(u"srv"), Text(u"db"), Text(u"sa")}), nullptr);
  EXPECT_TRUE(lines_.statuses.empty());
}

TEST_F(DatabaseFunctionsTest, AdoStyleConnectionThatFailsShowsNoSecret) {
  // No data source of this name exists, so the driver connection fails.
  EXPECT_EQ(Call(u"Database_Connect", {Text(u"DSN=runvex-no-such-dsn;PWD=hunter2")}), nullptr);
  EXPECT_EQ(Call(u"Database_ConnectSQL", {Text(u"127.0.0.1,1"), Text(u"db"), Text(u"sa"), Text(u"hunter2")}), nullptr);
  EXPECT_EQ(lines_.statuses, (std::vector<std::string>{"Connecting to the database...", "Connection failed!",
                                                        "Connecting to the database...", "Connection failed!"}));
  for (const nlohmann::json& r : desktop_.trace()) EXPECT_EQ(r.dump().find("hunter2"), std::string::npos) << r.dump();
}

TEST_F(DatabaseFunctionsTest, MissingLibraryIsAnnouncedOnEveryAttempt) {
  desktop_.refuse_loads = true;
  EXPECT_EQ(Open("a.db"), nullptr);
  EXPECT_EQ(Open("a.db"), nullptr);
  const std::string message = "Can not load the library \"libsqlite3.so.0\"!";
  EXPECT_EQ(MessageBoxes(), (std::vector<std::string>{message, message}));
  EXPECT_EQ(lines_.statuses.back(), "Connection failed!");
  EXPECT_EQ(desktop_.loads_tried, (std::vector<std::string>{"libsqlite3.so.0", "libsqlite3.so.0"}));
  EXPECT_FALSE(std::filesystem::exists(Path("a.db")));

  // Once it loads, it stays: refusing again afterwards changes nothing.
  desktop_.refuse_loads = false;
  EXPECT_TRUE(Open("a.db"));
  desktop_.refuse_loads = true;
  EXPECT_TRUE(Open("a.db"));
  EXPECT_EQ(MessageBoxes().size(), 2u);
  EXPECT_EQ(desktop_.loads_tried.size(), 3u);
}

TEST_F(DatabaseFunctionsTest, ExecuteGivesRowsOnlyWhenThereAreRows) {
  ItemRef conn = Open("t.db");
  ASSERT_TRUE(conn);
  EXPECT_EQ(Exec(conn, u"CREATE TABLE t(id INTEGER, name TEXT, note TEXT)"), nullptr);
  EXPECT_EQ(Exec(conn, u"INSERT INTO t VALUES (1, 'one', NULL), (2, 'two', 'x')"), nullptr);
  EXPECT_EQ(Exec(conn, u"SELECT * FROM t WHERE id > 5"), nullptr);
  EXPECT_EQ(Exec(conn, u"SELECT * FROM no_such_table"), nullptr);
  EXPECT_EQ(Exec(conn, u"this is not SQL"), nullptr);
  EXPECT_EQ(Exec(conn, u""), nullptr);
  EXPECT_EQ(Call(u"Database_Execute", {conn}), nullptr);
  EXPECT_EQ(Call(u"Database_Execute", {Num(1), Text(u"SELECT 1")}), nullptr);

  ItemRef rs = Exec(conn, u"SELECT id, name, note FROM t ORDER BY id");
  ASSERT_TRUE(rs);
  EXPECT_NE(rs.get(), conn.get());
  EXPECT_EQ(NumberOf(Call(u"Database_RecordSetGetFieldCount", {rs})), 3);
  EXPECT_EQ(Eof(rs), 0);
  EXPECT_EQ(Field(rs, Num(0)), "text \"1\"");
  EXPECT_EQ(Field(rs, Text(u"name")), "text \"one\"");
  EXPECT_EQ(Field(rs, Num(2)), "text \"\"");  // NULL
  Next(rs);
  EXPECT_EQ(Eof(rs), 0);
  EXPECT_EQ(Field(rs, Num(1)), "text \"two\"");
  EXPECT_EQ(Field(rs, Text(u"note")), "text \"x\"");
  Next(rs);
  EXPECT_EQ(Eof(rs), 1);
  EXPECT_EQ(Field(rs, Num(0)), "text \"\"");
  Next(rs);  // stays past the end
  EXPECT_EQ(Eof(rs), 1);
  EXPECT_EQ(NumberOf(Call(u"Database_RecordSetGetFieldCount", {rs})), 3);
  // A connection is no recordset and a recordset no connection.
  EXPECT_EQ(Eof(conn), 1);
  EXPECT_EQ(Call(u"Database_Execute", {rs, Text(u"SELECT 1")}), nullptr);
}

TEST_F(DatabaseFunctionsTest, FieldsByPositionAndByName) {
  ItemRef conn = Open("f.db");
  ItemRef rs = Exec(conn, u"SELECT 'a' AS \"0\", 'b' AS Name, 'c' AS name, 'd' AS dup, 'e' AS dup");
  ASSERT_TRUE(rs);
  struct Case {
    ItemRef which;
    const char* expected;
  } cases[] = {
      {Num(0), "text \"a\""},
      {Num(1.9), "text \"b\""},            // truncated
      {Text(u"0"), "text \"a\""},          // a text names a column, here the one named 0
      {Text(u"1"), "text \"\""},           // no column is named 1
      {Text(u"Name"), "text \"b\""},
      {Text(u"name"), "text \"c\""},       // names are case-sensitive
      {Text(u"NAME"), "text \"\""},
      {Text(u"dup"), "text \"e\""},        // a repeated name means its last position
      {Num(5), "text \"\""},
      {Num(-1), "text \"\""},
      {Num(1e12), "text \"\""},
      {Text(u""), "<nothing>"},
      {nullptr, "<nothing>"},              // nothing is no number, so an empty name
      {Bool(true), "text \"\""},           // "True" names no column
  };
  for (const Case& c : cases) EXPECT_EQ(Field(rs, c.which), c.expected) << Describe(c.which);
  EXPECT_EQ(Describe(Call(u"Database_GetField", {rs})), "<nothing>");
  EXPECT_EQ(Describe(Call(u"Database_GetField", {conn, Num(0)})), "<nothing>");
  EXPECT_EQ(Describe(Call(u"Database_GetField", {Num(3), Num(0)})), "<nothing>");
}

TEST_F(DatabaseFunctionsTest, ArgumentsThatAreNoRecordset) {
  for (const ItemRef& v : {Num(1), Text(u"rs"), ItemRef()}) {
    EXPECT_EQ(Describe(Call(u"Database_RecordSetEOF", {v})), "num 1");
    EXPECT_EQ(Call(u"Database_RecordSetGetFieldCount", {v}), nullptr);
    EXPECT_EQ(Call(u"Database_RecordSetMoveNext", {v}), nullptr);
  }
  EXPECT_EQ(Describe(Call(u"Database_RecordSetEOF")), "num 1");
  EXPECT_EQ(Call(u"Database_RecordSetGetFieldCount"), nullptr);
  // A handle of another family's object is refused.
  struct Other : CustomObject {};
  ItemRef other = MakeRef<expr::ExprItem_Handle>(new Other, [](_CustomObjectBase* o) { delete o; });
  EXPECT_EQ(Describe(Call(u"Database_RecordSetEOF", {other})), "num 1");
  EXPECT_EQ(Call(u"Database_Execute", {other, Text(u"SELECT 1")}), nullptr);
}

TEST_F(DatabaseFunctionsTest, RowCollectorKeepsRowsOfTheFirstShape) {
  ItemRef conn = Open("c.db");
  // Three statements in one text: rows with another column count than the first are ignored.
  ItemRef rs = Exec(conn, u"SELECT 1 AS x; SELECT 2, 3; SELECT 4 AS y");
  ASSERT_TRUE(rs);
  EXPECT_EQ(Walk(rs), "1\n4\n");
  EXPECT_EQ(Field(Exec(conn, u"SELECT 1 AS x; SELECT 2, 3; SELECT 4 AS y"), Text(u"y")), "text \"\"");

  // Called directly: a row of no columns, and SQL NULL names and values.
  DBRecordset direct(database::kSqlite);
  char a[] = "a", b[] = "b", v1[] = "1";
  char* names[] = {a, b};
  char* row1[] = {v1, nullptr};
  EXPECT_EQ(DBRecordset::CollectRow(&direct, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(direct.columns_.empty());
  EXPECT_EQ(DBRecordset::CollectRow(&direct, 2, row1, names), 0);
  EXPECT_EQ(DBRecordset::CollectRow(&direct, 1, row1, names), 0);
  EXPECT_EQ(DBRecordset::CollectRow(&direct, 2, row1, names), 0);
  ASSERT_EQ(direct.columns_.size(), 2u);
  EXPECT_EQ(direct.columns_[0], (std::vector<std::u16string>{u"1", u"1"}));
  EXPECT_EQ(direct.columns_[1], (std::vector<std::u16string>{u"", u""}));
  EXPECT_EQ(direct.names_.at(u"b"), 1);
}

TEST_F(DatabaseFunctionsTest, TextsCrossTheLibraryInUtf8) {
  const std::u16string file = base::Utf8ToUtf16(Path("Daten-äöü-€.db"));
  ItemRef conn = Call(u"Database_ConnectSQLite", {Text(file)});
  ASSERT_TRUE(conn);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(Path("Daten-äöü-€.db"))));
  EXPECT_EQ(Exec(conn, u"CREATE TABLE größe(straße TEXT)"), nullptr);
  EXPECT_EQ(Exec(conn, u"INSERT INTO größe VALUES ('Ünïcødé €'), ('日本語 😀')"), nullptr);
  ItemRef rs = Exec(conn, u"SELECT straße, length(straße) AS n FROM größe");
  ASSERT_TRUE(rs);
  EXPECT_EQ(Field(rs, Text(u"straße")), "text \"Ünïcødé €\"");
  EXPECT_EQ(Field(rs, Text(u"n")), "text \"9\"");  // SQLite counted characters, not bytes
  Next(rs);
  EXPECT_EQ(Field(rs, Num(0)), "text \"日本語 😀\"");
}

TEST_F(DatabaseFunctionsTest, TextsEndAtTheirFirstNul) {
  ItemRef conn = Call(u"Database_ConnectSQLite", {Text(base::Utf8ToUtf16(Path("n.db")) + u'\0' + u"-other")});
  ASSERT_TRUE(conn);
  EXPECT_TRUE(std::filesystem::exists(Path("n.db")));
  Exec(conn, u"CREATE TABLE t(v)");
  std::u16string sql = u"SELECT 'kept' AS v";
  sql += u'\0';
  sql += u"; DROP TABLE t";
  EXPECT_EQ(Walk(Exec(conn, sql)), "kept\n");
  EXPECT_TRUE(Exec(conn, u"SELECT count(*) FROM t"));
}

TEST_F(DatabaseFunctionsTest, RowsOutliveTheirConnection) {
  ItemRef conn = Open("l.db");
  ASSERT_TRUE(conn);
  ItemRef rs = Exec(conn, u"SELECT 'x' AS a UNION ALL SELECT 'y'");
  ASSERT_TRUE(rs);
  // A copy of the handle shares the connection: it closes with the last holder.
  ItemRef copy = conn->Clone();
  conn = nullptr;
  EXPECT_EQ(LoaderDesktop::closes, 0);
  copy = nullptr;
  EXPECT_EQ(LoaderDesktop::closes, 1);
  // With the library forgotten too (another session's, which never loaded it), the rows are
  // still in memory.
  Library other(&desktop_);
  base::Installation<&Library::SetCurrent> installed(&other);
  EXPECT_EQ(Walk(rs), "x\ny\n");
}

TEST_F(DatabaseFunctionsTest, LargeResultsAndStatements) {
  ItemRef conn = Open("big.db");
  ItemRef rs = Exec(conn, u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                          u"SELECT i, 'row ' || i AS t FROM n");
  ASSERT_TRUE(rs);
  int rows = 0;
  std::string last;
  for (; Eof(rs) == 0 && rows < 100000; ++rows) {
    last = Field(rs, Text(u"t"));
    Next(rs);
  }
  EXPECT_EQ(rows, 50000);
  EXPECT_EQ(last, "text \"row 50000\"");

  // A statement of four million characters runs unchanged.
  std::u16string text(4'000'000, u'z');
  ItemRef big = Exec(conn, u"SELECT length('" + text + u"')");
  EXPECT_EQ(Field(big, Num(0)), "text \"4000000\"");
}

// --- ADO-style recordsets, with a driver stand-in ---

struct FakeRows {
  std::vector<std::vector<std::optional<std::u16string>>> rows;
  std::vector<std::u16string> names;
  int index_reads = 0;
};

class FakeRecordset : public platform::Recordset {
 public:
  explicit FakeRecordset(std::shared_ptr<FakeRows> rows) : rows_(std::move(rows)) {}
  bool Eof() override { return at_ >= rows_->rows.size(); }
  int FieldCount() override { return Eof() ? 0 : int(rows_->names.size()); }
  void MoveNext() override { ++at_; }
  std::optional<std::u16string> FieldByIndex(int index) override {
    ++rows_->index_reads;
    if (Eof() || index < 0 || size_t(index) >= rows_->names.size()) return std::nullopt;
    return rows_->rows[at_][size_t(index)];
  }
  std::optional<std::u16string> FieldByName(const std::u16string& name) override {
    for (size_t i = 0; i < rows_->names.size(); ++i)
      if (rows_->names[i] == name) return FieldByIndex(int(i));
    return std::nullopt;
  }

 private:
  std::shared_ptr<FakeRows> rows_;
  size_t at_ = 0;
};

class FakeConnection : public platform::DatabaseConnection {
 public:
  std::shared_ptr<FakeRows> rows;
  std::vector<std::u16string> executed;
  std::unique_ptr<platform::Recordset> Execute(const std::u16string& sql) override {
    executed.push_back(sql);
    if (sql == u"fails") return nullptr;
    return std::make_unique<FakeRecordset>(rows);
  }
};

ItemRef ConnectionHandle(std::shared_ptr<platform::DatabaseConnection> driver) {
  auto* conn = new DBConn(database::kAdo);
  conn->ado_ = std::move(driver);
  return MakeRef<expr::ExprItem_Handle>(conn, [](_CustomObjectBase* o) { delete dynamic_cast<DBConn*>(o); });
}

TEST_F(DatabaseFunctionsTest, AdoStyleRecordsetsReadThroughTheDriver) {
  auto driver = std::make_shared<FakeConnection>();
  driver->rows = std::make_shared<FakeRows>();
  driver->rows->names = {u"id", u"name"};
  driver->rows->rows = {{u"7", u"seven"}, {u"8", std::nullopt}};
  ItemRef conn = ConnectionHandle(driver);

  EXPECT_EQ(Exec(conn, u"fails"), nullptr);
  ItemRef rs = Exec(conn, u"SELECT id, name FROM t");
  ASSERT_TRUE(rs);
  EXPECT_EQ(driver->executed, (std::vector<std::u16string>{u"fails", u"SELECT id, name FROM t"}));

  // The driver connection stays while its rows are read, whatever became of the handle.
  conn = nullptr;
  std::weak_ptr<FakeConnection> alive = driver;
  driver.reset();
  EXPECT_FALSE(alive.expired());

  EXPECT_EQ(NumberOf(Call(u"Database_RecordSetGetFieldCount", {rs})), 2);
  EXPECT_EQ(Field(rs, Num(0)), "text \"7\"");
  EXPECT_EQ(Field(rs, Text(u"name")), "text \"seven\"");
  EXPECT_EQ(Field(rs, Text(u"nope")), "text \"\"");
  const int reads = alive.lock()->rows->index_reads;
  EXPECT_EQ(Field(rs, Num(2)), "text \"\"");
  EXPECT_EQ(Field(rs, Num(-1)), "text \"\"");
  EXPECT_EQ(alive.lock()->rows->index_reads, reads);  // out of range: the driver is not asked
  Next(rs);
  EXPECT_EQ(Eof(rs), 0);
  EXPECT_EQ(Field(rs, Text(u"name")), "text \"\"");  // NULL
  Next(rs);
  EXPECT_EQ(Eof(rs), 1);
  EXPECT_EQ(NumberOf(Call(u"Database_RecordSetGetFieldCount", {rs})), 0);
  EXPECT_EQ(Field(rs, Num(0)), "text \"\"");
  rs = nullptr;
  EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace runvex::functions
