// ADO-style connections against a real PostgreSQL server through the "PostgreSQL Unicode" ODBC
// driver. Run by pg_odbc_test.sh, which starts the server and passes:
//   RUNVEX_PG_CONNECTION    the connection string
//   RUNVEX_PG_STOP_COMMAND  a command that stops the server (only the ServerGone tests use it;
//                           run them last and alone)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "base/connection_string.h"
#include "base/text.h"
#include "platform/posix/odbc_connection.h"

namespace runvex::platform::posix::odbc {
namespace {

using base::Utf16ToUtf8;
using base::Utf8ToUtf16;

std::u16string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? Utf8ToUtf16(v) : std::u16string();
}

std::u16string ConnectionString() { return Env("RUNVEX_PG_CONNECTION"); }

// The connection string with one attribute's value replaced (a wrong port or password).
std::u16string WithAttribute(const std::u16string& key, const std::u16string& value) {
  std::u16string out;
  for (const base::ConnectionAttribute& a : base::ParseConnectionString(ConnectionString())) {
    out += a.key + u"=" + base::QuoteConnectionValue(base::EqualsNoCase(a.key, key) ? value : a.value) + u";";
  }
  return out;
}

// A loopback port that nothing listens on: bound, read back and closed again.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

std::string Show(const std::optional<std::u16string>& field) {
  return field ? "\"" + Utf16ToUtf8(*field) + "\"" : "<null>";
}

// The text whose length crosses the read buffer several times, with a surrogate pair
// straddling each part boundary (one ASCII letter first puts the pairs at odd offsets).
std::u16string LongText() {
  std::u16string s = u"a";
  for (int i = 0; i < 6000; ++i) s += u"😀";
  s += u"z";
  return s;
}

// Runs a statement that gives no rows: a recordset, at its end at once, without fields.
void ExpectNoRows(DatabaseConnection& c, const char16_t* sql) {
  SCOPED_TRACE(Utf16ToUtf8(sql));
  std::unique_ptr<Recordset> rs = c.Execute(sql);
  ASSERT_NE(rs, nullptr);
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(rs->FieldCount(), 0);
  EXPECT_EQ(rs->FieldByIndex(0), std::nullopt);
}

class PgOdbc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::unique_ptr<DatabaseConnection> c = Connect(ConnectionString());
    ASSERT_NE(c, nullptr) << "cannot connect to the test server";
    const char16_t* setup[] = {
        u"DROP TABLE IF EXISTS people",
        u"CREATE TABLE people (id integer, amount numeric(10,2), name text, born date, "
        u"seen timestamp, note text, \"Größe\" integer)",
        u"INSERT INTO people VALUES (1, 12.50, 'é € 例 😀', '2024-02-29', '2024-02-29 13:45:10', NULL, 180)",
        u"INSERT INTO people VALUES (2, -3, '', NULL, NULL, 'second', NULL)",
        u"INSERT INTO people VALUES (3, 0, 'third', '1999-12-31', '2000-01-01 00:00:00', 'x', 7)",
    };
    for (const char16_t* sql : setup) {
      ExpectNoRows(*c, sql);
      if (HasFatalFailure()) return;
    }
  }

  void SetUp() override {
    conn_ = Connect(ConnectionString());
    ASSERT_NE(conn_, nullptr);
  }

  std::unique_ptr<DatabaseConnection> conn_;
};

TEST_F(PgOdbc, WalksRowsWithEofKnownAhead) {
  std::unique_ptr<Recordset> rs = conn_->Execute(u"SELECT id, amount, name, born, seen, note FROM people ORDER BY id");
  ASSERT_NE(rs, nullptr);
  // Rows as the driver's texts: numbers, dates and time stamps; NULL is no value, '' is one.
  const char* expected[][6] = {
      {"\"1\"", "\"12.50\"", "\"é € 例 😀\"", "\"2024-02-29\"", "\"2024-02-29 13:45:10\"", "<null>"},
      {"\"2\"", "\"-3.00\"", "\"\"", "<null>", "<null>", "\"second\""},
      {"\"3\"", "\"0.00\"", "\"third\"", "\"1999-12-31\"", "\"2000-01-01 00:00:00\"", "\"x\""},
  };
  for (const auto& row : expected) {
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->FieldCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Show(rs->FieldByIndex(i)), row[i]) << "column " << i;
    // Fields read twice and out of order give the same texts.
    EXPECT_EQ(Show(rs->FieldByIndex(0)), row[0]);
    rs->MoveNext();
  }
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(rs->FieldCount(), 0);
  EXPECT_EQ(rs->FieldByIndex(0), std::nullopt);
  EXPECT_EQ(rs->FieldByName(u"id"), std::nullopt);
  rs->MoveNext();  // past the end stays there
  EXPECT_TRUE(rs->Eof());
}

TEST_F(PgOdbc, FieldsByPositionAndName) {
  std::unique_ptr<Recordset> rs = conn_->Execute(u"SELECT id, name, \"Größe\", 5 AS id FROM people WHERE id = 1");
  ASSERT_NE(rs, nullptr);
  ASSERT_FALSE(rs->Eof());
  struct Case {
    const char16_t* name;
    const char* value;
  } by_name[] = {
      {u"name", "\"é € 例 😀\""}, {u"NAME", "\"é € 例 😀\""},  // without regard to case
      {u"Größe", "\"180\""},     {u"GRÖßE", "\"180\""},        // non-ASCII column names
      {u"id", "\"1\""},                                        // the first of equal names
      {u"nosuch", "<null>"},     {u"", "<null>"},
  };
  for (const Case& c : by_name) EXPECT_EQ(Show(rs->FieldByName(c.name)), c.value) << Utf16ToUtf8(c.name);
  EXPECT_EQ(Show(rs->FieldByIndex(3)), "\"5\"");
  EXPECT_EQ(rs->FieldByIndex(-1), std::nullopt);
  EXPECT_EQ(rs->FieldByIndex(4), std::nullopt);
}

TEST_F(PgOdbc, LongValuesArriveWhole) {
  const std::u16string text = LongText();
  std::unique_ptr<Recordset> rs = conn_->Execute(u"SELECT 'a' || repeat('😀', 6000) || 'z' AS t, repeat('é', 9000) AS e");
  ASSERT_NE(rs, nullptr);
  ASSERT_FALSE(rs->Eof());
  std::optional<std::u16string> t = rs->FieldByIndex(0);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->size(), text.size());
  EXPECT_TRUE(*t == text);
  EXPECT_EQ(rs->FieldByName(u"e"), std::u16string(9000, u'é'));
}

TEST_F(PgOdbc, StatementsWithoutRows) {
  // A SELECT without rows is a recordset at its end; an UPDATE that matches no row (the driver's
  // SQL_NO_DATA) and one that does are closed recordsets, not errors.
  const char16_t* statements[] = {
      u"SELECT id FROM people WHERE id = 999",
      u"UPDATE people SET note = 'never' WHERE id = 999",
      u"DELETE FROM people WHERE id = 999",
      u"UPDATE people SET note = note WHERE id = 3",
  };
  for (const char16_t* sql : statements) ExpectNoRows(*conn_, sql);
}

TEST_F(PgOdbc, ErrorsGiveNullAndTheConnectionGoesOn) {
  EXPECT_EQ(conn_->Execute(u"SELECT * FROM no_such_table"), nullptr);
  EXPECT_EQ(conn_->Execute(u"SELEKT 1"), nullptr);
  EXPECT_EQ(conn_->Execute(u"SELECT 1/0"), nullptr);
  std::unique_ptr<Recordset> rs = conn_->Execute(u"SELECT count(*) FROM people");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(Show(rs->FieldByIndex(0)), "\"3\"");
}

TEST_F(PgOdbc, FirstResultOfSeveral) {
  std::unique_ptr<Recordset> rs = conn_->Execute(u"SELECT 1 AS a; SELECT 2 AS b");
  ASSERT_NE(rs, nullptr);
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(Show(rs->FieldByName(u"a")), "\"1\"");
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
}

TEST_F(PgOdbc, RecordsetsAreIndependentOfEachOtherAndOfTheConnection) {
  std::unique_ptr<Recordset> a = conn_->Execute(u"SELECT id FROM people ORDER BY id");
  std::unique_ptr<Recordset> b = conn_->Execute(u"SELECT name FROM people ORDER BY id DESC");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Writes between the reads of an open recordset, as a script walking rows does.
  std::unique_ptr<Recordset> u = conn_->Execute(u"UPDATE people SET note = note WHERE id = 1");
  EXPECT_NE(u, nullptr);
  conn_.reset();  // the recordsets are still read after their connection is released
  EXPECT_EQ(Show(a->FieldByIndex(0)), "\"1\"");
  EXPECT_EQ(Show(b->FieldByIndex(0)), "\"third\"");
  a->MoveNext();
  b->MoveNext();
  EXPECT_EQ(Show(a->FieldByIndex(0)), "\"2\"");
  EXPECT_EQ(Show(b->FieldByIndex(0)), "\"\"");
  a->MoveNext();
  a->MoveNext();
  EXPECT_TRUE(a->Eof());
  EXPECT_FALSE(b->Eof());
}

TEST(PgOdbcConnect, BadConnectionsGiveNull) {
  const std::u16string cases[] = {
      WithAttribute(u"Port", Utf8ToUtf16(std::to_string(ClosedPort()))),
      WithAttribute(u"Pwd", u"wrong"),
      WithAttribute(u"Database", u"no_such_database"),
      WithAttribute(u"Driver", u"No Such Driver"),
  };
  for (const std::u16string& s : cases) EXPECT_EQ(Connect(s), nullptr);
  // The same string with nothing replaced does connect (so the cases above fail for their one
  // change, not for the way they were rebuilt).
  EXPECT_NE(Connect(WithAttribute(u"NoSuchKey", u"")), nullptr);
}

// Run last, alone: stops the server under an open connection and an open recordset.
TEST(PgOdbcServerGone, ErrorsWithoutCrash) {
  std::unique_ptr<DatabaseConnection> conn = Connect(ConnectionString());
  ASSERT_NE(conn, nullptr);
  std::unique_ptr<Recordset> rs = conn->Execute(u"SELECT id FROM people ORDER BY id");
  ASSERT_NE(rs, nullptr);
  const char* stop = std::getenv("RUNVEX_PG_STOP_COMMAND");
  ASSERT_NE(stop, nullptr);
  ASSERT_EQ(std::system(stop), 0);
  // Rows the driver already holds may still be read; then the end, never a crash.
  for (int i = 0; i < 10 && !rs->Eof(); ++i) {
    rs->FieldByIndex(0);
    rs->MoveNext();
  }
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(conn->Execute(u"SELECT 1"), nullptr);
  EXPECT_EQ(conn->Execute(u"UPDATE people SET note = 'x'"), nullptr);
  EXPECT_EQ(Connect(ConnectionString()), nullptr);
}

}  // namespace
}  // namespace runvex::platform::posix::odbc

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("RUNVEX_PG_CONNECTION")) {
    std::fprintf(stderr, "RUNVEX_PG_CONNECTION is not set (run through pg_odbc_test.sh)\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
