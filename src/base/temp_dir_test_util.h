// A folder of each test's own under the temporary folder, removed with everything in it at the
// end, also where a test took its owner's rights away. Paths are UTF-8 with "/" between names,
// which Windows takes too. When none can be made the test fails, and the path names a folder
// that does not exist, so that nothing is written elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace runvex::base::testing {

class TempDir {
 public:
  TempDir() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::random_device random;
    for (int attempt = 0; !ec && attempt < 100; ++attempt) {
      const std::filesystem::path p = base / ("rvx_test_" + std::to_string(random()));
      if (std::filesystem::create_directory(p, ec)) {
        // The owner's alone, as mkdtemp makes it: the plug-in trust checks refuse shared folders.
        std::filesystem::permissions(p, std::filesystem::perms::owner_all, ec);
        const std::u8string utf8 = p.generic_u8string();
        path_.assign(utf8.begin(), utf8.end());
        made_ = true;
        return;
      }
    }
    ADD_FAILURE() << "cannot make a temporary folder";
  }
  ~TempDir() {
    if (!made_) return;
    std::error_code ec;
    const std::filesystem::path p(std::u8string(path_.begin(), path_.end()));
    std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(p, ec);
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

}  // namespace runvex::base::testing
