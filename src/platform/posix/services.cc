/*
 * Implements the Linux services by passing calls on to the C library, the ANSI encoding helpers,
 * the ODBC layer and the posix file functions. The methods store nothing in their objects, so
 * calls need no particular order. Mapping a file hands the caller a FileBytes that owns its bytes,
 * either a real mapping or a heap copy filled by reading, and both are used the same way.
 */
#include "platform/posix/services.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

#include "platform/posix/encoding.h"
#include "platform/posix/files.h"
#include "platform/posix/odbc_connection.h"

namespace runvex::platform::posix {

int64_t LocalClock::CalendarTime() { return int64_t(::time(nullptr)); }

LocalTime LocalClock::ToLocalTime(int64_t calendar_time) {
  ::tzset();  // follow a TZ changed since the last call
  const std::time_t t = std::time_t(calendar_time);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return LocalTime{};
  // tm_year counts from 1900 and is an int, so the sum is made in 64 bits: 2147481748 + 1900 is
  // 2147483648, one past INT32_MAX, and gives the default LocalTime.
  const int64_t year = int64_t(tm.tm_year) + 1900;
  if (year > INT32_MAX) return LocalTime{};
  return {int32_t(year), tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,     tm.tm_sec,     tm.tm_wday, tm.tm_yday};
}

int64_t LocalClock::FromLocalTime(const LocalTime& local) {
  std::tm tm = ToTm(local);
  return int64_t(::mktime(&tm));  // -1 when it cannot be represented
}

std::u16string LocaleCharset::ToUtf16(std::string_view bytes) { return AnsiToUtf16(bytes); }

bool LocaleCharset::FromUtf16(std::u16string_view text, std::string* bytes) {
  return Utf16ToAnsi(text, bytes);
}

std::unique_ptr<DatabaseConnection> SystemDatabases::Connect(const std::u16string& connection_string) {
  return odbc::Connect(connection_string);
}

std::u16string SystemDatabases::SqliteLibraryName() { return u"libsqlite3.so.0"; }

namespace {

// Owns one mapping: address and size must be those of the mmap call, since the destructor unmaps
// exactly that range, and data() is valid only while the object lives.
class MappedBytes : public FileBytes {
 public:
  MappedBytes(void* address, size_t size) : address_(address), size_(size) {}
  ~MappedBytes() override { ::munmap(address_, size_); }
  const uint8_t* data() const override { return static_cast<const uint8_t*>(address_); }
  size_t size() const override { return size_; }

 private:
  void* address_;
  size_t size_;
};

class ReadBytes : public FileBytes {
 public:
  const uint8_t* data() const override { return bytes.data(); }
  size_t size() const override { return bytes.size(); }
  std::vector<uint8_t> bytes;
};

// The whole file by read(2), for files that cannot be mapped.
std::unique_ptr<FileBytes> ReadWhole(int fd, size_t size) {
  auto held = std::make_unique<ReadBytes>();
  held->bytes.resize(size);
  size_t done = 0;
  while (done < size) {
    // A read may return less than asked, so each round continues at done: with size 70000 and a
    // first read of 65536, the next asks for 4464 bytes at offset 65536.
    const ssize_t n = ::pread(fd, held->bytes.data() + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return nullptr;  // an error, or the file shrank while it was read
    done += size_t(n);
  }
  return held;
}

}  // namespace

std::unique_ptr<FileBytes> MappedFiles::MapWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::unique_ptr<FileBytes> result;
  // Only a regular file has a length to read; a folder or a device gives nothing.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const size_t size = size_t(st.st_size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address != MAP_FAILED) {
      // The mapping keeps its own hold on the file, so it outlives the descriptor closed below.
      result = std::make_unique<MappedBytes>(address, size);
    } else {
      result = ReadWhole(fd, size);
    }
  }
  ::close(fd);
  return result;
}

bool SystemFiles::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                           uint32_t* error) {
  return posix::CopyFile(from, to, overwrite, error);
}

bool SystemFiles::DeleteFile(const std::u16string& path, uint32_t* error) {
  return posix::DeleteFile(path, error);
}

}  // namespace runvex::platform::posix
