#include "app/runvex_app.h"

#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "desktop/random.h"
#include "platform/desktop.h"
#include "player/run_driver.h"

namespace runvex::app {
namespace {

// Paths this long are cut off by the Windows path query, so the folder is unknown.
constexpr size_t kMaxProgramPath = 520;

CRunvexApp* g_app = nullptr;

void DispatchHostMessage(void* data, uint32_t message) {
  static_cast<CRunvexDlg*>(data)->OnMessage(message);
}

}  // namespace

std::u16string ProgramFolderOf(const std::u16string& path) {
  if (path.empty() || path.size() >= kMaxProgramPath) return {};
  return base::FolderPart(path);
}


int32_t CAboutDlg::DoModal() {
  return platform::Current().MessageBox(kVersionLine, kCaption, platform::kMbOk);
}

void CRunvexDlg::OnInitDialog() {
  // Posted, not called: the run starts once the loop below is serving messages.
  platform::Current().PostHostMessage(platform::kMsgRunPlayer);
}

void CRunvexDlg::DoModal() {
  OnInitDialog();
  platform::Current().RunHostLoop(&DispatchHostMessage, this);
}

void CRunvexDlg::OnMessage(uint32_t message) {
  if (message == platform::kMsgRunPlayer) player::RunPlayer();
}

void CRunvexDlg::OnSysCommand(uint32_t id) {
  if (id >= kAboutCommandFirst && id <= kAboutCommandLast) CAboutDlg().DoModal();
}

CRunvexApp* CRunvexApp::Instance() { return g_app; }

void CRunvexApp::InitInstance() {
  g_app = this;
  if (!session_) {
    // Loading and hotkey messages are application message boxes with the program's name.
    session_.emplace(player::SessionParts{desktop_, services_, [this](std::u16string_view text) {
      platform::Current().MessageBox(std::u16string(text), application_name_, platform::kMbOk);
    }});
  }
  platform::Desktop& desktop = platform::Current();
  const std::u16string program_path = desktop.ProgramPath();
  program_folder_ = ProgramFolderOf(program_path);
  app_data_folder_ = desktop.AppDataFolder();
  // The debug privilege has no counterpart on Linux; the rights a step needs are the user's.
  desktop.OsVersion(&os_major_, &os_minor_);
  // Pictures decode in memory, so there is no graphics library to start, and no controls to
  // enable for hosting.
  desktop::SeedRandom(static_cast<uint32_t>(desktop.CalendarTime()));

  // The caption of every application message box.
  application_name_ = base::FileStem(program_path);
}

void CRunvexApp::ExitInstance() {
  if (g_app == this) g_app = nullptr;
  session_.reset();
}

CRunvexApp::~CRunvexApp() { ExitInstance(); }

int CRunvexApp::Run() {
  InitInstance();
  CRunvexDlg host;
  host.DoModal();
  ExitInstance();
  return 0;
}

}  // namespace runvex::app
