// The source tools' reader and writer at size: encoding and decoding a script of 100,000 steps,
// and the JSON reader on one object of 100,000 keys, each beside a JSON parse of the same
// document by CPython's json module (its parse alone: start-up and file reading are not timed),
// measured in the same run. The counters are milliseconds: measured_ms and floor_ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "source/json.h"
#include "source/script_source.h"

namespace {

using runvex::source::DecodeScript;
using runvex::source::EncodeScript;
using runvex::source::Json;
using runvex::source::JsonError;
using runvex::source::ParseJson;
using runvex::source::PictureFile;

// Steps of a few kinds, as a long recorded script has them.
std::string ScriptSource(int steps) {
  std::string doc = "{\n  \"version\": 51,\n  \"steps\": [\n";
  for (int k = 0; k < steps; ++k) {
    switch (k % 3) {
      case 0: doc += "    {\"type\": \"Comment\", \"text\": \"step " + std::to_string(k) + "\"}"; break;
      case 1: doc += "    {\"type\": \"Keystroke\", \"keys\": [17, 83], \"delay\": 10}"; break;
      default: doc += "    {\"type\": \"PosRandom\", \"left\": 5, \"top\": 7, \"right\": 300, \"bottom\": 200}"; break;
    }
    doc += k + 1 < steps ? ",\n" : "\n";
  }
  return doc + "  ]\n}\n";
}

std::string ManyKeys(int keys) {
  std::string doc = "{";
  for (int k = 0; k < keys; ++k) doc += (k ? ", \"key" : "\"key") + std::to_string(k) + "\": " + std::to_string(k);
  return doc + "}";
}

// CPython's json.loads of the document, median of `runs` parses in one interpreter; -1 without
// python3.
double PythonParseMs(const std::string& document, int runs) {
  char path[] = "/tmp/runvex-source-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  {
    std::ofstream out(path, std::ios::binary);
    out << document;
  }
  const std::string command =
      "python3 -c 'import json, sys, time\n"
      "d = open(sys.argv[1]).read()\n"
      "ts = []\n"
      "for _ in range(" + std::to_string(runs) + "):\n"
      "    t = time.perf_counter(); json.loads(d); ts.append(time.perf_counter() - t)\n"
      "ts.sort(); print(ts[len(ts) // 2] * 1000)' " + path + " 2>/dev/null";
  double ms = -1;
  if (FILE* p = popen(command.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
    pclose(p);
  }
  std::remove(path);
  return ms;
}

template <class F>
double Ms(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Times `work` per iteration, then the floor on `document`, into the counters.
template <class F>
void Report(benchmark::State& state, const std::string& document, F&& work) {
  std::vector<double> times;
  for (auto _ : state) times.push_back(Ms(work));
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  const double floor = PythonParseMs(document, int(std::max<size_t>(times.size(), 5)));
  if (floor <= 0) return state.SkipWithError("no python3 for the floor");
  state.counters["measured_ms"] = times[times.size() / 2];
  state.counters["floor_ms"] = floor;
  state.counters["x_floor"] = times[times.size() / 2] / floor;
}

const runvex::source::PictureReader kNoPictures = [](const std::u16string&, std::vector<uint8_t>&, std::string& why) {
  why = "no pictures here";
  return false;
};

void BM_Encode100kSteps(benchmark::State& state) {
  const std::string doc = ScriptSource(100000);
  bool ok = true;
  std::string script, error;
  Report(state, doc, [&] { ok &= EncodeScript(doc, "big.json", kNoPictures, script, error); });
  if (!ok) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_Encode100kSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Decode100kSteps(benchmark::State& state) {
  std::string script, error, doc;
  if (!EncodeScript(ScriptSource(100000), "big.json", kNoPictures, script, error)) return state.SkipWithError(error.c_str());
  std::vector<PictureFile> pictures;
  if (!DecodeScript(reinterpret_cast<const uint8_t*>(script.data()), script.size(), "big", doc, pictures, error))
    return state.SkipWithError(error.c_str());
  bool ok = true;
  Report(state, doc, [&] {
    std::string out;
    ok &= DecodeScript(reinterpret_cast<const uint8_t*>(script.data()), script.size(), "big", out, pictures, error);
    benchmark::DoNotOptimize(out);
  });
  if (!ok) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_Decode100kSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_JsonObjectOf100kKeys(benchmark::State& state) {
  const std::string doc = ManyKeys(100000);
  bool ok = true;
  Report(state, doc, [&] {
    Json v;
    JsonError error;
    ok &= ParseJson(doc, v, error);
    benchmark::DoNotOptimize(v);
  });
  if (!ok) state.SkipWithError("the object did not read");
}
BENCHMARK(BM_JsonObjectOf100kKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
