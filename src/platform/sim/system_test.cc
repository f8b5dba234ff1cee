// The system: the default end of a run on log-off, shutdown or restart, and files, folders and
// libraries on the real system with Windows error codes.
#include "platform/sim/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/posix/posix_test_util.h"
#include "platform/sim/clock.h"
#include "platform/sim/sim_test_util.h"

namespace runvex::platform::sim {
namespace {

namespace fs = std::filesystem;

using posix::testing::ScopedEnv;
using posix::testing::TempDir;
using testing::ReadFile;
using testing::WriteFile;

// A system that traces nowhere.
struct SystemOn {
  SystemOn() : clock(Scenario{}), trace(clock), system(trace, Scenario{}) {}
  // Members are built in this order and it matters: trace keeps a reference to clock, and system
  // keeps one to trace. No stream is set and nothing is kept, so active() is false and no records
  // are built.
  VirtualClock clock;
  TraceWriter trace;
  System system;
};

// EXPECT_EXIT runs the block in a child process, so std::exit ends only the child. The parent then
// reads the file the child wrote, which is why the folder is created outside the block.
TEST(SimSystemTest, DefaultExitEndsTheTraceAndTheProcess) {
  TempDir dir;
  const std::string path = dir / "trace.jsonl";
  EXPECT_EXIT(
      {
        std::ofstream out(path);
        VirtualClock clock{Scenario{}};
        TraceWriter trace(clock);
        trace.SetStream(&out);
        System system(trace, Scenario{});
        clock.Sleep(2000);
        system.ExitWindows(kExitShutdown | kExitForce, 0);
        std::_Exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
  // Both records carry 2000 because nothing moves the clock after the sleep. Mode is 1 although
  // kExitForce was passed too, since that bit is not recorded.
  EXPECT_EQ(ReadFile(path),
            "{\"t\":2000,\"op\":\"exit_system\",\"mode\":1}\n{\"t\":2000,\"op\":\"end\",\"code\":0}\n");
}

TEST(SimFilesTest, CopyAndDeleteGiveWindowsErrorCodes) {
  TempDir dir;
  SystemOn on;
  System& d = on.system;
  // Widens byte by byte, which is right only for ASCII paths.
  auto u = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  WriteFile(dir / "a.txt", "alpha");
  WriteFile(dir / "b.txt", "beta");
  uint32_t error = 0;

  EXPECT_TRUE(d.CopyFile(u(dir / "a.txt"), u(dir / "c.txt"), false, &error));
  EXPECT_EQ(ReadFile(dir / "c.txt"), "alpha");
  // The target exists and overwrite is false: the code is 80 (ERROR_FILE_EXISTS) and the old
  // content stays.
  EXPECT_FALSE(d.CopyFile(u(dir / "a.txt"), u(dir / "b.txt"), false, &error));
  EXPECT_EQ(error, 80u);
  EXPECT_EQ(ReadFile(dir / "b.txt"), "beta");
  EXPECT_TRUE(d.CopyFile(u(dir / "a.txt"), u(dir / "b.txt"), true, &error));
  EXPECT_EQ(ReadFile(dir / "b.txt"), "alpha");
  // Onto itself: refused, and the file keeps its content.
  EXPECT_FALSE(d.CopyFile(u(dir / "a.txt"), u(dir / "a.txt"), true, &error));
  EXPECT_EQ(error, 32u);
  EXPECT_EQ(ReadFile(dir / "a.txt"), "alpha");

  struct Case {
    std::string from, to;
    uint32_t error;
  };
  // A missing file in an existing folder gives 2, a missing folder or a file used as a folder
  // gives 3, and a folder as source or target gives 5. Overwrite is true throughout, so an
  // existing target cannot cause 80 instead.
  const Case copies[] = {
      {dir / "missing.txt", dir / "x.txt", 2},
      {dir / "nofolder/missing.txt", dir / "x.txt", 3},
      {dir / "a.txt", dir / "nofolder/x.txt", 3},
      {dir / "a.txt/inner", dir / "x.txt", 3},
      {dir.path(), dir / "x.txt", 5},
      {dir / "a.txt", dir.path(), 5},
  };
  for (const Case& c : copies) {
    // Reset so that a code left by the case before cannot satisfy the check.
    error = 0;
    EXPECT_FALSE(d.CopyFile(u(c.from), u(c.to), true, &error)) << c.from << " -> " << c.to;
    EXPECT_EQ(error, c.error) << c.from << " -> " << c.to;
  }
  // Refused copies must not leave an empty or partial target behind.
  EXPECT_FALSE(d.PathExists(u(dir / "x.txt")));

  EXPECT_TRUE(d.DeleteFile(u(dir / "c.txt"), &error));
  EXPECT_FALSE(d.PathExists(u(dir / "c.txt")));
  // The first case relies on the successful delete above: deleting c.txt a second time gives 2.
  const Case deletes[] = {
      {dir / "c.txt", "", 2},
      {dir / "nofolder/c.txt", "", 3},
      {dir.path(), "", 5},
  };
  for (const Case& c : deletes) {
    error = 0;
    EXPECT_FALSE(d.DeleteFile(u(c.from), &error)) << c.from;
    EXPECT_EQ(error, c.error) << c.from;
  }
  // Root is not bound by permission bits, so these refusals would not happen for it.
  if (::geteuid() != 0) {
    fs::create_directory(dir / "locked");
    WriteFile(dir / "locked/f", "x");
    ::chmod((dir / "locked").c_str(), 0500);
    // Mode 0500 lets the folder be entered but not changed. Removing a file needs write permission
    // on its folder, whatever the file's own mode is.
    EXPECT_FALSE(d.DeleteFile(u(dir / "locked/f"), &error));
    EXPECT_EQ(error, 5u);
    EXPECT_FALSE(d.CopyFile(u(dir / "a.txt"), u(dir / "locked/g"), false, &error));
    EXPECT_EQ(error, 5u);
    ::chmod((dir / "locked").c_str(), 0700);
  }
}

TEST(SimFilesTest, ListFilesMatchesRegularFilesInNameOrder) {
  TempDir dir;
  SystemOn on;
  System& d = on.system;
  // The names cover a difference in case only, an empty stem, a longer ending and no ending at
  // all. Having both a.plx and a.PLX needs a case-sensitive file system.
  for (const char* name : {"b.plx", "a.plx", "c.txt", "a.PLX", ".plx", "ab.plx.bak", "x"}) {
    WriteFile(dir / name, "");
  }
  // Its name fits *.plx, yet it must not appear in the results, because it is a folder.
  fs::create_directory(dir / "dir.plx");
  const std::u16string folder(dir.path().begin(), dir.path().end());
  struct Case {
    std::u16string pattern;
    std::vector<std::u16string> names;
  };
  // A star may match nothing, so *.plx takes .plx, while ? needs exactly one character and drops
  // it. Case counts in matching and in order: a.PLX sorts before a.plx because 'P' is below 'p'.
  // An empty pattern matches no name.
  const Case cases[] = {
      {u"*.plx", {u".plx", u"a.plx", u"b.plx"}},
      {u"?.plx", {u"a.plx", u"b.plx"}},
      {u"*", {u".plx", u"a.PLX", u"a.plx", u"ab.plx.bak", u"b.plx", u"c.txt", u"x"}},
      {u"*.plx*", {u".plx", u"a.plx", u"ab.plx.bak", u"b.plx"}},
      {u"x", {u"x"}},
      {u"", {}},
      {u"*a*b*c*d*e*f*g*h*i*j*k*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.ListFiles(folder, c.pattern), c.names)
        << std::string(c.pattern.begin(), c.pattern.end());
  }
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(d.ListFiles(folder + u"/missing", u"*").empty());
}

TEST(SimFilesTest, ProgramPathAppDataAndLibraries) {
  SystemOn on;
  System& d = on.system;
  const std::u16string program = d.ProgramPath();
  EXPECT_TRUE(d.PathExists(program));
  // Tied to the name of the test binary: renaming that target breaks this check.
  EXPECT_NE(program.find(u"runvex_sim_tests"), std::u16string::npos);
  EXPECT_FALSE(d.PathExists(u""));

  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg-here");
    EXPECT_EQ(d.AppDataFolder(), u"/tmp/xdg-here");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    // Without HOME there is no expected value to build, so nothing is checked.
    if (const char* home = std::getenv("HOME")) {
      EXPECT_EQ(d.AppDataFolder(), base::Utf8ToUtf16(std::string(home) + "/.config"));
    }
  }

  EXPECT_EQ(d.LoadLibrary(u""), nullptr);
  EXPECT_EQ(d.LoadLibrary(u"/nonexistent/libnothing.so"), nullptr);
  // malloc exists in the running process, so a null answer shows that a null library is not taken
  // as a search of the whole program.
  EXPECT_EQ(d.LibrarySymbol(nullptr, "malloc"), nullptr);
  // A bare name, left to the system's library search; libm.so.6 is the glibc name on Linux.
  void* libm = d.LoadLibrary(u"libm.so.6");
  ASSERT_NE(libm, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(d.LibrarySymbol(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(d.LibrarySymbol(libm, "no_such_symbol_here"), nullptr);
  d.FreeLibrary(libm);
  d.FreeLibrary(nullptr);
}

// A copy reads its source to the end: from a device that has none, or a FIFO nobody writes (whose
// opening alone would block), it would never return. Only regular files are copied.
TEST(EndlessCopy, SourcesThatAreNotRegularFilesAreRefused) {
  std::string dir = (std::filesystem::temp_directory_path() / "sim_limits_XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here `dir` holds the real folder name.
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  SystemOn on;
  for (const std::string& from : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(from);
    uint32_t error = 0;
    // The target does not exist and overwrite is allowed, so only the source can be the reason for
    // refusal.
    EXPECT_FALSE(on.system.CopyFile(base::Utf8ToUtf16(from), base::Utf8ToUtf16(dir + "/copy"), true, &error));
    EXPECT_EQ(error, kErrorAccessDenied);
    EXPECT_FALSE(std::filesystem::exists(dir + "/copy"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace runvex::platform::sim
