// The services apart from the desktop, which programs without one need too (the tools read
// files and show date-times): the clock and local time (platform/geometry.h), the ANSI
// character set, the databases, whole files mapped or read, the file system, and the
// spreadsheet application, which stands outside the desktop as databases do. Each program's
// main installs what its platform offers; what is not installed answers portably.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace runvex::platform {

/// The character set of text files without a byte-order mark: the ANSI code page on Windows,
/// the user's locale on Linux.
class AnsiCharset {
 public:
  virtual ~AnsiCharset() = default;
  /// Bytes that form no character become U+FFFD each.
  virtual std::u16string ToUtf16(std::string_view bytes) = 0;
  /// Characters the set cannot hold become '?'. False (and no bytes) only when the character
  /// set cannot be used at all.
  virtual bool FromUtf16(std::u16string_view text, std::string* bytes) = 0;
};

/// The rows of one executed statement as ADO's Recordset gives them, one row fetched ahead so
/// that EOF is known before the first MoveNext. A statement without a result set gives a closed
/// recordset: EOF at once, no fields.
class Recordset {
 public:
  virtual ~Recordset() = default;
  /// Past the last row (also after a fetch error).
  virtual bool Eof() = 0;
  /// Columns of the result; 0 past the last row.
  virtual int FieldCount() = 0;
  /// Goes to the next row; errors end the rows.
  virtual void MoveNext() = 0;
  /// A field of the current row as text (numbers and dates as the driver's text); nothing for
  /// SQL NULL, a position out of range, an unknown name, or past the last row. Names are
  /// compared without regard to case, the first of equal names winning.
  virtual std::optional<std::u16string> FieldByIndex(int index) = 0;
  virtual std::optional<std::u16string> FieldByName(const std::u16string& name) = 0;
};

/// An ADO-style database connection.
class DatabaseConnection {
 public:
  virtual ~DatabaseConnection() = default;
  /// Runs SQL text unchanged; null on an error. A statement that matches no row is no error.
  /// Of several results, the first. Recordsets may outlive their connection.
  virtual std::unique_ptr<Recordset> Execute(const std::u16string& sql) = 0;
};

/// The databases the system offers: ADO connections (on Linux an ODBC driver manager) and the
/// SQLite library, which the core loads by name through the desktop.
class Databases {
 public:
  virtual ~Databases() = default;
  /// Connects with an ADO connection string, without a prompt; null when the connection fails or
  /// no driver can be had. Nothing is reported: the string may hold a password.
  virtual std::unique_ptr<DatabaseConnection> Connect(const std::u16string& connection_string) = 0;
  /// The name LoadLibrary finds the SQLite library by.
  virtual std::u16string SqliteLibraryName() = 0;
};

/// The bytes of one whole file, unchanged for the life of the object.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
};

/// Whole files for reading, mapped where the system can map them, so that only the pages read
/// are brought in. A mapped file must not shrink while it is held: the program's own
/// executable, which the system keeps from being written while it runs, is what it is for.
class FileMapper {
 public:
  virtual ~FileMapper() = default;
  /// The regular file's bytes; null when it cannot be opened or read, or is empty.
  virtual std::unique_ptr<FileBytes> MapWholeFile(const std::string& path) = 0;
};

/// What a path names (after symbolic links).
enum class FileKind { kNone, kRegular, kDirectory, kOther };

struct FileStatus {
  FileKind kind = FileKind::kNone;
  uint64_t size = 0;  ///< of a regular file
};

/// Why a file operation failed: the Windows error code (kErrorFileNotFound, ...) and the
/// system's own words for it, as a tool prints them after the path.
struct FileError {
  enum class Kind { kNone, kNotFound, kNotRegular, kTooLarge, kSystem };
  Kind kind = Kind::kNone;
  uint32_t code = 0;
  std::string text;
};

/// One entry of a folder listing.
struct FolderEntry {
  std::u16string name;
  bool is_directory = false;
};

/// How WriteFile puts the bytes in place.
enum class WriteMode {
  kReplace,            ///< the file's bytes become these (created when missing)
  kAppend,             ///< added at the end (created when missing)
  kAtomic,             ///< written beside the file and renamed over it: all of it or nothing
  kAtomicExecutable,   ///< as kAtomic, and the file can be run (rwxr-xr-x where modes exist)
  kCreateNew,          ///< made only where nothing is yet: a name taken fails with kErrorFileExists
};

/// The file system, by UTF-16 paths. Only regular files are read or written: a FIFO or a device
/// would block the playing thread or never end, so it is refused before it is opened.
class Files {
 public:
  virtual ~Files() = default;
  /// What is at `path`; kNone when nothing is or it cannot be reached.
  virtual FileStatus Stat(const std::u16string& path) = 0;
  /// The regular file's bytes, whole. A file longer than `max_bytes` fails with kTooLarge,
  /// before it is read when its size shows it.
  virtual bool ReadFile(const std::u16string& path, uint64_t max_bytes, std::string* bytes,
                        FileError* error) = 0;
  /// At most `count` bytes from the start of a regular file.
  virtual bool ReadFileStart(const std::u16string& path, size_t count, std::string* bytes) = 0;
  virtual bool WriteFile(const std::u16string& path, std::string_view bytes, WriteMode mode,
                         FileError* error) = 0;
  /// CopyFile of regular files; on failure false and the Windows error code in *error.
  virtual bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                        uint32_t* error) = 0;
  /// DeleteFile; on failure false and the Windows error code in *error.
  virtual bool DeleteFile(const std::u16string& path, uint32_t* error) = 0;
  /// Moves a regular file to a new name in the same file system; a regular file there is
  /// replaced in one step, so that a reader finds the old bytes or the new ones.
  virtual bool RenameFile(const std::u16string& from, const std::u16string& to, FileError* error) = 0;
  /// Makes one folder in a folder that exists; a name taken fails with kErrorAlreadyExists.
  virtual bool MakeFolder(const std::u16string& path, FileError* error) = 0;
  /// Removes a folder that is empty; false otherwise.
  virtual bool RemoveFolder(const std::u16string& path) = 0;
  /// The entries of a folder, "." and ".." left out, in no particular order; false when the
  /// folder cannot be read.
  virtual bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>* entries) = 0;
  /// The absolute form of a path, "." and ".." resolved by name (links are not followed);
  /// empty when the current folder cannot be read.
  virtual std::u16string AbsolutePath(const std::u16string& path) = 0;
};

/// "*" any run, "?" one unit, everything else itself, case-sensitive. Linear in memory and at
/// most pattern x name steps, whatever the pattern.
bool MatchFilePattern(std::u16string_view pattern, std::u16string_view name);
/// The same with each unit of both compared as `fold` gives it: an upper-casing compares names
/// without regard to case.
bool MatchFilePattern(std::u16string_view pattern, std::u16string_view name, char16_t (*fold)(char16_t));
/// The C++ library's file system: std::filesystem makes its paths from UTF-16 on every
/// platform, so the same code serves every build, the tests, and programs that install no file
/// system of their own. A platform derives from it where its own calls say more.
class StandardFiles : public Files {
 public:
  FileStatus Stat(const std::u16string& path) override;
  bool ReadFile(const std::u16string& path, uint64_t max_bytes, std::string* bytes,
                FileError* error) override;
  bool ReadFileStart(const std::u16string& path, size_t count, std::string* bytes) override;
  bool WriteFile(const std::u16string& path, std::string_view bytes, WriteMode mode,
                 FileError* error) override;
  bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                uint32_t* error) override;
  bool DeleteFile(const std::u16string& path, uint32_t* error) override;
  bool RenameFile(const std::u16string& from, const std::u16string& to, FileError* error) override;
  bool MakeFolder(const std::u16string& path, FileError* error) override;
  bool RemoveFolder(const std::u16string& path) override;
  bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>* entries) override;
  std::u16string AbsolutePath(const std::u16string& path) override;
};

/// Writes `bytes` to a fresh file ".rvtmp-XXXXXXXX" in `folder` (kCreateNew, another name while
/// one is taken) and gives its path; for a file to be renamed into place. The name is as long in
/// every folder, so that a target whose name fits has a temporary name that fits too.
bool WriteFreshFileIn(Files& files, const std::u16string& folder, std::string_view bytes, std::u16string* written,
                      FileError* error);
/// PathFileExists over a file system: a file or a directory; an empty path is none.
bool PathExistsIn(Files& files, const std::u16string& path);
/// The regular files of `folder` (the current one when empty) whose names match `pattern`
/// ("*" any run, "?" one unit, compared unit for unit), sorted by name: the order NTFS lists
/// them in, and the same on every run.
std::vector<std::u16string> ListFilesIn(Files& files, const std::u16string& folder,
                                        const std::u16string& pattern);

/// Which way a run of cells goes from its first cell.
enum class CellRun { kAlongRow, kDownColumn };

/// A workbook open in the spreadsheet application, in the application's own terms: sheets by
/// name, rows and columns from 1, cell contents as texts. Free of the application's types, so
/// that each platform puts its own automation interface behind it. Every operation answers
/// false or nothing when the application fails it (a missing sheet, a position outside the
/// sheet, an application that has gone); what it changed before the failure stays changed.
class SpreadsheetWorkbook {
 public:
  /// Drops the reference; the workbook stays open until Close.
  virtual ~SpreadsheetWorkbook() = default;
  /// Closes without saving.
  virtual bool Close() = 0;
  /// Stores the workbook in its file, in the format it was opened or saved in.
  virtual bool Save() = 0;
  /// Stores it under a new name, in the format the name's extension says (xlsx, xls, ods, csv;
  /// any other: xlsx), and keeps working on that file.
  virtual bool SaveAs(const std::u16string& file) = 0;
  /// Adds a sheet and names it; a name already taken leaves the new sheet under the name the
  /// application gave it, and answers false.
  virtual bool AddSheet(const std::u16string& name) = 0;
  virtual bool DeleteSheet(const std::u16string& name) = 0;
  /// The last used row and column of a sheet; 1 and 1 for an empty one.
  virtual bool UsedArea(const std::u16string& sheet, int32_t* last_row, int32_t* last_column) = 0;
  /// `count` cells from (row, column) on as texts: a number as a double converts to text, a
  /// text as it stands, an empty cell as the empty text, a formula as its value. Nothing when a
  /// cell's value cannot be turned into text (an error value) or a cell is outside the sheet.
  virtual std::optional<std::vector<std::u16string>> ReadCells(const std::u16string& sheet, int32_t row,
                                                               int32_t column, int32_t count, CellRun run) = 0;
  /// Enters texts into consecutive cells as a user would type them: "3" is the number 3,
  /// "=A1*2" a formula, the empty text empties the cell.
  virtual bool WriteCells(const std::u16string& sheet, int32_t row, int32_t column,
                          const std::vector<std::u16string>& texts, CellRun run) = 0;
  /// Deletes a whole row or column; the cells after it move up or left and formulas follow them.
  virtual bool DeleteRow(const std::u16string& sheet, int32_t row) = 0;
  virtual bool DeleteColumn(const std::u16string& sheet, int32_t column) = 0;
};

/// One running spreadsheet application. Ending the object ends the application without asking
/// it (its open workbooks are lost), so that none outlives its program.
class SpreadsheetApplication {
 public:
  virtual ~SpreadsheetApplication() = default;
  /// False once the application has gone (it ended or was killed); every call then fails.
  virtual bool Running() = 0;
  /// Whether the application's windows show; an application without a desktop ignores it.
  virtual void SetVisible(bool visible) = 0;
  /// Null when the file cannot be opened.
  virtual std::unique_ptr<SpreadsheetWorkbook> Open(const std::u16string& file) = 0;
  /// A new, empty workbook of one sheet "Sheet1"; null on failure.
  virtual std::unique_ptr<SpreadsheetWorkbook> Add() = 0;
  /// The open workbooks; -1 when the application cannot say.
  virtual int32_t WorkbookCount() = 0;
  /// Asks the application to end and waits until it has.
  virtual void Quit() = 0;
};

/// The spreadsheet application the system offers.
class Spreadsheets {
 public:
  virtual ~Spreadsheets() = default;
  /// Starts an application of the program's own, ready for calls; null when none can be had.
  virtual std::unique_ptr<SpreadsheetApplication> Start() = 0;
};

/// The services a program installed; null for one it did not.
struct Services {
  Clock* clock = nullptr;
  AnsiCharset* ansi_charset = nullptr;
  Databases* databases = nullptr;
  FileMapper* file_mapper = nullptr;
  Spreadsheets* spreadsheets = nullptr;
  Files* files = nullptr;
};

/// The installed services.
const Services& InstalledServices();
/// Installs services and gives back the ones installed before.
Services SetServices(const Services& services);

/// Installs the services given for the life of the object; a null member leaves the installed
/// one in place.
class ScopedServices {
 public:
  explicit ScopedServices(const Services& services);
  ~ScopedServices() { SetServices(previous_); }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services previous_;
};

/// The current desktop; without one the installed clock; without that UTC, on the C++ system
/// clock.
Clock& CurrentClock();
/// The installed character set, else UTF-8.
AnsiCharset& CurrentAnsiCharset();
/// The installed databases, else none: no connection opens and the SQLite library has no name.
Databases& CurrentDatabases();
/// The installed file mapper, else one that reads the whole file through CurrentFiles.
FileMapper& CurrentFileMapper();
/// The installed spreadsheet application, else none: Start gives null.
Spreadsheets& CurrentSpreadsheets();
/// The installed file system, else the C++ library's (std::filesystem, which takes UTF-16
/// paths on every platform).
Files& CurrentFiles();

}  // namespace runvex::platform
