#include "platform/winsys/services.h"

#include "platform/winsys/windows_api.h"

#include <climits>
#include <ctime>

#include "platform/winsys/files.h"
#include "platform/winsys/wide.h"

namespace runvex::platform::winsys {

int64_t LocalClock::CalendarTime() { return int64_t(::_time64(nullptr)); }

LocalTime LocalClock::ToLocalTime(int64_t calendar_time) {
  ::_tzset();
  const __time64_t t = calendar_time;
  std::tm tm{};
  if (::_localtime64_s(&tm, &t) != 0) return LocalTime{};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     tm.tm_wday, tm.tm_yday};
}

int64_t LocalClock::FromLocalTime(const LocalTime& local) {
  std::tm tm = ToTm(local);
  return int64_t(::_mktime64(&tm));  // -1 when it cannot be represented
}

std::u16string AnsiCodePage::ToUtf16(std::string_view bytes) {
  std::u16string out;
  if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return out;
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  if (n <= 0) return std::u16string(bytes.size(), u'\uFFFD');
  std::wstring wide(size_t(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), n);
  return Narrow16(wide);
}

bool AnsiCodePage::FromUtf16(std::u16string_view text, std::string* bytes) {
  bytes->clear();
  if (text.empty()) return true;
  if (text.size() > size_t(INT_MAX)) return false;
  const std::wstring wide = Wide(text);
  BOOL lossy = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, "?", &lossy);
  if (n <= 0) return false;
  bytes->resize(size_t(n));
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), bytes->data(), n, "?", &lossy);
  return true;
}

std::unique_ptr<DatabaseConnection> SystemDatabases::Connect(const std::u16string&) {
  return nullptr;
}

std::u16string SystemDatabases::SqliteLibraryName() { return u"sqlite3.dll"; }

namespace {

class MappedView : public FileBytes {
 public:
  MappedView(const void* view, size_t size) : view_(view), size_(size) {}
  ~MappedView() override { ::UnmapViewOfFile(view_); }
  const uint8_t* data() const override { return static_cast<const uint8_t*>(view_); }
  size_t size() const override { return size_; }

 private:
  const void* view_;
  size_t size_;
};

}  // namespace

std::unique_ptr<FileBytes> MappedFiles::MapWholeFile(const std::string& path) {
  // Others may read and even rename the file while it is mapped; the running program's own
  // file is what this is for, and Windows keeps that from being written.
  HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::unique_ptr<FileBytes> result;
  LARGE_INTEGER size{};
  BY_HANDLE_FILE_INFORMATION info{};
  // Only a regular file of a size this process can map: a folder or a device gives nothing.
  if (::GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && uint64_t(size.QuadPart) <= SIZE_MAX) {
    HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping) {
      const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      // The view keeps the mapping alive; the handles are not needed past here.
      ::CloseHandle(mapping);
      if (view) result = std::make_unique<MappedView>(view, size_t(size.QuadPart));
    }
  }
  ::CloseHandle(file);
  return result;
}

bool SystemFiles::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                           uint32_t* error) {
  return winsys::CopyFile(from, to, overwrite, error);
}

bool SystemFiles::DeleteFile(const std::u16string& path, uint32_t* error) {
  return winsys::DeleteFile(path, error);
}

}  // namespace runvex::platform::winsys
