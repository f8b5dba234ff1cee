#include "app/runvex_app.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/app_message.h"
#include "base/text.h"
#include "desktop/random.h"
#include "platform/sim/sim_desktop.h"
#include "player/session.h"

namespace runvex::app {
namespace {

namespace sim = platform::sim;

TEST(ProgramFolderOf, CutsBeforeTheLastSlash) {
  struct Case {
    std::u16string path, folder;
  };
  const Case cases[] = {
      {u"/usr/local/bin/runvex-sim", u"/usr/local/bin"},
      {u"/opt/a.b/player", u"/opt/a.b"},
      {u"C:\\Tools\\job.exe", u"C:\\Tools"},
      {u"C:\\Tools/sub\\job.exe", u"C:\\Tools/sub"},
      {u"/player", u""},
      {u"player", u""},
      {u"", u""},
      {u"/d/" + std::u16string(516, u'x'), u"/d"},  // 519 characters: kept
      {u"/d/" + std::u16string(517, u'x'), u""},    // 520 characters: unknown
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgramFolderOf(c.path), c.folder) << base::Utf16ToUtf8(c.path).size();
}

// The records of one kind in the trace.
std::vector<nlohmann::json> Records(const sim::SimDesktop& desktop, const std::string& op) {
  std::vector<nlohmann::json> out;
  for (const auto& r : desktop.trace())
    if (r.value("op", "") == op) out.push_back(r);
  // Records stay in trace order, so index 0 is the earliest one of its kind.
  return out;
}

class AppTest : public ::testing::Test {
 protected:
  AppTest() { desktop_.KeepTrace(true); }
  sim::SimDesktop desktop_;
};

TEST_F(AppTest, StartUpTakesItsValuesFromTheDesktop) {
  // The generator is seeded with the calendar time, so the draws repeat that seed's sequence.
  int32_t expected[3];
  {
    player::Session session;
    desktop::SeedRandom(static_cast<uint32_t>(desktop_.CalendarTime()));
    for (int32_t& e : expected) e = desktop::NextRandom();
  }

  CRunvexApp app(&desktop_);
  EXPECT_EQ(player::Session::Current(), nullptr);
  app.InitInstance();
  ASSERT_NE(player::Session::Current(), nullptr);
  EXPECT_EQ(player::Session::Current()->desktop(), &desktop_);
  EXPECT_EQ(CRunvexApp::Instance(), &app);
  const std::u16string path = desktop_.ProgramPath();
  EXPECT_EQ(app.program_folder(), path.substr(0, path.find_last_of(u"/\\")));
  EXPECT_EQ(app.application_name(), u"runvex_app_tests");
  EXPECT_EQ(app.app_data_folder(), desktop_.AppDataFolder());
  EXPECT_EQ(app.os_major(), 10);
  EXPECT_EQ(app.os_minor(), 0);
  for (int32_t e : expected) EXPECT_EQ(desktop::NextRandom(), e);

  // Application messages are OK message boxes captioned with the application name.
  base::ShowAppMessage(u"Something to say");
  auto boxes = Records(desktop_, "message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].value("text", ""), "Something to say");
  EXPECT_EQ(boxes[0].value("caption", ""), "runvex_app_tests");
  EXPECT_EQ(boxes[0].value("style", -1), 0);

  app.ExitInstance();
  EXPECT_EQ(CRunvexApp::Instance(), nullptr);
  EXPECT_EQ(player::Session::Current(), nullptr);
  EXPECT_EQ(platform::TryCurrent(), nullptr);
  base::ShowAppMessage(u"dropped");
  EXPECT_EQ(Records(desktop_, "message_box").size(), 1u) << "the handler is gone after exit";
}

TEST_F(AppTest, AProgramWithoutPackageEndsWithStatusTwoAndNoMessageBox) {
  // The test program holds no package: the host posts itself the run, the run ends at once,
  // and the host loop returns; a line on standard error says why.
  CRunvexApp app(&desktop_);
  EXPECT_EQ(app.Run(), 2);
  EXPECT_TRUE(Records(desktop_, "progress").empty());
  EXPECT_TRUE(Records(desktop_, "message_box").empty());
}

TEST_F(AppTest, AboutDialogComesFromTheAboutCommandsOnly) {
  // OnSysCommand reaches the desktop through platform::Current, which the session sets up; no
  // application object takes part.
  player::Session session(player::SessionParts{&desktop_, {}, {}});
  CRunvexDlg host;
  // 15 and 32 lie just outside the command range; 16 and 31 below are its two ends.
  host.OnSysCommand(15);
  host.OnSysCommand(32);
  EXPECT_TRUE(Records(desktop_, "message_box").empty());
  host.OnSysCommand(16);
  host.OnSysCommand(31);
  auto boxes = Records(desktop_, "message_box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].value("text", ""), "Runvex Version 1.0");
  EXPECT_EQ(boxes[0].value("caption", ""), "About Runvex");
  EXPECT_EQ(boxes[0].value("style", -1), 0);
}

}  // namespace
}  // namespace runvex::app
