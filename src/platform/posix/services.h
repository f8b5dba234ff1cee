// The services of a Linux system apart from the desktop: the C library's local time, the
// locale's character set, unixODBC and the SQLite library, mapped files and LibreOffice Calc. The sim
// installs them as the real player does, so a dry run reads files, databases and workbooks as
// a real run would; its clock stays its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/services.h"
#include "platform/posix/spreadsheets.h"

namespace runvex::platform::posix {

/// Calendar time, local time and mktime of the C library, in the zone TZ names.
class LocalClock : public Clock {
 public:
  int64_t CalendarTime() override;
  LocalTime ToLocalTime(int64_t calendar_time) override;
  int64_t FromLocalTime(const LocalTime& local) override;
};

/// The locale's character set (encoding.h).
class LocaleCharset : public AnsiCharset {
 public:
  std::u16string ToUtf16(std::string_view bytes) override;
  bool FromUtf16(std::u16string_view text, std::string* bytes) override;
};

/// unixODBC's driver manager for ADO connections (odbc_connection.h), "libsqlite3.so.0" for
/// SQLite.
class SystemDatabases : public Databases {
 public:
  std::unique_ptr<DatabaseConnection> Connect(const std::u16string& connection_string) override;
  std::u16string SqliteLibraryName() override;
};

/// Whole files mapped read-only with mmap; a file that cannot be mapped is read instead.
class MappedFiles : public FileMapper {
 public:
  std::unique_ptr<FileBytes> MapWholeFile(const std::string& path) override;
};

/// The C++ library's file system with the Linux calls' own copy and delete (files.h), which
/// tell a FIFO or a device from a file before they open it.
class SystemFiles : public StandardFiles {
 public:
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error) override;
  bool DeleteFile(const std::u16string& path, uint32_t* error) override;
};

/// All of them, as a program's main on Linux hands them to its player session (or installs them
/// with ScopedServices); they must outlive what they are handed to.
class SystemServices {
 public:
  SystemServices() = default;
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  Services services() {
    return Services{&clock_, &charset_, &databases_, &mapped_, &spreadsheets_, &files_};
  }

 private:
  LocalClock clock_;
  LocaleCharset charset_;
  SystemDatabases databases_;
  MappedFiles mapped_;
  ModuleSpreadsheets spreadsheets_;
  SystemFiles files_;
};

}  // namespace runvex::platform::posix
