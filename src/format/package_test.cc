#include "format/package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/text.h"
#include "format/script_bytes.h"
#include "base/temp_dir_test_util.h"

namespace runvex::format {
namespace {

namespace sb = script_bytes;

// Fetches the marker at run time, so that test files can be built around it without a literal that
// would put the sixteen bytes into this program.
std::string MarkerBytes() {
  auto m = PackageMarker();
  return std::string(reinterpret_cast<const char*>(m.data()), m.size());
}

std::optional<size_t> Scan(const std::string& s) {
  return FindPackageStart(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The result points into the container. A temporary string is enough for a chained call within one
// statement, as its values are copied out before it dies; a Package kept in a variable needs a
// named string.
Package PackageOf(const std::string& container) {
  return Package(reinterpret_cast<const uint8_t*>(container.data()), container.size());
}

std::string Text(const std::optional<Body>& b) {
  return b ? std::string(reinterpret_cast<const char*>(b->data), b->length) : "<none>";
}

TEST(PackageMarker, HasTheDocumentedBytes) {
  // Compared as hex text so that this program does not hold the marker as one run either.
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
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
  // Guards against an empty pass: a read that returned almost nothing would hold no marker either.
  ASSERT_GT(self->bytes.size(), 1000u);
  EXPECT_FALSE(FindPackageStart(self->bytes.data(), self->bytes.size()));
}

TEST(PackageScan, FindsTheFirstMarkerFollowedByData) {
  const std::string m = MarkerBytes();
  struct Case {
    const char* what;
    std::string file;
    // The expected offset lies just past the marker: "program" is 7 bytes, so 7 + 16 = 23. For
    // "exe" and a marker the length is 19, only positions 0 to 2 are tried, and the marker at 3 is
    // not found because no byte follows it. In the case with extra 0xEE bytes, the scan must go on
    // one byte after a failed match, not sixteen, to reach the marker at 3.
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
  // From a later position, markers before it are passed over.
  const std::string twice = "ab" + m + "one" + m + "two";
  const auto* d = reinterpret_cast<const uint8_t*>(twice.data());
  // The markers begin at 2 and 21. A search from 2 includes that position and gives 18; from 3 it
  // reaches the second and gives 21 + 16 = 37; from 22 only positions 22 and 23 are left.
  EXPECT_EQ(FindPackageStart(d, twice.size(), 2), 18u);
  EXPECT_EQ(FindPackageStart(d, twice.size(), 3), 37u);
  EXPECT_EQ(FindPackageStart(d, twice.size(), 22), std::nullopt);
}

// A little ELF program: its header, one program header and one section header, and a
// section of `section_size` bytes after them; 32 or 64 bits.
std::string ElfProgram(bool wide, uint32_t section_size) {
  // Sizes of the ELF header, one program header and one section header. With a 40-byte section the
  // 64-bit file has 64 + 56 + 64 + 40 = 224 bytes, the 32-bit one 52 + 32 + 40 + 40 = 164.
  const size_t header = wide ? 64 : 52, ph = wide ? 56 : 32, sh = wide ? 64 : 40;
  // Fields not set below keep the filler byte. ProgramImageEnd does not read them, but a new check
  // there may need its field set here too.
  std::string f(header + ph + sh + section_size, '\x90');
  // Writes the low `bytes` bytes of v at offset `at`, lowest first, as the little-endian mark in
  // byte 5 declares.
  auto put = [&](size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + size_t(i)] = char(v >> (8 * i));
  };
  const int word = wide ? 8 : 4;
  f.replace(0, 4, "\x7F" "ELF");
  f[4] = wide ? 2 : 1;
  f[5] = 1;
  f[6] = 1;
  put(wide ? 32 : 28, header, word);       // program headers
  put(wide ? 40 : 32, header + ph, word);  // section headers
  // Header size, then entry size and entry count for the program headers and for the section
  // headers. ProgramImageEnd returns 0 when a non-empty table has entries that are too short.
  put(wide ? 52 : 40, header, 2);
  put(wide ? 54 : 42, ph, 2);
  put(wide ? 56 : 44, 1, 2);
  put(wide ? 58 : 46, sh, 2);
  put(wide ? 60 : 48, 1, 2);
  put(header, 1, 4);                          // a loaded segment: the headers
  put(header + (wide ? 8 : 4), 0, word);
  // The segment covers just the ELF header, so the section, not the segment, decides where the
  // program ends.
  put(header + (wide ? 32 : 16), header, word);
  const size_t s = header + ph;
  put(s + 4, 1, 4);  // program bits
  put(s + (wide ? 24 : 16), header + ph + sh, word);
  put(s + (wide ? 32 : 20), section_size, word);
  return f;
}

TEST(ProgramImageEnd, EndOfTheLastPartOfAnElfProgram) {
  for (bool wide : {false, true}) {
    const std::string elf = ElfProgram(wide, 40);
    auto end = [](const std::string& f) { return ProgramImageEnd(reinterpret_cast<const uint8_t*>(f.data()), f.size()); };
    EXPECT_EQ(end(elf), elf.size()) << wide;
    // Bytes that no header mentions leave the end where it was; this is how an appended package is
    // told from the program.
    EXPECT_EQ(end(elf + "appended"), elf.size()) << wide;
    // A section that takes no room in the file does not count.
    std::string nobits = elf;
    // The type field of the section header, 4 bytes into it: offset 124 for 64 bits, 88 for 32.
    // Type 8 makes the loop skip the section, so the end falls back to that of the section header
    // table, 184 or 124.
    nobits[(wide ? 64 + 56 : 52 + 32) + 4] = 8;
    EXPECT_EQ(end(nobits), wide ? 64u + 56 + 64 : 52u + 32 + 40) << wide;
    // Damaged or foreign headers give 0: a section beyond the file, a cut file, big-endian
    // data, an unknown class, no magic.
    EXPECT_EQ(end(elf.substr(0, elf.size() - 1)), 0u) << wide;
    // 40 bytes are fewer than the smaller ELF header of 52, so nothing beyond the length is looked
    // at.
    EXPECT_EQ(end(elf.substr(0, 40)), 0u) << wide;
    for (auto [at, value] : {std::pair{5, 2}, {4, 3}, {1, 'e'}}) {
      std::string damaged = elf;
      damaged[size_t(at)] = char(value);
      EXPECT_EQ(end(damaged), 0u) << wide << " byte " << at;
    }
  }
  auto self = ReadFileImage("/proc/self/exe");
  ASSERT_TRUE(self);
  // Holds while nothing is appended to the test program. A package written after such a file then
  // begins exactly at the computed end.
  EXPECT_EQ(ProgramImageEnd(self->data(), self->size()), self->size());
}

// A little PE program: the DOS header, "PE\0\0", the COFF and optional headers (PE32 or
// PE32+) and two sections of raw data at 0x200 and 0x300; `signed_too` adds a certificate
// table after them, as a signed executable carries.
std::string PeProgram(bool plus, bool signed_too) {
  const size_t size = signed_too ? 0x3A0 : 0x380;
  std::string f(size, '\x90');
  auto put = [&](size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + size_t(i)] = char(v >> (8 * i));
  };
  f.replace(0, 2, "MZ");
  put(0x3C, 0x40, 4);
  f.replace(0x40, 4, std::string("PE\0\0", 4));
  put(0x44, plus ? 0x8664 : 0x14C, 2);
  put(0x46, 2, 2);  // sections
  put(0x4C, 0, 4);  // no COFF symbols
  put(0x50, 0, 4);
  const size_t optional = 0x58, optional_size = plus ? 240 : 224;
  put(0x54, optional_size, 2);
  put(optional, plus ? 0x20B : 0x10B, 2);
  put(optional + 60, 0x200, 4);  // SizeOfHeaders
  put(optional + (plus ? 108 : 92), 16, 4);
  const size_t directories = optional + (plus ? 112 : 96);
  for (size_t i = 0; i < 16 * 8; ++i) f[directories + i] = 0;
  if (signed_too) {
    put(directories + 32, 0x380, 4);
    put(directories + 36, 0x20, 4);
  }
  const size_t table = optional + optional_size;
  put(table + 16, 0x100, 4);
  put(table + 20, 0x200, 4);
  put(table + 40 + 16, 0x80, 4);
  put(table + 40 + 20, 0x300, 4);
  return f;
}

TEST(ProgramImageEnd, WhereThePeOverlayStarts) {
  auto end = [](const std::string& f) { return ProgramImageEnd(reinterpret_cast<const uint8_t*>(f.data()), f.size()); };
  for (bool plus : {false, true}) {
    for (bool signed_too : {false, true}) {
      const std::string pe = PeProgram(plus, signed_too);
      SCOPED_TRACE(std::string(plus ? "PE32+" : "PE32") + (signed_too ? " signed" : ""));
      EXPECT_EQ(end(pe), pe.size());
      EXPECT_EQ(end(pe + "appended"), pe.size());
      // A section of no raw data (uninitialised data) takes no room in the file.
      std::string bss = pe;
      const size_t second = 0x58 + (plus ? 240 : 224) + 40;
      bss.replace(second + 16, 4, std::string(4, '\0'));
      EXPECT_EQ(end(bss), signed_too ? 0x3A0u : 0x300u);
      // Damaged or foreign headers give 0: data beyond the file, no "PE\0\0", an unknown
      // optional header, e_lfanew past the end.
      EXPECT_EQ(end(pe.substr(0, pe.size() - 1)), 0u);
      for (auto [at, value] : {std::pair{0x41, 'X'}, {0x58, 0x07}, {0x3D, 0x7F}}) {
        std::string damaged = pe;
        damaged[size_t(at)] = char(value);
        EXPECT_EQ(end(damaged), 0u) << "byte " << at;
      }
    }
  }
  // A package appended to a PE program is found after it, not at a marker inside it.
  const std::string m = MarkerBytes();
  std::string pe = PeProgram(true, false);
  pe.replace(0x200, m.size() + 3, m + "old");
  const std::string file = pe + m + "pkg";
  FileImage image{std::vector<uint8_t>(file.begin(), file.end())};
  auto package = image.FindPackage();
  ASSERT_TRUE(package);
  EXPECT_EQ(package->data(), image.data() + pe.size() + 16);
}

TEST(FileImage, PackageAfterTheProgramOrTheFirstMarkerWithin) {
  const std::string m = MarkerBytes();
  const std::string elf = ElfProgram(true, 40);
  // The 64-bit program is 224 bytes long. In the case across its end the marker begins at 219,
  // while the search starts at 224 - 15 = 209, early enough to meet it.
  struct Case {
    const char* what;
    std::string file;
    std::optional<size_t> start;
  } cases[] = {
      {"after the program", elf + m + "pkg", elf.size() + 16},
      {"the first of two after it", elf + m + "one" + m + "two", elf.size() + 16},
      // The program's last bytes begin the marker: the match runs past the program's end.
      {"across the program's end", elf.substr(0, elf.size() - 5) + m + "pkg", elf.size() - 5 + 16},
      // Nothing after the program: the whole file is searched as before.
      {"only within the program", elf.substr(0, 100) + m + elf.substr(116), 116},
      {"none", elf + "pkg", std::nullopt},
      {"not an executable", "program" + m + "pkg", 23},
  };
  for (const Case& c : cases) {
    FileImage image{std::vector<uint8_t>(c.file.begin(), c.file.end())};
    auto package = image.FindPackage();
    // Stops on a mismatch, because c.start is dereferenced below whenever a package was found.
    ASSERT_EQ(package.has_value(), c.start.has_value()) << c.what;
    if (!package) continue;
    // Equal pointers, not just equal bytes: the package is a view into the image.
    EXPECT_EQ(package->data(), image.data() + *c.start) << c.what;
    // The package runs to the end of the file, so a second marker is simply part of its bytes.
    EXPECT_EQ(package->length(), c.file.size() - *c.start) << c.what;
  }
}

TEST(MapFileImage, ThisProgramWithAPackageAppended) {
  auto self = ReadFileImage("/proc/self/exe");
  ASSERT_TRUE(self);
  PackageWriter w;
  w.SetRootScript("root bytes");
  const std::string package = w.Build();
  base::testing::TempDir temp;
  const std::string path = temp.path() + "/player";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(self->data()), std::streamsize(self->size()));
    out << package;
  }
  auto image = MapFileImage(path);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), self->size() + package.size());
  auto found = image->FindPackage();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data(), image->data() + self->size() + kPackageMarkerSize);
  EXPECT_EQ(Text(found->RootScript()), "root bytes");
  EXPECT_FALSE(MapFileImage(temp.path() + "/missing"));
}

TEST(PackageSettings, DefaultsAndStoredValues) {
  // A container with one script chunk and no settings, so each field must come from its default.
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

  // Each stored value differs from its default, so a setting that was not read cannot pass by
  // accident.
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
  // More than 32 bits can hold, so this would fail if the value were cut to four bytes on the way.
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
  // The four-byte body 0xFFFFFFFF is widened without its sign, giving 4294967295 and not -1.
  EXPECT_EQ(PackageOf(sb::IntField(Tag("RTM"), -1)).ReadSettings().RTM, 4294967295LL);
  EXPECT_EQ(PackageOf(sb::IntField(Tag("RTM"), 2500)).ReadSettings().RTM, 2500);
  // Neither 4 nor 8 bytes: the default.
  EXPECT_EQ(PackageOf(sb::RawField(Tag("RTM"), "123456")).ReadSettings().RTM, 0);
}

TEST(FindPackagedScript, NamesNumberedWithoutGaps) {
  // The index keeps the lowest number for a repeated name, so "a.rvs" stays at 1 and the bytes at
  // 3 are not reached by name. "noscript.rvs" is indexed at 4 but has no script chunk, which also
  // gives nothing.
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
  // An empty name counts as no name. At index 1 it ends the numbering, so "b" at 2 is not indexed
  // although its name and bytes are stored; only index 0 may be skipped.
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
  // The name "b" comes before the empty chunk and is indexed, but its script comes after it and is
  // not gathered.
  EXPECT_EQ(Text(p.FindPackagedScript(u"b")), "<none>");
  // A default Package has no name index at all, and the lookup must answer without one.
  EXPECT_EQ(Text(Package().FindPackagedScript(u"a")), "<none>");
}

TEST(PackageWriter, BuildsWhatTheReaderFinds) {
  PackageWriter w;
  w.SetRootScript("root bytes");
  w.AddScript(u"one.rvs", "first");
  w.AddScript(u"two.rvs", "second");
  // Settings are collected and written ahead of the scripts, so setting one after AddScript
  // changes nothing in the layout.
  w.SetInt(Tag("REP"), 4);
  // The literal is split because the E would otherwise be read as a third hex digit. The text has
  // the ELF magic but a blank where the class belongs, so the program end is 0 and the marker is
  // sought from the first byte.
  const std::string file = "\x7F" "ELF program" + w.Build();
  FileImage image{std::vector<uint8_t>(file.begin(), file.end())};
  auto package = image.FindPackage();
  ASSERT_TRUE(package);
  // 12 bytes of program text, then the 16 of the marker.
  EXPECT_EQ(package->data(), image.bytes.data() + 12 + 16);
  EXPECT_EQ(Text(package->RootScript()), "root bytes");
  EXPECT_EQ(Text(package->FindPackagedScript(u"one.rvs")), "first");
  EXPECT_EQ(Text(package->FindPackagedScript(u"two.rvs")), "second");
  EXPECT_EQ(package->ReadSettings().REP, 4);
  // HKSK was not set, so the writer stores no chunk for it and the reader supplies 113.
  EXPECT_EQ(package->ReadSettings().HKSK, 113);
}

TEST(ReadFileImage, WholeFileOrNothing) {
  base::testing::TempDir temp;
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
