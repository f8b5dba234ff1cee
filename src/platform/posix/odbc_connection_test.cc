// Connection strings: the SQL Server provider translation; connections that fail without any
// server.
#include "platform/posix/odbc_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/connection_string.h"
#include "base/text.h"

namespace runvex::platform::posix::odbc {
namespace {

using base::Utf16ToUtf8;
using base::Utf8ToUtf16;

TEST(OdbcConnectionString, TranslatesSqlServerProviderStrings) {
  struct Case {
    const char* ado;
    const char* odbc;
  } cases[] = {
      // The two forms the SQL Server connection builder makes.
      {"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD=secret",
       "Driver={FreeTDS};Server=srv;Database=db;UID=sa;PWD=secret;TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Server=srv;UID=sa;PWD=", "Driver={FreeTDS};Server=srv;UID=sa;PWD=;TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False;Database=db",
       "Driver={FreeTDS};Server=127.0.0.1;Database=db;Trusted_Connection=Yes;TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False",
       "Driver={FreeTDS};Server=127.0.0.1;Trusted_Connection=Yes;TDS_Version=7.4"},
      // Other spellings of the keys, in any case; host,port and host\instance forms.
      {"provider=sqloledb.1;data source=host,1444;initial catalog=Sales;user id=bob;password=pw",
       "Driver={FreeTDS};Server=host;Port=1444;Database=Sales;UID=bob;PWD=pw;TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Server=(local)\\SQLEXPRESS;UID=u;PWD=p",
       "Driver={FreeTDS};Server=127.0.0.1\\SQLEXPRESS;UID=u;PWD=p;TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Address=.,1433;UID=u;PWD=p",
       "Driver={FreeTDS};Server=127.0.0.1;Port=1433;UID=u;PWD=p;TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Server=tcp:db.example.com\\INST, 1500;UID=u;PWD=p",
       "Driver={FreeTDS};Server=db.example.com;Port=1500;UID=u;PWD=p;TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Server=host,abc;UID=u;PWD=p",
       "Driver={FreeTDS};Server=host;UID=u;PWD=p;TDS_Version=7.4"},
      {"Provider=SQLNCLI11;Server=s;Database=;UID=u;PWD=p;Application Name=x",
       "Driver={FreeTDS};Server=s;UID=u;PWD=p;TDS_Version=7.4"},
      // Integrated security wins over a user and password; the last of repeated keys counts.
      {"Provider=SQLOLEDB;Server=s;Trusted_Connection=yes;UID=u;PWD=p",
       "Driver={FreeTDS};Server=s;Trusted_Connection=Yes;TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Server=a;Server=b;UID=u;PWD=p",
       "Driver={FreeTDS};Server=b;UID=u;PWD=p;TDS_Version=7.4"},
      // Values that hold ';', braces or quotes stay one value in the result, braced as FreeTDS
      // reads braces (up to "};", nothing undoubled); a value holding "};" cannot be carried.
      {"Provider=SQLOLEDB;Server=srv;UID=sa;PWD={a;b}}c}",
       "Driver={FreeTDS};Server=srv;UID=sa;PWD={a;b}c};TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Server=srv;UID=sa;PWD={x}};Port=9;}", ""},
      {"Provider=SQLOLEDB;Server=srv;UID=sa;PWD='p;Driver=x'",
       "Driver={FreeTDS};Server=srv;UID=sa;PWD={p;Driver=x};TDS_Version=7.4"},
      {"Provider=SQLOLEDB;Server=srv;Database={d;PWD=x};UID=sa;PWD=p",
       "Driver={FreeTDS};Server=srv;Database={d;PWD=x};UID=sa;PWD=p;TDS_Version=7.4"},
      // Everything else reaches the driver manager as it stands.
      {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=d;Uid=u;Pwd=p;",
       "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=d;Uid=u;Pwd=p;"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\db.mdb",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\db.mdb"},
      {"DSN=sales", "DSN=sales"},
      {"Server=srv;UID=sa;PWD=p", "Server=srv;UID=sa;PWD=p"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf16ToUtf8(TranslateConnectionString(Utf8ToUtf16(c.ado))), c.odbc) << c.ado;
}

// How the FreeTDS driver splits a connection string: a braced value runs to the first "};" (or
// a '}' that ends the string), braces inside taken as they stand; others run to ';'.
std::vector<base::ConnectionAttribute> FreeTdsAttributes(std::u16string_view s) {
  std::vector<base::ConnectionAttribute> out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t eq = s.find(u'=', i);
    if (eq == std::u16string_view::npos) break;
    base::ConnectionAttribute a;
    a.key = std::u16string(s.substr(i, eq - i));
    i = eq + 1;
    if (i < s.size() && s[i] == u'{') {
      size_t end = s.find(u"};", i + 1);
      if (end == std::u16string_view::npos) end = s.size() - 1;
      a.value = std::u16string(s.substr(i + 1, end - i - 1));
      i = end + 2;
    } else {
      size_t end = s.find(u';', i);
      if (end == std::u16string_view::npos) end = s.size();
      a.value = std::u16string(s.substr(i, end - i));
      i = end + 1;
    }
    out.push_back(std::move(a));
  }
  return out;
}

// A password can never add an attribute: whatever it holds, FreeTDS reads the translated
// string as the same attributes with the password whole, or there is no string at all.
TEST(OdbcConnectionString, HostilePasswordsStayOneValue) {
  struct Case {
    const char* password;
    bool carried;
  } cases[] = {
      {"x;Driver={Evil}", true}, {"}", true},   {"a}}b", true},       {"  ", true},
      {"{", true},               {"é€例😀", true}, {"x};Port=9;", false}, {"};Driver=Evil;{", false},
  };
  for (const Case& c : cases) {
    std::u16string password = Utf8ToUtf16(c.password);
    std::u16string ado = u"Provider=SQLOLEDB;Server=srv;UID=sa;PWD=" + base::QuoteConnectionValue(password);
    const std::u16string odbc = TranslateConnectionString(ado);
    if (!c.carried) {
      EXPECT_EQ(odbc, u"") << c.password;
      continue;
    }
    std::string keys;
    std::u16string pwd;
    for (const base::ConnectionAttribute& a : FreeTdsAttributes(odbc)) {
      keys += Utf16ToUtf8(a.key) + ",";
      if (a.key == u"PWD") pwd = a.value;
    }
    EXPECT_EQ(keys, "Driver,Server,UID,PWD,TDS_Version,") << c.password;
    EXPECT_EQ(pwd, password) << c.password;
  }
}

// Connections that cannot succeed give null, without a server and without a prompt.
TEST(OdbcConnection, FailedConnectionsGiveNull) {
  const char* strings[] = {
      "Driver={No Such Driver};Server=127.0.0.1",
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\db.mdb",
      "DSN=runvex_no_such_dsn",
      // FreeTDS on a loopback port where nothing listens.
      "Provider=SQLOLEDB;Server=127.0.0.1,1;Database=db;UID=sa;PWD=secret",
      "garbage",
  };
  for (const char* s : strings) EXPECT_EQ(Connect(Utf8ToUtf16(s)), nullptr) << s;
}

// A loopback listener that takes one connection and keeps the first byte it receives, then hangs
// up; every wait is bounded.
class OneShotListener {
 public:
  OneShotListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneShotListener() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  // The first byte received, -1 when none came; call after the client gave up.
  int first_byte() {
    if (thread_.joinable()) thread_.join();
    return first_byte_;
  }

 private:
  void Serve() {
    pollfd p{fd_, POLLIN, 0};
    if (port_ == 0 || ::poll(&p, 1, 20000) != 1) return;
    int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    pollfd c{client, POLLIN, 0};
    unsigned char byte = 0;
    if (::poll(&c, 1, 20000) == 1 && ::recv(client, &byte, 1, 0) == 1) first_byte_ = byte;
    ::close(client);
  }

  int fd_ = -1;
  int port_ = 0;
  int first_byte_ = -1;
  std::thread thread_;
};

// The translated SQL Server string reaches the FreeTDS driver, which opens the TDS conversation
// (a pre-login packet, type 0x12) with the host and port the provider string named.
TEST(OdbcConnection, SqlServerStringsReachFreeTds) {
  OneShotListener server;
  ASSERT_NE(server.port(), 0);
  std::u16string s = u"Provider=SQLOLEDB;Server=(local)," + Utf8ToUtf16(std::to_string(server.port())) +
                     u";Database=db;UID=sa;PWD={p;w}";
  EXPECT_EQ(Connect(s), nullptr);  // the listener is no server
  EXPECT_EQ(server.first_byte(), 0x12);
}

}  // namespace
}  // namespace runvex::platform::posix::odbc
