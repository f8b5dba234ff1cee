#include "platform/posix/encoding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace runvex::platform::posix {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(EncodingTest, PlainAsciiLocaleMeansUtf8) {
  // The "C" locale's character set is plain ASCII; so is that of a locale the system lacks.
  for (const char* locale : {"C", "POSIX", "C.UTF-8", "xx_NO.SUCH-LOCALE"}) {
    ScopedEnv all("LC_ALL", locale);
    EXPECT_EQ(AnsiCodeset(), "UTF-8") << locale;
  }
  ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(AnsiToUtf16("R\xC3\xB6sti \xE2\x82\xAC"), u"R\u00f6sti \u20ac");
  std::string bytes;
  ASSERT_TRUE(Utf16ToAnsi(u"\u00e9\U0001F600", &bytes));
  EXPECT_EQ(bytes, "\xC3\xA9\xF0\x9F\x98\x80");
}

// The player keeps its own locale "C" (numbers must not follow the user's); the character set of
// text files without a mark is still the one of the locale the user's environment names.
TEST(EncodingTest, TheUsersLocaleNamesTheCharacterSet) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                     ("runvex_encoding_locales_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string command = "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1").string() +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(dir / "en_US.ISO-8859-1")) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef cannot build a Latin-1 locale here";
  }
  // In a child process: the C library keeps memory for a locale opened through LOCPATH, which a
  // leak checker would count against this test.
  EXPECT_EXIT(
      {
        setenv("LOCPATH", dir.c_str(), 1);
        setenv("LC_ALL", "en_US.ISO-8859-1", 1);
        std::string bytes;
        bool latin1 = AnsiCodeset() == "ISO-8859-1" && AnsiToUtf16("caf\xE9") == u"caf\u00e9" &&
                      Utf16ToAnsi(u"\u00e9t\u00e9", &bytes) && bytes == "\xE9t\xE9";
        // A changed environment is followed.
        setenv("LC_ALL", "C", 1);
        bool back = AnsiCodeset() == "UTF-8";
        std::fprintf(stderr, "latin1=%d back=%d", latin1, back);
        std::_Exit(latin1 && back ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "latin1=1 back=1");
  std::filesystem::remove_all(dir);
}

TEST(EncodingTest, SingleByteCharacterSets) {
  EXPECT_EQ(BytesToUtf16("caf\xE9", "ISO-8859-1"), u"caf\u00e9");
  EXPECT_EQ(BytesToUtf16("\x80 \x9F", "CP1252"), u"\u20ac \u0178");
  std::string bytes;
  ASSERT_TRUE(Utf16ToBytes(u"\u20ac5", "CP1252", &bytes));
  EXPECT_EQ(bytes, "\x80" "5");
}

TEST(EncodingTest, WhatCannotBeConvertedIsReplacedNotDropped) {
  std::string bytes;
  // Neither the Greek letter nor the emoji (a surrogate pair, one character) exist in Latin-1.
  ASSERT_TRUE(Utf16ToBytes(u"a\u03b1b\U0001F600c", "ISO-8859-1", &bytes));
  EXPECT_EQ(bytes, "a?b?c");
  // A lone surrogate is no character at all.
  ASSERT_TRUE(Utf16ToBytes(u"x\xD800y", "ISO-8859-1", &bytes));
  EXPECT_EQ(bytes, "x?y");
  ASSERT_TRUE(Utf16ToBytes(u"x\xD800", "ISO-8859-1", &bytes));
  EXPECT_EQ(bytes, "x?");
  // 0x81 has no character in Windows-1252; a cut UTF-8 sequence is no character either.
  EXPECT_EQ(BytesToUtf16("a\x81z", "CP1252"), u"a\uFFFDz");
  EXPECT_EQ(BytesToUtf16("ok\xE2\x82", "UTF-8"), u"ok\uFFFD\uFFFD");
}

TEST(EncodingTest, UnknownCharacterSet) {
  std::string bytes = "left over";
  EXPECT_FALSE(Utf16ToBytes(u"abc", "NO-SUCH-SET", &bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(BytesToUtf16("abc", "NO-SUCH-SET"), u"abc");
}

TEST(EncodingTest, LongInputCrossesTheConversionBuffer) {
  std::string latin(10000, '\xE9');
  std::u16string text = BytesToUtf16(latin, "ISO-8859-1");
  ASSERT_EQ(text.size(), 10000u);
  EXPECT_EQ(text.back(), u'\u00e9');
  std::string back;
  ASSERT_TRUE(Utf16ToBytes(text, "ISO-8859-1", &back));
  EXPECT_EQ(back, latin);
}

}  // namespace
}  // namespace runvex::platform::posix
