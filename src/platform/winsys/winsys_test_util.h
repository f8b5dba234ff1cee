// Shared helpers of the Windows backends' tests: a folder of each test's own under the
// temporary folder, removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/winsys/windows_api.h"

namespace runvex::platform::winsys::testing {

class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, base);
    for (unsigned n = ::GetTickCount(); ; ++n) {
      std::wstring p = std::wstring(base) + L"rvx_test_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                       std::to_wstring(n);
      if (::CreateDirectoryW(p.c_str(), nullptr)) {
        path_ = p;
        return;
      }
      if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return;
      }
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder, and a name in it, as the UTF-16 paths of the boundary.
  std::u16string path() const { return std::u16string(path_.begin(), path_.end()); }
  std::u16string operator/(const std::u16string& name) const { return path() + u"\\" + name; }
  /// Writes a file of the folder.
  void Write(const std::u16string& name, const std::string& bytes) const {
    std::wstring p = path_ + L"\\" + std::wstring(name.begin(), name.end());
    std::ofstream(std::filesystem::path(p), std::ios::binary) << bytes;
  }

 private:
  std::wstring path_;
};

}  // namespace runvex::platform::winsys::testing
