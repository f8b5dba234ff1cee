// The services of a Windows system apart from the desktop, the counterparts of
// platform/posix/services.h: the C runtime's local time (the system's time zone), the ANSI code
// page, whole files over a file mapping, the file system and SQLite from "sqlite3.dll". The
// spreadsheet application (Excel) and ADO connections, both through COM automation, are
// platform/win32's, which the player's main installs beside these: the tools need neither.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace runvex::platform::winsys {

/// Calendar time, the local time of the system's time zone and its inverse.
class LocalClock : public Clock {
 public:
  int64_t CalendarTime() override;
  LocalTime ToLocalTime(int64_t calendar_time) override;
  int64_t FromLocalTime(const LocalTime& local) override;
};

/// The ANSI code page (CP_ACP) through MultiByteToWideChar and WideCharToMultiByte.
class AnsiCodePage : public AnsiCharset {
 public:
  std::u16string ToUtf16(std::string_view bytes) override;
  bool FromUtf16(std::u16string_view text, std::string* bytes) override;
};

/// No ADO connection (the player's platform/win32 adds them); SQLite from "sqlite3.dll".
class SystemDatabases : public Databases {
 public:
  std::unique_ptr<DatabaseConnection> Connect(const std::u16string& connection_string) override;
  std::u16string SqliteLibraryName() override;
};

/// Whole files mapped read-only (CreateFileMappingW, MapViewOfFile); the path is UTF-8.
class MappedFiles : public FileMapper {
 public:
  std::unique_ptr<FileBytes> MapWholeFile(const std::string& path) override;
};

/// The C++ library's file system (UTF-16 paths on Windows too) with the system's own copy and
/// delete (files.h), which give the system's error codes.
class SystemFiles : public StandardFiles {
 public:
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error) override;
  bool DeleteFile(const std::u16string& path, uint32_t* error) override;
};

/// All of them, as a program's main on Windows hands them to its player session.
class SystemServices {
 public:
  SystemServices() = default;
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  Services services() { return Services{&clock_, &charset_, &databases_, &mapped_, nullptr, &files_}; }

 private:
  LocalClock clock_;
  AnsiCodePage charset_;
  SystemDatabases databases_;
  MappedFiles mapped_;
  SystemFiles files_;
};

}  // namespace runvex::platform::winsys
