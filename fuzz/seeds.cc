// Writes the seed inputs of the fuzz targets, one folder per target.
//   runvex_fuzz_seeds small DIR    small, varied seeds (the committed corpora under fuzz/corpus)
//   runvex_fuzz_seeds hostile DIR  large hostile inputs: nesting a million deep, lengths past the
//                                  end, huge counts; made at test time rather than committed
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "events/event.h"
#include "format/chunk.h"
#include "format/package.h"
#include "format/script_bytes.h"

namespace {

using namespace runvex;
namespace sb = format::script_bytes;
using format::Tag;

bool ok = true;

void Write(const std::filesystem::path& dir, const std::string& target, const std::string& name,
           const std::string& bytes) {
  std::filesystem::create_directories(dir / target);
  std::ofstream out(dir / target / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
    ok = false;
  }
}

std::string Header(uint32_t tag, uint32_t length) {
  std::string h(8, '\0');
  format::WriteU32(reinterpret_cast<uint8_t*>(h.data()), tag);
  format::WriteU32(reinterpret_cast<uint8_t*>(h.data()) + 4, length);
  return h;
}

// Stored expression trees.
std::string Num(double v) {
  format::ChunkWriter w;
  w.PutInt(Tag("TYPE"), 257);
  w.PutDouble(Tag("NUM"), v);
  return w.bytes();
}
std::string Text(std::u16string_view t) { return sb::IntField(Tag("TYPE"), 258) + sb::TextField(Tag("TEXT"), t); }
std::string Var(std::u16string_view name) { return sb::IntField(Tag("TYPE"), 256) + sb::TextField(Tag("VAR"), name); }
std::string Op(int32_t code, const std::string& l, const std::string& r) {
  return sb::IntField(Tag("TYPE"), code) + sb::RawField(Tag("OPR1"), l) + sb::RawField(Tag("OPR2"), r);
}
std::string Fun(std::u16string_view name, const std::vector<std::string>& args) {
  std::string out = sb::IntField(Tag("TYPE"), 2049) + sb::TextField(Tag("FUN"), name);
  for (size_t i = 0; i < args.size(); ++i) out += sb::RawField(format::kArgTagBase + static_cast<uint32_t>(i), args[i]);
  return out;
}
std::string Statement(int32_t kind, std::u16string_view var, const std::string& value) {
  return sb::IntField(Tag("TYPE"), kind) + sb::RawField(Tag("VAR"), Var(var)) +
         (value.empty() ? std::string() : sb::RawField(Tag("VAL"), value));
}

std::string Player(const format::PackageWriter& w) { return std::string("\x7F" "ELF stub", 8) + w.Build(); }

void Small(const std::filesystem::path& dir) {
  // Every event class with its defaults, each written by its own class.
  std::vector<std::string> all;
  for (int32_t type = 1; type <= 44; ++type) {
    events::EventRef e = events::CreateEvent(type);
    if (!e) continue;
    format::ChunkWriter w;
    events::WriteEventBody(w, *e);
    all.push_back(w.bytes());
    Write(dir, "event_list_fuzz", "type_" + std::to_string(type), sb::EventChunks({w.bytes()}));
  }
  Write(dir, "event_list_fuzz", "all_types", sb::EventChunks(all));

  const std::string cond = Op(1024, Var(u"$x"), Num(3));
  const std::string blocks = sb::EventChunks({
      sb::Event(36, sb::RawField(Tag("CODE"), cond) + sb::Body({sb::Comment(u"then"), sb::Wait(10)})),
      sb::Event(6, sb::Body({sb::ForLoop(2, {sb::Comment(u"in loop"), sb::Event(11)})})),
      sb::Event(7),
      sb::Event(8, sb::IntField(Tag("LPTP"), 4) + sb::TextField(Tag("VAR"), u"$i") +
                       sb::RawField(Tag("VAL1"), Num(1)) + sb::RawField(Tag("VAL2"), Num(5)) +
                       sb::Body({sb::Event(33, sb::RawField(Tag("CODE"), Statement(2050, u"$y", Var(u"$i"))))})),
      sb::Event(9),
      sb::Event(23, sb::TextField(Tag("FILE"), u"sub.rvs") + sb::RawField(format::kArgTagBase, Num(1)) +
                        sb::RawField(format::kArgTagBase + 1, Text(u"two"))),
      sb::PlayRandom({{u"a.rvs", 1}, {u"b.rvs", 3}, {u"c.rvs", 0}}),
      sb::Event(29, sb::IntField(Tag("IF"), 1) + sb::TextField(Tag("TITL"), u"Note*") + sb::Body({sb::Comment(u"w")})),
      sb::Event(34, sb::RawField(Tag("CODE"), Fun(u"Missing.Fn", {Num(1), Var(u"$x")}))),
  });
  Write(dir, "event_list_fuzz", "blocks", blocks);
  // Read back from their written form these differ from what was first read (see the target).
  Write(dir, "event_list_fuzz", "condition_unreadable_tree",
        sb::EventChunks({sb::Event(36, sb::RawField(Tag("CODE"), sb::IntField(Tag("TYPE"), 0)) +
                                           sb::Body({sb::Comment(u"kept")}))}));
  Write(dir, "event_list_fuzz", "collection_literal",
        sb::EventChunks({sb::Event(33, sb::RawField(Tag("CODE"), sb::IntField(Tag("TYPE"), 2054)))}));

  // Chunk containers, sound and damaged.
  Write(dir, "chunk_walk_fuzz", "script", sb::Script({sb::Comment(u"a"), sb::Wait(5)}));
  Write(dir, "chunk_walk_fuzz", "values",
        sb::IntField(Tag("A"), -5) + sb::Int64Field(Tag("B"), 1LL << 40) + sb::TextField(Tag("C"), u"text") +
            sb::RawField(Tag("D"), "xyz"));
  Write(dir, "chunk_walk_fuzz", "zero_length", sb::IntField(Tag("A"), 1) + Header(Tag("Z"), 0) + sb::IntField(Tag("TYPE"), 2));
  Write(dir, "chunk_walk_fuzz", "past_end", sb::IntField(Tag("A"), 1) + Header(Tag("B"), 0x7FFFFFFF) + "abc");
  Write(dir, "chunk_walk_fuzz", "negative", sb::IntField(Tag("A"), 1) + Header(Tag("B"), 0x80000000u) + "abcdefgh");

  // Expression trees.
  const std::pair<const char*, std::string> trees[] = {
      {"num", Num(2.5)},
      {"text", Text(u"hello")},
      {"bool", sb::IntField(Tag("TYPE"), 2052) + sb::IntField(Tag("BOOL"), 1)},
      {"datetime", sb::IntField(Tag("TYPE"), 259) + sb::IntField(Tag("TIME"), 1700000000)},
      {"var", Var(u"$count")},
      {"arith", Op(43, Op(42, Num(2), Num(3)), Op(47, Text(u"8"), Num(0)))},
      {"compare", Op(1027, Op(45, Var(u"$a"), Num(1)), Text(u"x"))},
      {"brackets", sb::IntField(Tag("TYPE"), 2048) + sb::RawField(Tag("SUB"), Op(60, Num(1), Num(2)))},
      {"fun", Fun(u"Plugin.Call", {Num(1), Text(u"a"), Var(u"$v")})},
      {"setvar", Statement(2050, u"$v", Op(43, Var(u"$v"), Num(1)))},
      {"addvalue", Statement(2051, u"$list", Text(u"item"))},
      {"removevar", Statement(2057, u"$v", "")},
      {"array", sb::IntField(Tag("TYPE"), 2053)},
      {"nameddata", sb::IntField(Tag("TYPE"), 2054)},
  };
  for (const auto& [name, bytes] : trees) Write(dir, "expr_tree_fuzz", name, bytes);

  // Whole files: players and bare scripts.
  format::PackageWriter player;
  player.SetRootName(u"main.rvs");
  player.SetInt(Tag("REP"), 3);
  player.SetInt(Tag("HKSK"), 120);
  player.SetInt64(Tag("RTM"), 60000);
  player.SetRootScript(sb::Script({sb::Comment(u"start"), sb::ForLoop(2, {sb::PlayScript(u"sub\\one.rvs")}),
                                   sb::PlayRandom({{u"a", 1}, {u"SUB\\ONE.RVS", 2}})}));
  player.AddScript(u"sub\\one.rvs", sb::Script({sb::Wait(100), sb::PlayScript(u"a")}));
  player.AddScript(u"a", sb::Script({sb::PlayScript(u"a"), sb::CallFunction(u"No.Such")}));
  Write(dir, "package_fuzz", "player", Player(player));
  format::PackageWriter missing;
  missing.SetRootScript(sb::Script({sb::PlayScript(u"gone")}));
  Write(dir, "package_fuzz", "missing_sub", Player(missing));
  format::PackageWriter newer;
  newer.SetRootScript(sb::Script({sb::Comment(u"x")}));
  newer.AddScript(u"x", sb::Script({}, 52));
  Write(dir, "package_fuzz", "newer_sub", Player(newer));
  Write(dir, "package_fuzz", "bare_script", sb::Script({sb::Wait(1), sb::ForLoop(1, {sb::Comment(u"c")})}));
  Write(dir, "package_fuzz", "text_script", "#text script\r\n");
}

void Hostile(const std::filesystem::path& dir) {
  constexpr size_t kDeep = 1000000;
  constexpr size_t kMany = 100000;

  // Bodies nested a million deep, in a list, in a script and in a packaged sub-script.
  const std::string deep_list = sb::NestedLoops(kDeep, sb::Comment(u"bottom"));
  Write(dir, "event_list_fuzz", "nested_million", deep_list);
  const std::string deep_script = sb::Script({}) + deep_list;
  format::PackageWriter deep_player;
  deep_player.AddScript(u"deep", deep_script);
  deep_player.SetRootScript(sb::Script({sb::PlayScript(u"deep")}));
  Write(dir, "package_fuzz", "nested_million", Player(deep_player));

  // Huge counts: many events, many random entries, many arguments, many zero-length chunks.
  std::vector<std::string> flat(kMany, sb::Event(7));
  Write(dir, "event_list_fuzz", "many_events", sb::EventChunks(flat));
  std::vector<std::pair<std::u16string, int32_t>> entries;
  for (size_t i = 0; i < kMany; ++i) entries.emplace_back(u"e", 0x7FFFFFFF);
  Write(dir, "event_list_fuzz", "many_entries", sb::EventChunks({sb::PlayRandom(entries)}));
  std::string args = sb::TextField(Tag("FILE"), u"s");
  const std::string one = Num(1);
  for (size_t i = 0; i < kMany; ++i) args += sb::RawField(format::kArgTagBase + static_cast<uint32_t>(i), one);
  Write(dir, "event_list_fuzz", "many_arguments", sb::EventChunks({sb::Event(23, args)}));
  std::string zeros = sb::IntField(Tag("A"), 1);
  for (size_t i = 0; i < kMany; ++i) zeros += Header(format::kEventTagBase, 0);
  Write(dir, "chunk_walk_fuzz", "many_zero_length", zeros);
  Write(dir, "event_list_fuzz", "many_zero_length", zeros);

  // Lengths past the end at every level: the outer event, its 'SUB', a nested event.
  std::string past = sb::EventChunks({sb::Comment(u"kept")}) + Header(format::kEventTagBase + 1, 0x7FFFFFFF) +
                     sb::Event(8, Header(Tag("SUB"), 0x7FFFFFF0) + sb::EventChunks({sb::Event(7)}));
  Write(dir, "event_list_fuzz", "past_end", past);
  Write(dir, "package_fuzz", "past_end", std::string("exe", 3) + format::PackageWriter().Build() +
                                             Header(format::kScriptTagBase, 0x7FFFFFFF) + "RKV");

  // Trees a million deep: brackets, and a left-leaning operator chain; a call with many arguments.
  {
    const std::string leaf = Num(1);
    std::string tree;
    tree.reserve(kDeep * 20 + leaf.size());
    const std::string type = sb::IntField(Tag("TYPE"), 2048);
    for (size_t k = 0; k < kDeep; ++k) tree += type + Header(Tag("SUB"), static_cast<uint32_t>((kDeep - k - 1) * 20 + leaf.size()));
    tree += leaf;
    Write(dir, "expr_tree_fuzz", "brackets_million", tree);
    std::string chain;
    chain.reserve(kDeep * 20 + leaf.size());
    const std::string plus = sb::IntField(Tag("TYPE"), 43);
    for (size_t k = 0; k < kDeep; ++k) chain += plus + Header(Tag("OPR1"), static_cast<uint32_t>((kDeep - k - 1) * 20 + leaf.size()));
    chain += leaf;
    Write(dir, "expr_tree_fuzz", "operators_million", chain);
    std::vector<std::string> many(kMany, leaf);
    Write(dir, "expr_tree_fuzz", "many_arguments", Fun(u"Plugin.Call", many));
  }

  // A package whose scripts play each other in a chain, and one with very many names.
  {
    format::PackageWriter chain;
    chain.SetRootScript(sb::Script({sb::PlayScript(u"s0")}));
    for (size_t i = 0; i < kMany; ++i) {
      std::u16string name = u"s";
      for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
      std::u16string next = u"s";
      for (char c : std::to_string(i + 1)) next.push_back(static_cast<char16_t>(c));
      chain.AddScript(name, sb::Script(i + 1 < kMany ? std::vector<std::string>{sb::PlayScript(next)}
                                                      : std::vector<std::string>{}));
    }
    Write(dir, "package_fuzz", "chain", Player(chain));
  }
  {
    std::string names = sb::RawField(format::kScriptTagBase, sb::Script({sb::PlayScript(u"last")}));
    for (size_t i = 1; i <= kMany; ++i) names += sb::TextField(format::kEventTagBase + static_cast<uint32_t>(i), i == kMany ? u"last" : u"n");
    Write(dir, "package_fuzz", "many_names", std::string("exe", 3) + format::PackageWriter().Build() + names);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "small" && std::string(argv[1]) != "hostile")) {
    std::fprintf(stderr, "usage: runvex_fuzz_seeds small|hostile DIR\n");
    return 2;
  }
  if (std::string(argv[1]) == "small")
    Small(argv[2]);
  else
    Hostile(argv[2]);
  return ok ? 0 : 1;
}
