// Plug-ins load only from places the user controls: each hostile set-up around a program
// folder with its PLUGIN folder is refused with its reason, before any of the file's code runs.
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/posix/files.h"
#include "platform/posix/posix_test_util.h"
#include "runvex/plugin.h"

namespace runvex::platform::posix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

#ifdef RUNVEX_TEST_PLUGIN_DIR
constexpr const char* kPluginBuilds = RUNVEX_TEST_PLUGIN_DIR;
#else
constexpr const char* kPluginBuilds = nullptr;
#endif

// The version field of a loaded plug-in's record: tells the test builds apart.
int32_t RecordVersion(void* library) {
  auto* record = static_cast<FunctionModule*>(LibrarySymbol(library, "_PLUGIN"));
  return record ? record->version : -1;
}

uid_t Nobody() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

// A program folder "prog" (0755) holding PLUGIN (0755) with the good test plug-in as A.plx
// (0755), inside a private temporary folder; the program folder is the trusted root.
class PluginTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kPluginBuilds) GTEST_SKIP() << "the test plug-ins are not built";
    ASSERT_TRUE(tmp_.made());
    Build();
  }

  // The set-up afresh, whatever a case left behind.
  void Build() {
    fs::remove_all(prog_);
    fs::remove_all(tmp_ / "shared");
    fs::create_directory(prog_);
    fs::create_directory(plugin_);
    Chmod(prog_, 0755);
    Chmod(plugin_, 0755);
    Put("good", plx_);
  }

  static void Chmod(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }
  static void Put(const char* build, const std::string& to) {
    fs::copy_file(fs::path(kPluginBuilds) / (std::string(build) + ".so"), to, fs::copy_options::overwrite_existing);
    Chmod(to, 0755);
  }

  void* Load(std::string* refusal) { return LoadTrustedLibrary(plx_, prog_, refusal); }

  TempDir tmp_;
  const std::string prog_ = tmp_ / "prog";
  const std::string plugin_ = prog_ + "/PLUGIN";
  const std::string plx_ = plugin_ + "/A.plx";
};

TEST_F(PluginTrustTest, HostileSetUpsAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::function<void()> set_up;
    std::string refusal;  // empty: loaded
  } cases[] = {
      {"the user's own set-up", [] {}, ""},
      {"a world-writable PLUGIN folder", [&] { Chmod(plugin_, 0777); }, "folder " + plugin_ + " is writable by others"},
      {"a sticky world-writable PLUGIN folder", [&] { Chmod(plugin_, 01777); },
       "folder " + plugin_ + " is writable by others"},
      {"a group-writable PLUGIN folder", [&] { Chmod(plugin_, 0775); },
       "folder " + plugin_ + " is writable by its group"},
      {"a world-writable program folder", [&] { Chmod(prog_, 0777); }, "folder " + prog_ + " is writable by others"},
      {"a group-writable plug-in", [&] { Chmod(plx_, 0775); }, "writable by its group"},
      {"a world-writable plug-in", [&] { Chmod(plx_, 0757); }, "writable by others"},
      {"a symlinked plug-in",
       [&] {
         Put("good", prog_ + "/real.plx");
         fs::remove(plx_);
         fs::create_symlink(prog_ + "/real.plx", plx_);
       },
       "a symbolic link"},
      {"PLUGIN as a symlink to a sticky world-writable folder",
       [&] {
         const std::string shared = tmp_ / "shared";
         fs::create_directory(shared);
         Chmod(shared, 01777);
         Put("good", shared + "/A.plx");
         fs::remove_all(plugin_);
         fs::create_directory_symlink(shared, plugin_);
       },
       "folder " + plugin_ + " is a symbolic link"},
      {"PLUGIN as a symlink to a folder of the user's own",
       [&] {
         const std::string own = prog_ + "/own";
         fs::rename(plugin_, own);
         fs::create_directory_symlink(own, plugin_);
       },
       "folder " + plugin_ + " is a symbolic link"},
      {"a FIFO in place of the plug-in",
       [&] {
         fs::remove(plx_);
         ASSERT_EQ(::mkfifo(plx_.c_str(), 0644), 0);
       },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    c.set_up();
    std::string refusal = "not set";
    void* library = Load(&refusal);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(library != nullptr, c.refusal.empty());
    if (library) {
      EXPECT_EQ(RecordVersion(library), 51);
      FreeLibrary(library);
    }
  }
}

TEST_F(PluginTrustTest, AnotherUsersFilesAreRefused) {
  // Only root can give a file away.
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's files needs root";
  ASSERT_EQ(::chown(plx_.c_str(), Nobody(), Nobody()), 0);
  std::string refusal;
  EXPECT_EQ(Load(&refusal), nullptr);
  EXPECT_EQ(refusal, "owned by another user (uid " + std::to_string(Nobody()) + ")");
  ASSERT_EQ(::chown(plx_.c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(plugin_.c_str(), Nobody(), Nobody()), 0);
  EXPECT_EQ(Load(&refusal), nullptr);
  EXPECT_EQ(refusal, "folder " + plugin_ + " is owned by another user (uid " + std::to_string(Nobody()) + ")");
}

TEST_F(PluginTrustTest, WhatCannotBeLoadedIsNoRefusal) {
  std::string refusal = "not set";
  EXPECT_EQ(LoadTrustedLibrary(plugin_ + "/Missing.plx", prog_, &refusal), nullptr);
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(LoadTrustedLibrary(prog_ + "/nofolder/A.plx", prog_, &refusal), nullptr);
  EXPECT_EQ(refusal, "");
  std::ofstream(plugin_ + "/Broken.plx") << "not a shared object";
  Chmod(plugin_ + "/Broken.plx", 0644);
  EXPECT_EQ(LoadTrustedLibrary(plugin_ + "/Broken.plx", prog_, &refusal), nullptr);
  EXPECT_EQ(refusal, "");
  // A folder cannot be loaded either.
  EXPECT_EQ(LoadTrustedLibrary(plugin_, prog_, &refusal), nullptr);
  EXPECT_EQ(refusal, "not a regular file");
}

TEST_F(PluginTrustTest, APathThatGoesUpIsRefused) {
  // "PLUGIN/../../x" would reach folders that were never checked.
  std::string refusal;
  EXPECT_EQ(LoadTrustedLibrary(plugin_ + "/../PLUGIN/A.plx", prog_, &refusal), nullptr);
  EXPECT_EQ(refusal, "its path goes up a folder (\"..\")");
  // A trailing '/' on the root and doubled slashes change nothing.
  void* library = LoadTrustedLibrary(prog_ + "//PLUGIN/./A.plx", prog_ + "/", &refusal);
  EXPECT_NE(library, nullptr) << refusal;
  FreeLibrary(library);
}

TEST_F(PluginTrustTest, EachPlugInIsTheFileThatWasChecked) {
  // The loader knows a plug-in by the descriptor's name: a descriptor number used again after
  // an unload must give the new file, and two plug-ins loaded at once stay apart.
  Put("version52", plugin_ + "/B.plx");
  std::string refusal;
  void* a = Load(&refusal);
  ASSERT_NE(a, nullptr) << refusal;
  EXPECT_EQ(RecordVersion(a), 51);
  void* b = LoadTrustedLibrary(plugin_ + "/B.plx", prog_, &refusal);
  ASSERT_NE(b, nullptr) << refusal;
  EXPECT_NE(a, b);
  EXPECT_EQ(RecordVersion(b), 52);
  FreeLibrary(a);
  FreeLibrary(b);
  for (int i = 0; i < 3; ++i) {
    void* again = LoadTrustedLibrary(plugin_ + "/B.plx", prog_, &refusal);
    ASSERT_NE(again, nullptr) << refusal;
    EXPECT_EQ(RecordVersion(again), 52);
    FreeLibrary(again);
    void* first = Load(&refusal);
    ASSERT_NE(first, nullptr) << refusal;
    EXPECT_EQ(RecordVersion(first), 51);
    FreeLibrary(first);
  }
}

}  // namespace
}  // namespace runvex::platform::posix
