// runvex-record: records the real input of the X desktop as a script (tools/recording.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/x11/input_recorder.h"
#include "tools/recording.h"
#include "tools/version.h"

namespace {

const char kUsage[] =
    "usage: runvex-record [-o OUT] [--delay MS] [--stop-key VK:FLAGS] [--moves all|clicks]\n"
    "                     [--keys records|steps]\n"
    "       runvex-record --help | --version\n"
    "Records the keys, buttons, wheel and pointer moves of the whole X desktop until the stop key\n"
    "(Shift+F2, 113:1, by default; it is not recorded) or SIGINT/SIGTERM/SIGHUP, then writes the\n"
    "script: OUT ending in .json as source, any other OUT as a binary script, standard output the\n"
    "source when OUT is not given.\n"
    "  -o OUT                the script to write\n"
    "  --delay MS            start recording after MS milliseconds\n"
    "  --stop-key VK:FLAGS   the stop key: a virtual-key code and hotkey flags (1 Shift, 2 Ctrl,\n"
    "                        4 Alt)\n"
    "  --moves clicks        keep only the moves that lead to a button or wheel record\n"
    "  --keys steps          typed text as InputText steps and the rest as key and mouse steps,\n"
    "                        instead of one PlayRecord step of recorded input\n"
    "  --help                this text\n"
    "  --version             the version\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "runvex-record: %s (see runvex-record --help)\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  runvex::tools::RecordOptions options;
  std::string out;
  uint32_t delay = 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::fputs(runvex::tools::VersionLine("runvex-record").c_str(), stdout);
      return 0;
    }
    const bool has_value = i + 1 < args.size();
    if (a == "-o" || a == "--delay" || a == "--stop-key" || a == "--moves" || a == "--keys") {
      if (!has_value || args[i + 1].empty()) return Usage("option " + a + " needs a value");
    } else {
      return Usage("unknown argument " + a);
    }
    const std::string& v = args[++i];
    if (a == "-o") {
      out = v;
    } else if (a == "--delay") {
      char* end = nullptr;
      const unsigned long ms = std::strtoul(v.c_str(), &end, 10);
      if (*end != '\0' || v[0] == '-' || ms > 86400000) return Usage("--delay takes milliseconds, not " + v);
      delay = uint32_t(ms);
    } else if (a == "--stop-key") {
      if (!runvex::tools::ParseStopKey(v, &options.stop_vk, &options.stop_flags))
        return Usage("--stop-key takes VK:FLAGS (such as 113:1), not " + v);
    } else if (a == "--moves") {
      if (v != "all" && v != "clicks") return Usage("--moves takes all or clicks, not " + v);
      options.clicks_only = v == "clicks";
    } else {
      if (v != "records" && v != "steps") return Usage("--keys takes records or steps, not " + v);
      options.keys_as_steps = v == "steps";
    }
  }

  // A folder that is not there is said before the user does the work, not after.
  if (!out.empty()) {
    const std::filesystem::path folder = std::filesystem::path(out).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      std::fprintf(stderr, "runvex-record: cannot write %s: no folder %s\n", out.c_str(), folder.string().c_str());
      return 1;
    }
  }
  std::string error;
  auto recorder = runvex::platform::x11::InputRecorder::Open(error);
  if (!recorder) {
    std::fprintf(stderr, "runvex-record: %s\n", error.c_str());
    return 1;
  }
  runvex::tools::InputRecording recording(options);
  auto end = recorder->Run(
      delay, [&](const runvex::base::ObservedInput& in) { return recording.Add(in); }, error);
  if (end == runvex::platform::x11::InputRecorder::End::kFailed) {
    std::fprintf(stderr, "runvex-record: %s\n", error.c_str());
    return 1;
  }
  recording.Finish(recorder->last_time());
  recorder.reset();
  runvex::events::EventList script = recording.Script();
  for (const std::string& note : recording.notes()) std::fprintf(stderr, "runvex-record: %s\n", note.c_str());
  std::string text;
  if (!runvex::tools::WriteScriptOutput(script, out, text, error)) {
    // The recording is not lost: its source goes to standard output instead.
    std::string why;
    const bool shown = !out.empty() && runvex::tools::WriteScriptOutput(script, "", text, why);
    std::fprintf(stderr, "runvex-record: %s%s\n", error.c_str(), shown ? "; the recording follows on standard output" : "");
    std::fputs(text.c_str(), stdout);
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
