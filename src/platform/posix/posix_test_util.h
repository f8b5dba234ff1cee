// Shared helpers of the Linux backends' tests: a folder of each test's own and an environment
// variable set for a scope.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace runvex::platform::posix::testing {

/// A fresh folder under the temporary folder, removed with everything in it at the end, also
/// where a test took its owner's rights away. When none can be made the test fails, and the
/// path names a folder that does not exist, so that nothing is written elsewhere.
class TempDir {
 public:
  TempDir() {
    std::string p = (std::filesystem::temp_directory_path() / "rvx_test_XXXXXX").string();
    if (::mkdtemp(p.data())) {
      path_ = p;
      made_ = true;
    } else {
      ADD_FAILURE() << "cannot make a temporary folder";
    }
  }
  ~TempDir() {
    if (!made_) return;
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// Whether the folder was made.
  bool made() const { return made_; }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_ = "/nonexistent/rvx_test";
  bool made_ = false;
};

/// Sets an environment variable (null removes it) and puts the old value back at the end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(name, value);
  }
  ~ScopedEnv() { Set(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void Set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace runvex::platform::posix::testing
