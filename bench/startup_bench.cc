// What a large package adds to a player's start: the same player program packed once with a tiny
// package and once with about 10 MB of pictures (half of them in the root script, half in a
// sub-script it plays), or with about 10 or 50 MB of steps, each run to its end as a new process. The root script's first step ends
// the run, so the difference of the two run times is what the package costs to find and load.
// The floor, measured in the same iterations, is reading the big package's bytes from the file.
//
// The player program is runvex-sim beside this benchmark (RUNVEX_BENCH_SIM overrides it); the
// x11 player runvex (RUNVEX_BENCH_X11) is measured too when a display is set (run under
// tests/x11/with_x.sh).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/picture.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "events/script_builder.h"
#include "format/package.h"

extern char** environ;

namespace runvex {
namespace {

namespace sb = events::script_builder;
using Clock = std::chrono::steady_clock;

constexpr int32_t kPictureSide = 512;  // 1 MB at 32 bits a pixel
constexpr int kPicturesPerScript = 5;

std::string Beside(const char* name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pictures of noise, different in each step, so that no two compress or decode alike.
void AddPictures(events::EventList& list, uint32_t seed) {
  for (int k = 0; k < kPicturesPerScript; ++k) {
    base::Bitmap bm{kPictureSide, kPictureSide, 32, std::vector<uint8_t>(size_t(kPictureSide) * kPictureSide * 4)};
    for (uint8_t& b : bm.bgra) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    auto step = sb::AddStep<events::SearchPicEvent>(list, 0);
    step->BMP = base::StoredPicture::FromBitmap(bm, 32);
  }
}

// What the big package holds: pictures, or as many small steps (80,000 of them, about 10 MB, or
// five times as many), which the player has to find in the package before the first one plays.
enum class Content { kTiny, kPictures, kSteps, kFiveTimesTheSteps };

// Writes the player program with the package appended; the player's path.
std::string WritePlayer(const std::string& program, const std::string& path, Content content) {
  events::EventList root;
  sb::AddStep<events::ExitScriptEvent>(root, 0);
  format::PackageWriter w;
  if (content == Content::kSteps || content == Content::kFiveTimesTheSteps) {
    const int steps = content == Content::kSteps ? 80000 : 400000;
    for (int k = 0; k < steps; ++k) sb::AddStep<events::MousePosEvent>(root, 0, u"a step of its own name");
  }
  if (content == Content::kPictures) {
    AddPictures(root, 1);
    auto play = sb::AddStep<events::PlayScriptEvent>(root, 0);
    play->FILE = u"pictures.rvs";
    events::EventList pictures;
    AddPictures(pictures, 2);
    w.AddScript(u"pictures.rvs", sb::ScriptFile(pictures));
  }
  w.SetRootScript(sb::ScriptFile(root));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ReadAll(program) << w.Build();
  out.close();
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Runs the player to its end; its run time in milliseconds, or a negative value when it did not
// start or end well.
double RunOnce(const std::string& player) {
  const char* argv[] = {player.c_str(), nullptr};
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, player.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double ReadMs(const std::string& path, size_t skip) {
  const auto t0 = Clock::now();
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(skip));
  std::vector<char> buffer(size_t(std::filesystem::file_size(path)) - skip);
  in.read(buffer.data(), std::streamsize(buffer.size()));
  benchmark::DoNotOptimize(buffer.data());
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void MeasureStartup(benchmark::State& state, const std::string& program, Content content = Content::kPictures) {
  if (!std::filesystem::exists(program)) return state.SkipWithError(("no player program " + program).c_str());
  const std::string dir = (std::filesystem::temp_directory_path() / ("rvx_bench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string tiny = WritePlayer(program, dir + "/tiny", Content::kTiny);
  const std::string big = WritePlayer(program, dir + "/big", content);
  const size_t program_size = size_t(std::filesystem::file_size(program));
  std::vector<double> tiny_ms, big_ms, floor_ms;
  bool ok = true;
  for (auto _ : state) {
    const double t = RunOnce(tiny), b = RunOnce(big);
    ok = ok && t >= 0 && b >= 0;
    tiny_ms.push_back(t);
    big_ms.push_back(b);
    floor_ms.push_back(ReadMs(big, program_size));
  }
  const double package_mb = double(std::filesystem::file_size(big) - program_size) / 1e6;
  // RUNVEX_BENCH_KEEP=1 keeps the two players for a profiler.
  if (const char* keep = std::getenv("RUNVEX_BENCH_KEEP"); !keep || std::string(keep) != "1") {
    std::filesystem::remove_all(dir);
  } else {
    state.SetLabel(dir);
  }
  if (!ok) return state.SkipWithError("a player did not run to its end");
  state.counters["tiny_ms"] = Median(tiny_ms);
  state.counters["big_ms"] = Median(big_ms);
  state.counters["extra_ms"] = Median(big_ms) - Median(tiny_ms);
  state.counters["floor_ms"] = Median(floor_ms);
  state.counters["package_mb"] = package_mb;
}

void BM_BigPackageStartSim(benchmark::State& state) {
  const char* program = std::getenv("RUNVEX_BENCH_SIM");
  MeasureStartup(state, program && *program ? program : Beside("runvex-sim"));
}
BENCHMARK(BM_BigPackageStartSim)->Iterations(31)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same size in steps instead of pictures: every step is read before the first one plays.
void BM_BigScriptStartSim(benchmark::State& state) {
  const char* program = std::getenv("RUNVEX_BENCH_SIM");
  MeasureStartup(state, program && *program ? program : Beside("runvex-sim"), Content::kSteps);
}
BENCHMARK(BM_BigScriptStartSim)->Iterations(11)->Unit(benchmark::kMillisecond)->UseRealTime();

// Five times the steps: the cost grows with the package, no faster.
void BM_BiggerScriptStartSim(benchmark::State& state) {
  const char* program = std::getenv("RUNVEX_BENCH_SIM");
  MeasureStartup(state, program && *program ? program : Beside("runvex-sim"), Content::kFiveTimesTheSteps);
}
BENCHMARK(BM_BiggerScriptStartSim)->Iterations(11)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BigPackageStartX11(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return state.SkipWithError("no X display: run under tests/x11/with_x.sh");
  const char* program = std::getenv("RUNVEX_BENCH_X11");
  MeasureStartup(state, program && *program ? program : Beside("runvex"));
}
BENCHMARK(BM_BigPackageStartX11)->Iterations(31)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BigScriptStartX11(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return state.SkipWithError("no X display: run under tests/x11/with_x.sh");
  const char* program = std::getenv("RUNVEX_BENCH_X11");
  MeasureStartup(state, program && *program ? program : Beside("runvex"), Content::kSteps);
}
BENCHMARK(BM_BigScriptStartX11)->Iterations(11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace runvex
