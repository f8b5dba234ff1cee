#include "player/run_driver.h"

#include <utility>

#include "base/format.h"
#include "base/picture.h"
#include "base/text.h"
#include "desktop/mouse.h"
#include "events/event.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "loader/script_loader.h"
#include "platform/desktop.h"
#include "player/interpreter.h"
#include "player/progress_window.h"
#include "run/run_state.h"

namespace runvex::player {
namespace {

constexpr uint32_t kRepetitionLimit = 4294967295u;

ProgressSettings ProgressSettingsOf(const format::PackageSettings& s) {
  ProgressSettings p;
  p.NOSK = s.NOSK;
  p.NOPK = s.NOPK;
  p.HKSK = s.HKSK;
  p.HKSM = s.HKSM;
  p.HKPK = s.HKPK;
  p.HKPM = s.HKPM;
  p.NSTS = s.NSTS;
  p.SHWP = s.SHWP;
  return p;
}

// The package view the loader holds points into the image: it must not outlive it.
class LoaderPackage {
 public:
  explicit LoaderPackage(const format::Package& package) {
    loader::ScriptLoader::Current().SetPackage(package);
  }
  ~LoaderPackage() { loader::ScriptLoader::Current().SetPackage(format::Package()); }
  LoaderPackage(const LoaderPackage&) = delete;
  LoaderPackage& operator=(const LoaderPackage&) = delete;
};

// The repetitions, from the progress window's creation to its destruction.
void PlayRepetitions(events::EventList& root, const format::PackageSettings& settings) {
  platform::Desktop& desktop = platform::Current();
  run::RunState& state = run::RunState::Current();

  CZelProgDlg progress(ProgressSettingsOf(settings));
  progress.Create();
  PrepareRun();
  progress.ShowIfWanted();

  const int64_t start_time = desktop.CalendarTime();
  const int64_t end_time = start_time + settings.RTM / 1000;
  const bool timed = settings.REP == -1;
  uint32_t repetition = 0;
  for (;;) {
    if (repetition != kRepetitionLimit) ++repetition;
    ClearInvocations();
    expr::VariableStore::Current().BeginRepeat();
    run::SetRepeatLine(RepeatLineText(settings.REP, repetition, start_time));
    state.repeat_end_requested = 0;
    Play(root, nullptr, 1);
    // A root script without steps takes no time and serves no message: a timed run, or one of
    // very many repetitions, would spin where not even the stop hotkey could end it. It takes
    // the breather of a zero-delay step instead.
    if (root.empty()) run::PlaybackWait(10);
    if (state.stop_requested) break;
    if (timed) {
      if (desktop.CalendarTime() >= end_time) break;
    } else if (repetition >= static_cast<uint32_t>(settings.REP)) {
      break;
    }
  }

  progress.Destroy();
  root.Clear();
  FinishRun();
  if (state.outcome == run::RunOutcome::kCompleted) {
    if (state.stopped_by_hotkey)
      state.outcome = run::RunOutcome::kStoppedByHotkey;
    else if (state.stopped_by_failure)
      state.outcome = run::RunOutcome::kStoppedByFailure;
  }
}

}  // namespace

std::u16string RepeatLineText(int32_t rep, uint32_t repetition, int64_t start_time) {
  if (rep == -1) {
    const platform::LocalTime t = platform::Current().ToLocalTime(start_time);
    return base::Format(u"Started at %02d:%02d:%02d, current %d",
                        {t.hour, t.minute, t.second, repetition});
  }
  return base::Format(u"Repeat %d times, current %d", {rep, repetition});
}

void PrepareRun() {
  ClearInvocations();
  expr::VariableStore::Current().BeginRun();
  run::RunState::Current().last_picture_region = platform::Rect{-1, -1, -1, -1};
  desktop::ReadMouseSettings();
  expr::FunctionRegistry::Current().CallRunStartHooks();
}

void FinishRun() {
  ClearInvocations();
  expr::VariableStore::Current().EndRun();
  expr::FunctionRegistry::Current().CallRunEndHooks(run::RunState::Current().stopped_by_hotkey);
}

void RunPlayerImage(std::optional<format::FileImage> image) {
  platform::Desktop& desktop = platform::Current();
  std::optional<format::Package> package;
  if (image) package = image->FindPackage();
  std::optional<format::Body> root_script;
  if (package) root_script = package->RootScript();
  run::RunState& state = run::RunState::Current();
  if (!root_script) {
    // Nothing to play: the run ends without a message box, after the usual teardown; the
    // program says so on its way out.
    FinishRun();
    state.outcome = run::RunOutcome::kNotLoaded;
    state.no_package = true;
    desktop.PostHostMessage(platform::kMsgClose);
    return;
  }

  LoaderPackage loader_package(*package);
  // Pictures of a mapped file refer to its pages (and keep it mapped) instead of copying them.
  std::optional<base::PictureSource> pictures;
  if (image->file) pictures.emplace(image->file, image->data(), image->size());
  // The settings, 'ROOT' among them (read and not used further).
  const format::PackageSettings settings = package->ReadSettings();

  events::EventList root;
  // A root script that cannot be read leaves the list empty (after any message the loader
  // shows), and the run goes on with an empty script. The modules are loaded once a script has
  // been read (its calls have loaded them already), so that their run hooks are called even
  // when no script calls a function.
  const bool root_loaded =
      loader::LoadScriptData(root_script->data, root_script->length, root) == loader::kLoadDone;
  if (root_loaded) expr::LoadModules();
  if (!loader::ScriptLoader::Current().ResolveSubScripts(root)) {
    // The loader has said which script is missing; no run starts.
    root.Clear();
    state.outcome = run::RunOutcome::kNotLoaded;
    desktop.PostHostMessage(platform::kMsgClose);
    return;
  }

  // An unreadable root script still plays as an empty one; the status tells it was not loaded.
  if (!root_loaded) state.outcome = run::RunOutcome::kNotLoaded;
  PlayRepetitions(root, settings);
  desktop.PostHostMessage(platform::kMsgClose);
}

void RunPlayerFile(const std::string& path) {
  RunPlayerImage(path.empty() ? std::nullopt : format::MapFileImage(path));
}

void RunPlayer() { RunPlayerFile(base::Utf16ToUtf8(platform::Current().ProgramPath())); }

}  // namespace runvex::player
