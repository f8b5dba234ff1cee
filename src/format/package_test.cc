#include "format/package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/text.h"
#include "format/script_bytes.h"
#include "platform/posix/posix_test_util.h"

namespace runvex::format {
namespace {

namespace sb = script_bytes;

std::string MarkerBytes() {
  auto m = PackageMarker();
  return std::string(reinterpret_cast<const char*>(m.data()), m.size());
}

std::optional<size_t> Scan(const std::string& s) {
  return FindPackageStart(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

Package PackageOf(const std::string& container) {
  return Package(reinterpret_cast<const uint8_t*>(container.data()), container.size());
}

std::string Text(const std::optional<Body>& b) {
  return b ? std::string(reinterpret_cast<const char*>(b->data), b->length) : "<none>";
}

TEST(PackageMarker, HasTheDocumentedBytes) {
  // Compared as hex text so that this program does not hold the marker as one run either.
  std::string hex;
  char two[3];
  for (uint8_t b : PackageMarker()) {
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  EXPECT_EQ(hex, "EEEEDE273AAB0BC24E057F2526BBEEEE");
}

TEST(PackageMarker, NotStoredInOurOwnExecutable) {
  // A player is this kind of executable plus the package: a marker inside the program itself
  // would be found first and hide the real package.
  auto self = ReadFileImage("/proc/self/exe");
  ASSERT_TRUE(self);
  ASSERT_GT(self->bytes.size(), 1000u);
  EXPECT_FALSE(FindPackageStart(self->bytes.data(), self->bytes.size()));
}

TEST(PackageScan, FindsTheFirstMarkerFollowedByData) {
  const std::string m = MarkerBytes();
  struct Case {
    const char* what;
    std::string file;
    std::optional<size_t> start;
  } cases[] = {
      {"empty", "", std::nullopt},
      {"only the marker", m, std::nullopt},
      {"ends with the marker", "exe" + m, std::nullopt},
      {"one byte after it", m + "x", 16},
      {"after a program", "program" + m + "pkg", 23},
      {"twice", "ab" + m + "one" + m + "two", 18},
      {"marker start bytes run before it", "\xEE\xEE\xEE" + m + "p", 19},
      {"damaged copy first", m.substr(0, 15) + "x" + m + "p", 32},
      {"truncated marker", m.substr(0, 15), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.file), c.start) << c.what;
}

TEST(PackageSettings, DefaultsAndStoredValues) {
  PackageSettings none = PackageOf(sb::RawField(kScriptTagBase, "s")).ReadSettings();
  EXPECT_EQ(none.ROOT, u"");
  EXPECT_EQ(none.NOSK, 0);
  EXPECT_EQ(none.NOPK, 0);
  EXPECT_EQ(none.HKSK, 113);
  EXPECT_EQ(none.HKSM, 1);
  EXPECT_EQ(none.HKPK, 80);
  EXPECT_EQ(none.HKPM, 2);
  EXPECT_EQ(none.NSTS, 0);
  EXPECT_EQ(none.SHWP, 1);
  EXPECT_EQ(none.RTM, 0);
  EXPECT_EQ(none.REP, 1);

  PackageWriter w;
  w.SetRootName(u"main.rvs");
  w.SetInt(Tag("NOSK"), 1);
  w.SetInt(Tag("NOPK"), 7);
  w.SetInt(Tag("HKSK"), 120);
  w.SetInt(Tag("HKSM"), 6);
  w.SetInt(Tag("HKPK"), 81);
  w.SetInt(Tag("HKPM"), 4);
  w.SetInt(Tag("NSTS"), 1);
  w.SetInt(Tag("SHWP"), 0);
  w.SetInt64(Tag("RTM"), 6000000000LL);
  w.SetInt(Tag("REP"), -1);
  PackageSettings s = PackageOf(w.BuildContainer()).ReadSettings();
  EXPECT_EQ(s.ROOT, u"main.rvs");
  EXPECT_EQ(s.NOSK, 1);
  EXPECT_EQ(s.NOPK, 7);
  EXPECT_EQ(s.HKSK, 120);
  EXPECT_EQ(s.HKSM, 6);
  EXPECT_EQ(s.HKPK, 81);
  EXPECT_EQ(s.HKPM, 4);
  EXPECT_EQ(s.NSTS, 1);
  EXPECT_EQ(s.SHWP, 0);
  EXPECT_EQ(s.RTM, 6000000000LL);
  EXPECT_EQ(s.REP, -1);
}

TEST(PackageSettings, RunTimeAcceptsFourBytesZeroExtended) {
  EXPECT_EQ(PackageOf(sb::IntField(Tag("RTM"), -1)).ReadSettings().RTM, 4294967295LL);
  EXPECT_EQ(PackageOf(sb::IntField(Tag("RTM"), 2500)).ReadSettings().RTM, 2500);
  // Neither 4 nor 8 bytes: the default.
  EXPECT_EQ(PackageOf(sb::RawField(Tag("RTM"), "123456")).ReadSettings().RTM, 0);
}

TEST(FindPackagedScript, NamesNumberedWithoutGaps) {
  const std::string names_and_scripts =
      sb::TextField(kEventTagBase, u"root.rvs") + sb::RawField(kScriptTagBase, "ROOT") +
      sb::TextField(kEventTagBase + 1, u"a.rvs") + sb::RawField(kScriptTagBase + 1, "A") +
      sb::TextField(kEventTagBase + 2, u"b.rvs") + sb::RawField(kScriptTagBase + 2, "B") +
      sb::TextField(kEventTagBase + 3, u"a.rvs") + sb::RawField(kScriptTagBase + 3, "A-again") +
      sb::TextField(kEventTagBase + 4, u"noscript.rvs") +
      // Index 6 has no name at 5 before it: never reached.
      sb::TextField(kEventTagBase + 6, u"hidden.rvs") + sb::RawField(kScriptTagBase + 6, "H");
  Package p = PackageOf(names_and_scripts);
  struct Case {
    std::u16string name;
    std::string found;
  } cases[] = {
      {u"a.rvs", "A"},          // the lowest index wins
      {u"b.rvs", "B"},
      {u"A.RVS", "<none>"},     // names compare case-sensitively
      {u"a.rvs ", "<none>"},
      {u"", "<none>"},
      {u"noscript.rvs", "<none>"},
      {u"hidden.rvs", "<none>"},
      {u"root.rvs", "ROOT"},    // index 0 is searched too
  };
  for (const Case& c : cases) EXPECT_EQ(Text(p.FindPackagedScript(c.name)), c.found) << base::Utf16ToUtf8(c.name);
}

TEST(FindPackagedScript, MissingNameAtIndexOneEndsTheSearchButIndexZeroMayBeAbsent) {
  const std::string no_root_name = sb::TextField(kEventTagBase + 1, u"a") + sb::RawField(kScriptTagBase + 1, "A");
  EXPECT_EQ(Text(PackageOf(no_root_name).FindPackagedScript(u"a")), "A");
  const std::string empty_first = sb::TextField(kEventTagBase + 1, u"") + sb::TextField(kEventTagBase + 2, u"b") +
                                  sb::RawField(kScriptTagBase + 2, "B");
  EXPECT_EQ(Text(PackageOf(empty_first).FindPackagedScript(u"b")), "<none>");
}

TEST(FindPackagedScript, FollowsTheLookupWalk) {
  // The first chunk of a tag wins, and a chunk of length 0 hides everything after it.
  const std::string container = sb::TextField(kEventTagBase + 1, u"a") + sb::RawField(kScriptTagBase + 1, "first") +
                                sb::RawField(kScriptTagBase + 1, "second") + sb::TextField(kEventTagBase + 2, u"b") +
                                sb::RawField(Tag("GAP"), "") + sb::RawField(kScriptTagBase + 2, "B");
  Package p = PackageOf(container);
  EXPECT_EQ(Text(p.FindPackagedScript(u"a")), "first");
  EXPECT_EQ(Text(p.FindPackagedScript(u"b")), "<none>");
  EXPECT_EQ(Text(Package().FindPackagedScript(u"a")), "<none>");
}

TEST(PackageWriter, BuildsWhatTheReaderFinds) {
  PackageWriter w;
  w.SetRootScript("root bytes");
  w.AddScript(u"one.rvs", "first");
  w.AddScript(u"two.rvs", "second");
  w.SetInt(Tag("REP"), 4);
  const std::string file = "\x7F" "ELF program" + w.Build();
  FileImage image{std::vector<uint8_t>(file.begin(), file.end())};
  auto package = image.FindPackage();
  ASSERT_TRUE(package);
  EXPECT_EQ(package->data(), image.bytes.data() + 12 + 16);
  EXPECT_EQ(Text(package->RootScript()), "root bytes");
  EXPECT_EQ(Text(package->FindPackagedScript(u"one.rvs")), "first");
  EXPECT_EQ(Text(package->FindPackagedScript(u"two.rvs")), "second");
  EXPECT_EQ(package->ReadSettings().REP, 4);
  EXPECT_EQ(package->ReadSettings().HKSK, 113);
}

TEST(ReadFileImage, WholeFileOrNothing) {
  platform::posix::testing::TempDir temp;
  const std::filesystem::path dir = temp.path();
  const auto file = dir / "player";
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string("a\0b", 3);
  }
  std::ofstream(dir / "empty").close();
  auto image = ReadFileImage(file.string());
  ASSERT_TRUE(image);
  EXPECT_EQ(std::string(image->bytes.begin(), image->bytes.end()), std::string("a\0b", 3));
  EXPECT_FALSE(ReadFileImage((dir / "missing").string()));
  EXPECT_FALSE(ReadFileImage((dir / "empty").string()));
  EXPECT_FALSE(ReadFileImage(dir.string()));  // a folder
}

}  // namespace
}  // namespace runvex::format
