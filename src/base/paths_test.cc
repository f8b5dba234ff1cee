/*
 * Checks splitting a program's path into its folder and joining a folder with a file name, through
 * tables of UTF-16 cases plus one narrow string each. The tables meet at the root: the "C:" that
 * FolderPart leaves of "C:\player.exe" is joined back as "C:\PLUGIN".
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace runvex::base {
namespace {

TEST(Paths, FoldersOfWindowsAndLinuxPaths) {
  // FolderPart gives "" for both "/player" and "player", so the part alone cannot say what to
  // open: "/" or ".". Likewise a bare "C:" means the drive's current folder on Windows, hence
  // "C:\".
  struct Case {
    std::u16string path, part, to_open;
  };
  const Case cases[] = {
      {u"/usr/local/bin/runvex-sim", u"/usr/local/bin", u"/usr/local/bin"},
      {u"C:\\Apps\\Runvex\\player.exe", u"C:\\Apps\\Runvex", u"C:\\Apps\\Runvex"},
      {u"C:/Apps/player.exe", u"C:/Apps", u"C:/Apps"},
      {u"C:\\Apps/mixed\\player.exe", u"C:\\Apps/mixed", u"C:\\Apps/mixed"},
      {u"\\\\server\\share\\player.exe", u"\\\\server\\share", u"\\\\server\\share"},
      {u"C:\\player.exe", u"C:", u"C:\\"},
      {u"/player", u"", u"/"},
      {u"\\player", u"", u"\\"},
      {u"player", u"", u"."},
      {u"", u"", u"."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderPart(c.path), c.part) << Utf16ToUtf8(c.path);
    EXPECT_EQ(FolderToOpen(c.path), c.to_open) << Utf16ToUtf8(c.path);
  }
  EXPECT_EQ(FolderToOpen(std::string("/opt/a.b/player")), "/opt/a.b");
}

// A folder already ending in a separator gets no second one; "data", which has none to copy, gets
// a slash.
TEST(Paths, JoinsWithTheFoldersOwnSeparator) {
  struct Case {
    std::u16string folder, name, joined;
  };
  const Case cases[] = {
      {u"/opt/runvex", u"PLUGIN", u"/opt/runvex/PLUGIN"},
      {u"C:\\Apps", u"PLUGIN", u"C:\\Apps\\PLUGIN"},
      {u"C:", u"PLUGIN", u"C:\\PLUGIN"},
      {u"C:/Apps", u"PLUGIN", u"C:/Apps/PLUGIN"},
      {u"C:\\", u"x.plx", u"C:\\x.plx"},
      {u"/", u"x.plx", u"/x.plx"},
      {u"", u"PLUGIN", u"/PLUGIN"},  // a program in the root, as FolderPart gives its folder
      {u"data", u"a.txt", u"data/a.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << Utf16ToUtf8(c.joined);
  EXPECT_EQ(JoinPath(std::string("/opt"), "runvex-calc.so"), "/opt/runvex-calc.so");
}

}  // namespace
}  // namespace runvex::base
