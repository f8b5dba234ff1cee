/*
 * Backs the platform services with the C++ library and keeps one process-wide table of whatever a
 * program installed in their place. Callers reach a service through the Current functions, which
 * look in that table on each call and fall back to a static default, so a caller gets a usable
 * object even when nothing was installed. File operations turn UTF-16 paths into filesystem paths,
 * check what the path names before opening it, and translate system errors into Windows codes on
 * the way out. Atomic writes go back through the Files object they were called on: a fresh
 * temporary file is made by its own WriteFile and then renamed over the target.
 */
#include "platform/services.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "platform/desktop.h"

namespace runvex::platform {
namespace {
// Plain pointers, not owned: an installed object has to live until SetServices or the end of a
// ScopedServices takes it out again.
Services g_services;

namespace fs = std::filesystem;

// Paths cross to the C++ library without its own conversions, which throw on a text that is
// not valid in the other encoding (a lone surrogate from a script, a file name that is not
// UTF-8): Windows takes the UTF-16 units as they are, Linux the UTF-8 of base/text.h, which
// replaces what it cannot convert.
fs::path FsPath(std::u16string_view path) {
#ifdef _WIN32
  return fs::path(std::wstring(path.begin(), path.end()));
#else
  return fs::path(base::Utf16ToUtf8(path));
#endif
}

// The inverse of FsPath for names that are valid in both encodings.
std::u16string FromFsPath(const fs::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  return std::u16string(wide.begin(), wide.end());
#else
  return base::Utf8ToUtf16(path.native());
#endif
}

// A missing file whose folder is missing too is a missing path, as Windows tells them apart.
uint32_t WindowsCode(const std::error_code& ec, const fs::path& path = {}) {
  // With "a/b.txt" missing, an existing "a" gives kErrorFileNotFound and a missing "a" gives
  // kErrorPathNotFound. A bare "b.txt" has no parent to test, and a caller that passes no path
  // gets the file code too.
  if (ec == std::errc::no_such_file_or_directory) {
    std::error_code folder_ec;
    const fs::path folder = path.parent_path();
    return path.empty() || folder.empty() || fs::is_directory(folder, folder_ec) ? kErrorFileNotFound
                                                                                 : kErrorPathNotFound;
  }
  // A file stands where the path needs a folder, as in "file.txt/x".
  if (ec == std::errc::not_a_directory) return kErrorPathNotFound;
  if (ec == std::errc::file_exists) return 80;  // ERROR_FILE_EXISTS
  if (ec == std::errc::no_space_on_device) return 112;  // ERROR_DISK_FULL
  // Whatever has no closer match above ends here; the system's own message in FileError::text
  // still tells such errors apart.
  return kErrorAccessDenied;
}

// Returns false in every case, so that a failing operation can record its reason and return in one
// statement. `error` may be null.
bool Fail(FileError* error, FileError::Kind kind, uint32_t code, std::string text) {
  if (error) *error = FileError{kind, code, std::move(text)};
  return false;
}

// The kind follows the error alone, while the code also looks at the folder: a missing folder is
// still kNotFound, but with kErrorPathNotFound. Pass `path` where that difference matters.
bool FailWith(FileError* error, const std::error_code& ec, const fs::path& path = {}) {
  const bool missing = ec == std::errc::no_such_file_or_directory;
  return Fail(error, missing ? FileError::Kind::kNotFound : FileError::Kind::kSystem, WindowsCode(ec, path),
              ec.message());
}

// Only regular files (or, for writing, names not yet taken) are opened.
bool CheckRegular(const std::u16string& path, bool may_be_missing, FileError* error) {
  if (path.empty()) return Fail(error, FileError::Kind::kNotFound, kErrorFileNotFound, std::make_error_code(std::errc::no_such_file_or_directory).message());
  std::error_code ec;
  // Follows links, so a link to a regular file passes. An error other than absence, such as a
  // folder that may not be searched, also leaves the status as not existing, which is why `ec` is
  // looked at again below.
  const fs::file_status status = fs::status(FsPath(path), ec);
  if (!fs::exists(status)) {
    // Only true absence is accepted for writing. A missing parent folder passes here as well; the
    // open that follows then fails and reports it.
    if (may_be_missing && (!ec || ec == std::errc::no_such_file_or_directory)) return true;
    return FailWith(error, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory), FsPath(path));
  }
  if (!fs::is_regular_file(status)) return Fail(error, FileError::Kind::kNotRegular, kErrorAccessDenied, "not a regular file");
  return true;
}

// Writes a file that did not exist: "x" refuses one that does, so the name is this program's
// alone.
bool WriteNew(const fs::path& file_path, std::string_view bytes, FileError* error) {
  // Cleared so that a value left by an earlier call is not reported as the cause; if the library
  // sets none, EIO stands in.
  errno = 0;
#ifdef _WIN32
  std::FILE* file = ::_wfopen(file_path.c_str(), L"wbx");
#else
  std::FILE* file = std::fopen(file_path.c_str(), "wbx");
#endif
  if (!file) return FailWith(error, std::error_code(errno ? errno : EIO, std::generic_category()), file_path);
  errno = 0;
  // Flushing here brings out write errors, such as a full disk, while errno still belongs to them.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  // Kept before fclose and remove, either of which may change errno.
  int err = errno;
  // fclose stands first in the condition so that the file is closed whether or not the write
  // succeeded. Its error counts only when nothing failed earlier, so the first cause is the one
  // reported.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return true;
  std::error_code ec;
  // Removing the partial file cannot hit someone else's: the exclusive open proved that this call
  // made it.
  fs::remove(file_path, ec);
  return FailWith(error, std::error_code(err ? err : EIO, std::generic_category()));
}

bool WriteAtomically(Files& files, const std::u16string& path, std::string_view bytes, WriteMode mode,
                     FileError* error) {
  const fs::path target = FsPath(path);
  // The temporary file goes into the target's own folder because a rename replaces in one step
  // only within one file system. A bare name has no parent, hence ".".
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::u16string temp;
  if (!WriteFreshFileIn(files, FromFsPath(folder), bytes, &temp, error)) return false;
  std::error_code ec;
  // The mode is set before the rename, so the target never appears under its name without its
  // execute bits. If this fails, the rename is skipped and the old target stays.
  if (mode == WriteMode::kAtomicExecutable) fs::permissions(FsPath(temp), fs::perms(0755), ec);
  if (!ec) fs::rename(FsPath(temp), target, ec);
  if (!ec) return true;
  fs::remove(FsPath(temp), ec);
  return FailWith(error, ec);
}

// Division rounding down instead of toward zero, for a positive `b`. FloorDiv(-1, 86400) is 0 - 1
// = -1, so the second before 1970 falls on day -1 and not on day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// UTC through the C++ calendar, for programs that installed no clock: its years run from
// -32767 to 32767, and times outside them give the failure values.
class UtcClock : public Clock {
 public:
  int64_t CalendarTime() override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }

  LocalTime ToLocalTime(int64_t calendar_time) override {
    using namespace std::chrono;
    const int64_t day_count = FloorDiv(calendar_time, 86400);
    // Tested before the calendar types are used, since a year outside their range has no specified
    // value.
    if (day_count < kFirstDay || day_count > kLastDay) return LocalTime{};
    const sys_days day{days{day_count}};
    const year_month_day date{day};
    // Never negative, thanks to FloorDiv: for time -1 the day is -1 and this is -1 + 86400 =
    // 86399, which splits into 23:59:59.
    const int64_t second_of_day = calendar_time - day_count * 86400;
    LocalTime local;
    local.year = int32_t(date.year());
    local.month = int32_t(unsigned(date.month()));
    local.day = int32_t(unsigned(date.day()));
    local.hour = int32_t(second_of_day / 3600);
    local.minute = int32_t(second_of_day / 60 % 60);
    local.second = int32_t(second_of_day % 60);
    // 0 is Sunday, 6 is Saturday.
    local.weekday = int32_t(weekday{day}.c_encoding());
    // Counted from 0 on January 1.
    local.yearday = int32_t((day - sys_days{date.year() / January / 1}).count());
    return local;
  }

  int64_t FromLocalTime(const LocalTime& local) override {
    using namespace std::chrono;
    // As timegm: months carry into years, everything else adds up linearly.
    const int64_t month0 = int64_t(local.month) - 1;
    // Month 14 of 2023 has month0 13, giving year 2024 and month 13 - 12 + 1 = 2. Month 0 has
    // month0 -1, giving the year before and month -1 + 12 + 1 = 12.
    const int64_t year_number = int64_t(local.year) + FloorDiv(month0, 12);
    const int64_t month_number = month0 - FloorDiv(month0, 12) * 12 + 1;
    if (year_number < int(year::min()) || year_number > int(year::max())) return -1;
    const sys_days first{year{int(year_number)} / month{unsigned(month_number)} / 1};
    // The day is added as a number and not through the calendar, so day 0 is the last day of the
    // month before and day 32 of January is February 1.
    const int64_t day_count = first.time_since_epoch().count() + int64_t(local.day) - 1;
    const int64_t t = day_count * 86400 + int64_t(local.hour) * 3600 + int64_t(local.minute) * 60 +
                      int64_t(local.second);
    // The year was checked above, but large or negative days, hours, minutes or seconds can still
    // carry the result out of the range ToLocalTime accepts.
    if (FloorDiv(t, 86400) < kFirstDay || FloorDiv(t, 86400) > kLastDay) return -1;
    return t;
  }

 private:
  static constexpr int64_t kFirstDay =
      std::chrono::sys_days{std::chrono::year::min() / 1 / 1}.time_since_epoch().count();
  static constexpr int64_t kLastDay =
      std::chrono::sys_days{std::chrono::year::max() / 12 / 31}.time_since_epoch().count();
};

// UTF-8, the character set of the C locale's files, for programs that installed none.
class Utf8Charset : public AnsiCharset {
 public:
  std::u16string ToUtf16(std::string_view bytes) override { return base::Utf8ToUtf16(bytes); }
  bool FromUtf16(std::u16string_view text, std::string* bytes) override {
    *bytes = base::Utf16ToUtf8(text);
    return true;
  }
};

// Stands in when no databases are installed, so callers test the result of Connect and never the
// service itself.
class NoDatabases : public Databases {
 public:
  std::unique_ptr<DatabaseConnection> Connect(const std::u16string&) override { return nullptr; }
  std::u16string SqliteLibraryName() override { return std::u16string(); }
};

// Reads the whole file into memory, for programs that installed no mapper.
class ReadFileMapper : public FileMapper {
 public:
  std::unique_ptr<FileBytes> MapWholeFile(const std::string& path) override {
    class Held : public FileBytes {
     public:
      const uint8_t* data() const override { return bytes.data(); }
      size_t size() const override { return bytes.size(); }
      std::vector<uint8_t> bytes;
    };
    std::string bytes;
    // Goes through CurrentFiles, so an installed file system serves the mapper too. UINT64_MAX
    // means no size limit, and an empty file gives null just as a failed read does.
    if (!CurrentFiles().ReadFile(base::Utf8ToUtf16(path), UINT64_MAX, &bytes, nullptr) || bytes.empty())
      return nullptr;
    auto held = std::make_unique<Held>();
    held->bytes.assign(bytes.begin(), bytes.end());
    return held;
  }
};

class NoSpreadsheets : public Spreadsheets {
 public:
  std::unique_ptr<SpreadsheetApplication> Start() override { return nullptr; }
};

}  // namespace

FileStatus StandardFiles::Stat(const std::u16string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const fs::file_status status = fs::status(FsPath(path), ec);
  // Nothing there, a link whose target is missing and a path that cannot be examined all answer
  // kNone.
  if (ec || !fs::exists(status)) return {};
  FileStatus out;
  out.kind = fs::is_regular_file(status) ? FileKind::kRegular
             : fs::is_directory(status)  ? FileKind::kDirectory
                                         : FileKind::kOther;
  if (out.kind == FileKind::kRegular) out.size = fs::file_size(FsPath(path), ec);
  // file_size returns the largest value when it fails, for instance when the file vanished after
  // the status call; the kind then stays kRegular with size 0.
  if (ec) out.size = 0;
  return out;
}

bool StandardFiles::ReadFile(const std::u16string& path, uint64_t max_bytes, std::string* bytes,
              FileError* error) {
  if (!CheckRegular(path, /*may_be_missing=*/false, error)) return false;
  std::error_code ec;
  const uintmax_t size = fs::file_size(FsPath(path), ec);
  // Refuses early on the reported size. When the size cannot be had, reading goes on and the check
  // inside the loop enforces the limit.
  if (!ec && size > max_bytes) return Fail(error, FileError::Kind::kTooLarge, kErrorAccessDenied, "too large");
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return FailWith(error, std::error_code(errno ? errno : EIO, std::generic_category()), FsPath(path));
  bytes->clear();
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last block is usually short and sets the stream's fail and end bits, but gcount still
    // counts its bytes. The text can pass `max_bytes` by at most one buffer, 65536 bytes, before
    // the read is given up; on failure `bytes` keeps what was read so far.
    bytes->append(buffer, size_t(in.gcount()));
    // It grew while being read.
    if (bytes->size() > max_bytes) return Fail(error, FileError::Kind::kTooLarge, kErrorAccessDenied, "too large");
  }
  // Only bad() means an error here, because fail() is also set by an ordinary end of file.
  if (in.bad()) return FailWith(error, std::make_error_code(std::errc::io_error));
  return true;
}

bool StandardFiles::ReadFileStart(const std::u16string& path, size_t count, std::string* bytes) {
  if (!CheckRegular(path, false, nullptr)) return false;
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return false;
  bytes->assign(count, '\0');
  in.read(bytes->data(), std::streamsize(count));
  // Cut to what arrived: asking for 16 bytes of a 5-byte file gives 5 bytes and true.
  bytes->resize(size_t(in.gcount()));
  return !in.bad();
}

bool StandardFiles::WriteFile(const std::u16string& path, std::string_view bytes, WriteMode mode,
               FileError* error) {
  // Checked for every mode, so a folder or a device under the name is refused before any of the
  // ways of writing starts.
  if (!CheckRegular(path, /*may_be_missing=*/true, error)) return false;
  if (mode == WriteMode::kAtomic || mode == WriteMode::kAtomicExecutable)
    return WriteAtomically(*this, path, bytes, mode, error);
  // Must not lead into WriteAtomically: that function makes its temporary file through this very
  // mode.
  if (mode == WriteMode::kCreateNew) return WriteNew(FsPath(path), bytes, error);
  std::ofstream out(FsPath(path), std::ios::binary | (mode == WriteMode::kAppend ? std::ios::app : std::ios::trunc));
  if (!out) return FailWith(error, std::error_code(errno ? errno : EACCES, std::generic_category()), FsPath(path));
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Without the flush, a write error could first show in the stream's destructor, where nobody
  // would see it.
  out.flush();
  if (!out) return FailWith(error, std::error_code(errno ? errno : EIO, std::generic_category()));
  return true;
}

bool StandardFiles::RenameFile(const std::u16string& from, const std::u16string& to, FileError* error) {
  // The target is checked as well because a rename could otherwise replace something that is not a
  // regular file.
  if (!CheckRegular(from, false, error) || !CheckRegular(to, /*may_be_missing=*/true, error)) return false;
  std::error_code ec;
  fs::rename(FsPath(from), FsPath(to), ec);
  return !ec || FailWith(error, ec, FsPath(to));
}

bool StandardFiles::MakeFolder(const std::u16string& path, FileError* error) {
  std::error_code ec;
  if (path.empty()) return FailWith(error, std::make_error_code(std::errc::no_such_file_or_directory));
  if (fs::create_directory(FsPath(path), ec)) return true;
  // create_directory answers false without an error when the folder is already there, so this case
  // has to be told apart from success and from failure.
  if (!ec) return Fail(error, FileError::Kind::kSystem, kErrorAlreadyExists, std::make_error_code(std::errc::file_exists).message());
  return FailWith(error, ec, FsPath(path));
}

bool StandardFiles::RemoveFolder(const std::u16string& path) {
  std::error_code ec;
  // Looks at the name itself, so a link to a folder is refused. The test is needed because
  // fs::remove would delete a file just as readily.
  if (path.empty() || !fs::is_directory(fs::symlink_status(FsPath(path), ec))) return false;
  return fs::remove(FsPath(path), ec) && !ec;
}

bool StandardFiles::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
              uint32_t* error) {
  FileError failure;
  auto fail = [&](uint32_t code) {
    if (error) *error = code;
    return false;
  };
  if (!CheckRegular(from, false, &failure)) return fail(failure.code);
  std::error_code ec;
  if (fs::exists(FsPath(to), ec)) {
    // Comes before the overwrite test: copying a file onto itself, also through a link or another
    // spelling of the path, fails with 32 whatever `overwrite` says.
    if (fs::equivalent(FsPath(from), FsPath(to), ec)) return fail(32);  // ERROR_SHARING_VIOLATION
    if (fs::is_directory(FsPath(to), ec)) return fail(kErrorAccessDenied);
    if (!overwrite) return fail(80);
  } else if (!fs::is_directory(FsPath(to).parent_path().empty() ? fs::path(".") : FsPath(to).parent_path(), ec)) {
    return fail(kErrorPathNotFound);
  }
  // Overwriting is allowed unconditionally because a target that must be kept has already been
  // refused above.
  fs::copy_file(FsPath(from), FsPath(to), fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(WindowsCode(ec));
  return true;
}

bool StandardFiles::DeleteFile(const std::u16string& path, uint32_t* error) {
  std::error_code ec;
  // Not following links means that a link is deleted itself and its target stays, and that a link
  // with a missing target can still be deleted.
  const fs::file_status status = fs::symlink_status(FsPath(path), ec);
  uint32_t code = 0;
  if (ec || !fs::exists(status)) {
    const fs::path folder = FsPath(path).parent_path();
    code = folder.empty() || fs::is_directory(folder, ec) ? kErrorFileNotFound : kErrorPathNotFound;
  } else if (fs::is_directory(status) || !fs::remove(FsPath(path), ec) || ec) {
    // Folders end here too: fs::remove would delete an empty one, so they are turned away before
    // it is called.
    code = kErrorAccessDenied;
  }
  if (code && error) *error = code;
  return code == 0;
}

bool StandardFiles::ListFolder(const std::u16string& folder, std::vector<FolderEntry>* entries) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : FsPath(folder), ec);
  if (ec) return false;
  // Cleared only once the folder is open, so a failed call leaves the caller's entries as they
  // were.
  entries->clear();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Separate from `ec`, so that an entry whose type cannot be read is listed as no directory and
    // does not end the listing.
    std::error_code dir_ec;
    entries->push_back({FromFsPath(it->path().filename()), it->is_directory(dir_ec)});
  }
  return true;
}

std::u16string StandardFiles::AbsolutePath(const std::u16string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(FsPath(path), ec);
  if (ec) return {};
  // Resolved on the text alone: "a/../b.txt" in "/srv" gives "/srv/b.txt" even when "a" does not
  // exist.
  return FromFsPath(absolute.lexically_normal());
}

bool MatchFilePattern(std::u16string_view pattern, std::u16string_view name, char16_t (*fold)(char16_t)) {
  // The greedy walk with one back-track point: linear memory, at most pattern x name steps. A
  // '*' of the pattern is always a wildcard, also where the name holds a '*' (Linux names may).
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      // Remembers the latest '*' and lets it match nothing at first. Earlier stars need no second
      // look, as the latest one can take up whatever they might have.
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      // The latest '*' swallows one more unit and matching restarts behind it. For "a*bc" against
      // "abxbc", 'b' matches at 1 but 'c' meets 'x'; the star then takes "b", then "bx", and "bc"
      // matches at 3.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up, and stars left over match nothing, so "ab**" matches "ab" while "ab?"
  // does not.
  return p == pattern.size();
}

bool MatchFilePattern(std::u16string_view pattern, std::u16string_view name) {
  return MatchFilePattern(pattern, name, [](char16_t c) { return c; });
}

bool WriteFreshFileIn(Files& files, const std::u16string& folder, std::string_view bytes, std::u16string* written,
                      FileError* error) {
  std::random_device random;
  FileError failure;
  // A new name is tried only when the last one was taken; any other failure, such as a full disk,
  // would repeat and ends the loop. The bound keeps a file system that always answers "taken" from
  // holding the caller forever.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    *written = base::JoinPath(folder, u".rvtmp-" + base::Utf8ToUtf16(suffix));
    if (files.WriteFile(*written, bytes, WriteMode::kCreateNew, &failure)) return true;
    if (failure.code != kErrorFileExists) break;
  }
  // Empty on failure, so that no caller renames or removes a file it did not make.
  written->clear();
  if (error) *error = failure;
  return false;
}

bool PathExistsIn(Files& files, const std::u16string& path) {
  return !path.empty() && files.Stat(path).kind != FileKind::kNone;
}

std::vector<std::u16string> ListFilesIn(Files& files, const std::u16string& folder,
                                        const std::u16string& pattern) {
  std::vector<std::u16string> names;
  std::vector<FolderEntry> entries;
  // A folder that cannot be read gives the same empty list as one without a match.
  if (!files.ListFolder(folder, &entries)) return names;
  const std::u16string prefix = folder.empty() ? std::u16string() : base::JoinPath(folder, u"");
  for (const FolderEntry& entry : entries) {
    // Tested before Stat, so only matching names cost a look at the file system.
    if (!MatchFilePattern(pattern, entry.name)) continue;
    // After links: a link to a regular file is one.
    if (files.Stat(prefix + entry.name).kind != FileKind::kRegular) continue;
    names.push_back(entry.name);
  }
  // By UTF-16 units, so "B.txt" comes before "a.txt".
  std::sort(names.begin(), names.end());
  return names;
}

const Services& InstalledServices() { return g_services; }

// Replaces the whole table: a null member uninstalls that service, unlike in ScopedServices, where
// it leaves it alone.
Services SetServices(const Services& services) {
  Services previous = g_services;
  g_services = services;
  return previous;
}

// The whole table is saved before any member changes and put back whole at the end. Scopes must
// therefore end in the reverse of the order they began, and a SetServices made inside one is
// undone with it.
ScopedServices::ScopedServices(const Services& services) : previous_(g_services) {
  if (services.clock) g_services.clock = services.clock;
  if (services.ansi_charset) g_services.ansi_charset = services.ansi_charset;
  if (services.databases) g_services.databases = services.databases;
  if (services.file_mapper) g_services.file_mapper = services.file_mapper;
  if (services.spreadsheets) g_services.spreadsheets = services.spreadsheets;
  if (services.files) g_services.files = services.files;
}

Clock& CurrentClock() {
  static UtcClock utc;
  // A current desktop takes precedence even over an installed clock. It is asked on every call, so
  // the answer changes as desktops come and go, and callers should not keep the reference.
  if (Desktop* desktop = TryCurrent()) return *desktop;
  if (g_services.clock) return *g_services.clock;
  return utc;
}

AnsiCharset& CurrentAnsiCharset() {
  static Utf8Charset utf8;
  return g_services.ansi_charset ? *g_services.ansi_charset : utf8;
}

Databases& CurrentDatabases() {
  static NoDatabases none;
  return g_services.databases ? *g_services.databases : none;
}

FileMapper& CurrentFileMapper() {
  static ReadFileMapper read;
  return g_services.file_mapper ? *g_services.file_mapper : read;
}

Spreadsheets& CurrentSpreadsheets() {
  static NoSpreadsheets none;
  return g_services.spreadsheets ? *g_services.spreadsheets : none;
}

Files& CurrentFiles() {
  // Made on first use, so code that runs before main can already call this.
  static StandardFiles standard;
  return g_services.files ? *g_services.files : standard;
}

}  // namespace runvex::platform
