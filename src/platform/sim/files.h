// The sim's own file system, in memory: the files a scenario gives (its "files" and the folder
// its "file_folder" names, read when the scenario is), so that a run reads, writes, lists, copies
// and deletes them without touching the real system. Paths take '/' and '\' alike; "." and
// ".." are resolved by name, and every path lies under the root "/", which is also the current
// folder ("data/a.txt" and "/data/a.txt" are one file). Folders are those that hold a file,
// those made, and the drives' roots ("C:\"), which are always there.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/services.h"

namespace runvex::platform::sim {

class MemoryFiles : public Files {
 public:
  /// Files by path, with their bytes.
  explicit MemoryFiles(const std::map<std::u16string, std::string>& files);

  /// "/" and the parts of a path joined by '/': "C:\\data\\..\\a.txt" is "/C:/a.txt".
  static std::u16string Normal(const std::u16string& path);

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
  std::u16string AbsolutePath(const std::u16string& path) override { return Normal(path); }

 private:
  bool IsFolder(const std::u16string& normal) const;
  // The Windows code for a path that names nothing: its folder missing too is a missing path.
  uint32_t MissingCode(const std::u16string& normal) const;

  std::map<std::u16string, std::string> files_;  // by normal path
  std::set<std::u16string> folders_;              // made by MakeFolder, by normal path
};

}  // namespace runvex::platform::sim
