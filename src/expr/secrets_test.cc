// Passwords shown masked: in connection-string texts and as the password argument of a call,
// while the stored bytes and the values that evaluation uses keep what was written.
#include "expr/secrets.h"

#include "expr/expr_test_util.h"
#include "expr/value_obj.h"

namespace runvex::expr::testing {
namespace {

TEST(MaskConnectionSecrets, HidesPasswordValuesAndKeepsEverythingElse) {
  struct Case {
    std::u16string text;
    std::u16string masked;
  } cases[] = {
      {u"", u""},
      {u"no keys here", u"no keys here"},
      {u"PWD=hunter2", u"PWD=***"},
      {u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD=hunter2",
       u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD=***"},
      {u"DSN=x;PWD=pw;UID=u", u"DSN=x;PWD=***;UID=u"},
      // Keys in any case, with blanks around them; the blanks before the value stay.
      {u"dsn=x;pwd=pw", u"dsn=x;pwd=***"},
      {u"Data Source=x; password = pw ;User ID=u", u"Data Source=x; password = ***;User ID=u"},
      {u"PaSsWoRd=pw", u"PaSsWoRd=***"},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=pw;Mode=Share",
       u"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=***;Mode=Share"},
      // Every password key, the first at the very start.
      {u"PWD=a;PWD=b", u"PWD=***;PWD=***"},
      // An empty value has nothing to hide.
      {u"Provider=SQLOLEDB;Server=(local);Database=master;UID=sa;PWD=",
       u"Provider=SQLOLEDB;Server=(local);Database=master;UID=sa;PWD="},
      {u"PWD=;UID=u", u"PWD=;UID=u"},
      {u"PWD=  ;UID=u", u"PWD=  ;UID=u"},
      // Braced and quoted values run past the ';' inside them, to their closing mark.
      {u"DSN=x;PWD={a;b}}c};UID=u", u"DSN=x;PWD=***;UID=u"},
      {u"DSN=x;Password=\"a;\"\"b\";UID=u", u"DSN=x;Password=***;UID=u"},
      {u"DSN=x;Password='a;b';UID=u", u"DSN=x;Password=***;UID=u"},
      // Never closed: the rest of the text may be the password.
      {u"PWD={a;UID=u", u"PWD=***"},
      {u"PWD='a;UID=u", u"PWD=***"},
      // What follows a closing mark up to the ';' belongs to the value.
      {u"PWD={a}b;UID=u", u"PWD=***;UID=u"},
      // Names that only contain a password key are other keys.
      {u"MyPWD=x;PWDX=y;Passwords=z;UID=pwd", u"MyPWD=x;PWDX=y;Passwords=z;UID=pwd"},
      // Not a key: no ';' before it.
      {u"Note PWD=x", u"Note PWD=x"},
      {u"a;;PWD=x;", u"a;;PWD=***;"},
      // Line breaks inside a value go with it.
      {u"PWD=a\r\nb;X=1\r\n", u"PWD=***;X=1\r\n"},
      {u"UID=u;PWD=p=q", u"UID=u;PWD=***"},
      // A numbered password, as psqlODBC and Oracle's drivers take a second one.
      {u"DSN=pg;PASSWORD1=first;Password2=second;PWD3=third", u"DSN=pg;PASSWORD1=***;Password2=***;PWD3=***"},
      {u"Password1x=shown", u"Password1x=shown"},
      // psqlODBC's libpq options keep all but the password's value.
      {u"Driver={PostgreSQL};Pqopt={sslmode=require password=hunter2 application_name=x};UID=u",
       u"Driver={PostgreSQL};Pqopt={sslmode=require password=*** application_name=x};UID=u"},
      {u"pqopt={PASSWORD = 'a b\\' c'};X=1", u"pqopt={PASSWORD = ***};X=1"},
      {u"Pqopt={password=hunter2}", u"Pqopt={password=***}"},
      {u"Pqopt={passwordx=1 mypassword=2}", u"Pqopt={passwordx=1 mypassword=2}"},
      {u"Pqopt={password=", u"Pqopt={password="},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(MaskConnectionSecrets(c.text)), U8(c.masked)) << U8(c.text);
}

TEST(MaskConnectionSecrets, TextsAsLongAsAScriptCanBuild) {
  // 16M units of ';' without a key, a million short keys, and a braced value never closed: the
  // shapes on which a scan that starts over at each ';' would not come to an end.
  std::u16string semis(size_t(1) << 24, u';');
  EXPECT_EQ(MaskConnectionSecrets(semis).size(), semis.size());
  std::u16string keys;
  for (int i = 0; i < 1 << 20; ++i) keys += u"k=v;";
  EXPECT_EQ(MaskConnectionSecrets(keys), keys);
  std::u16string open = u"PWD={" + std::u16string(size_t(1) << 24, u'x');
  EXPECT_EQ(U8(MaskConnectionSecrets(open)), "PWD=***");
}

TEST(SecretDisplay, TextLiteralsAreMaskedBeforeTheyAreCut) {
  struct Case {
    std::u16string text;
    const char* shown;
  } cases[] = {
      {u"DSN=db;PWD=hunter2", "\"DSN=db;PWD=***\""},
      // Unmasked, the cut would show the first units of the password.
      {u"DSN=db;PWD=correct horse battery staple", "\"DSN=db;PWD=***\""},
      {u"Driver=SQLite3;Database=x.db;PWD=secret", "\"Driver=SQLite3;Datab...\""},
      {u"PWD=a\r\nb;X=\r\n", "\"PWD=***;X=\\r\\n\""},
      {u"plain text", "\"plain text\""},
  };
  for (const Case& c : cases) {
    ItemRef literal = Text(c.text);
    ScopedSecretMask mask;
    EXPECT_EQ(Shown(literal), c.shown);
    EXPECT_EQ(U8(literal->MarkupText()),
              "**P[" + std::to_string(literal->DisplayText().size()) + "]" + c.shown);
    // The value itself is what was written.
    EXPECT_EQ(literal->TextValue(), c.text);
  }
}

std::vector<std::u16string> g_received;

// Records the texts of its arguments, as the connection function would read them.
Value_Obj** RUNVEX_CALL ReceiveTexts(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  g_received.clear();
  for (int32_t i = 0; i < argc; ++i) g_received.push_back(TextOf(argv[i]->item.get()));
  return result;
}

FunctionDesc g_connect_sql = {u"Database_ConnectSQL", ReceiveTexts, kKindHandle, 0, {}, nullptr};
FunctionDesc g_connect = {u"Database_Connect", ReceiveTexts, kKindHandle, 0, {}, nullptr};
FunctionDesc g_other = {u"Other", ReceiveTexts, kKindText, 0, {}, nullptr};
FunctionDesc* g_functions[] = {&g_connect_sql, &g_connect, &g_other};
FunctionModule g_module = {51, 3, g_functions, nullptr, nullptr, nullptr, nullptr, {}};

class SecretCalls : public ExprTest {
 protected:
  void SetUp() override {
    g_received.clear();
    RegisterModule(&g_module, u"");
  }
  static ItemRef Call(std::u16string_view name, std::vector<ItemRef> args) {
    return MakeRef<ExprItem_Fun>(name, std::move(args));
  }
};

TEST_F(SecretCalls, ThePasswordArgumentShowsMaskedWhateverItIsMadeOf) {
  struct Case {
    ItemRef tree;
    const char* shown;
  } cases[] = {
      {Call(u"Database_ConnectSQL", {Text(u"srv"), Text(u"db"), Text(u"sa"), Text(u"hunter2")}),
       "Database_ConnectSQL(\"srv\", \"db\", \"sa\", ***)"},
      {Set(u"c", Call(u"Database_ConnectSQL", {Text(u"srv"), Text(u"db"), Text(u"sa"), Var(u"pw")})),
       "Set $c = Database_ConnectSQL(\"srv\", \"db\", \"sa\", ***)"},
      {Call(u"Database_ConnectSQL",
            {Text(u"srv"), Text(u"db"), Text(u"sa"), Op(kOpAdd, Text(u"hun"), Text(u"ter2")), Num(5)}),
       "Database_ConnectSQL(\"srv\", \"db\", \"sa\", ***, 5)"},
      // Without a fourth argument there is nothing to hide; a missing one stays empty.
      {Call(u"Database_ConnectSQL", {Text(u"srv"), Text(u"db"), Text(u"sa")}),
       "Database_ConnectSQL(\"srv\", \"db\", \"sa\")"},
      {Call(u"Database_ConnectSQL", {Text(u"srv"), Text(u"db"), Text(u"sa"), nullptr}),
       "Database_ConnectSQL(\"srv\", \"db\", \"sa\", )"},
      // The fourth argument of another function is its own business.
      {Call(u"Other", {Num(1), Num(2), Num(3), Text(u"visible")}), "Other(1, 2, 3, \"visible\")"},
      // A connection string anywhere in a tree.
      {Call(u"Database_Connect", {Text(u"DSN=db;PWD=hunter2")}), "Database_Connect(\"DSN=db;PWD=***\")"},
      {Set(u"s", Op(kOpAdd, Text(u"UID=u;PWD=pw;"), Var(u"rest"))), "Set $s = \"UID=u;PWD=***;\" + $rest"},
      // A password given as a text of its own, joined to the key: hidden up to the ';' that
      // ends it, whatever it is made of.
      {Call(u"Database_Connect", {Op(kOpAdd, Text(u"DSN=db;PWD="), Text(u"hunter2"))}),
       "Database_Connect(\"DSN=db;PWD=\" + \"***\")"},
      {Call(u"Database_Connect", {Op(kOpAdd, Op(kOpAdd, Text(u"DSN=db;PWD="), Text(u"hunter2")), Text(u";UID=u"))}),
       "Database_Connect((\"DSN=db;PWD=\" + \"***\") + \";UID=u\")"},
      {Call(u"Database_Connect", {Op(kOpAdd, Text(u"PWD=hun"), Op(kOpAdd, Text(u"ter2;UID=u;PWD="), Var(u"pw")))}),
       "Database_Connect(\"PWD=***\" + (\"***;UID=u;PWD=\" + ***))"},
      {Call(u"Database_Connect", {Op(kOpAdd, Text(u"DSN=db;PWD="), MakeRef<ExprItem_Brackets>(Op(kOpAdd, Call(u"Other", {Text(u"hunter2")}), Text(u"x"))))}),
       "Database_Connect(\"DSN=db;PWD=\" + (*** + \"***\"))"},
      {Call(u"Database_Connect", {Op(kOpAdd, Text(u"Pqopt={password="), Text(u"hunter2}"))}),
       "Database_Connect(\"Pqopt={password=\" + \"***\")"},
      // What no password leaves open is shown as it is.
      {Op(kOpAdd, Text(u"DSN=db;UID="), Text(u"visible")), "\"DSN=db;UID=\" + \"visible\""},
      {Op(kOpSub, Text(u"PWD="), Text(u"visible")), "\"PWD=\" - \"visible\""},
  };
  ScopedSecretMask mask;
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.tree), c.shown);
    EXPECT_EQ(U8(c.tree->MarkupText()).find("hunter2"), std::string::npos) << c.shown;
  }
  EXPECT_EQ(U8(Call(u"Database_ConnectSQL", {Text(u"s"), Text(u"d"), Text(u"u"), Text(u"p")})->MarkupText()),
            "**F[19]Database_ConnectSQL(**P[3]\"s\", **P[3]\"d\", **P[3]\"u\", ***)");
}

// Only descriptions and step lines hide secrets: a value printed by a function (NamedData_Print)
// or a tree compared by its text keeps what was written.
TEST_F(SecretCalls, OutsideAMaskTextsShowWhatWasWritten) {
  const struct {
    ItemRef tree;
    const char* shown;
  } cases[] = {
      {Text(u"DSN=db;PWD=hunter2"), "\"DSN=db;PWD=hunter2\""},
      {Call(u"Database_ConnectSQL", {Text(u"srv"), Text(u"db"), Text(u"sa"), Text(u"hunter2")}),
       "Database_ConnectSQL(\"srv\", \"db\", \"sa\", \"hunter2\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.tree), c.shown);
    {
      ScopedSecretMask mask;
      EXPECT_EQ(Shown(c.tree).find("hunter2"), std::string::npos) << c.shown;
    }
    EXPECT_EQ(Shown(c.tree), c.shown) << "the mask ends with its scope";
  }
}

TEST_F(SecretCalls, EvaluationAndTheStoredFormKeepTheRealValues) {
  ItemRef call = Call(u"Database_ConnectSQL", {Text(u"srv"), Text(u"db"), Text(u"sa"), Text(u"hunter2")});
  // Read back from its stored form, as a script's tree is.
  const std::string bytes = Stored(*call);
  const std::u16string password = u"hunter2";
  EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(password.data()), password.size() * 2)),
            std::string::npos);
  ItemRef read = ReadBack(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(Stored(*read), bytes);
  {
    ScopedSecretMask mask;
    EXPECT_EQ(Shown(read), "Database_ConnectSQL(\"srv\", \"db\", \"sa\", ***)");
  }
  read->Evaluate();
  EXPECT_EQ(g_received, (std::vector<std::u16string>{u"srv", u"db", u"sa", u"hunter2"}));

  Call(u"Database_Connect", {Text(u"DSN=db;PWD=hunter2")})->Evaluate();
  EXPECT_EQ(g_received, (std::vector<std::u16string>{u"DSN=db;PWD=hunter2"}));
  Set(u"c", Text(u"DSN=db;PWD=hunter2"))->Evaluate();
  EXPECT_EQ(TextOf(LookupVariable(u"$c").get()), u"DSN=db;PWD=hunter2");
}

}  // namespace
}  // namespace runvex::expr::testing
