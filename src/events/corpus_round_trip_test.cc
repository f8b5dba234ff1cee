// Every event list and script of the committed fuzz corpora read and written back. Most were
// written by the event classes' own writers, so they must come back byte for byte: a change to
// a class's field table that moves, drops or re-encodes a stored field fails here. The others
// were built chunk by chunk and must reach a form that writing keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "events/event.h"
#include "events/step_types.h"
#include "events/walk.h"
#include "expr/expr_layer_test_util.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "format/chunk.h"
#include "format/package.h"

namespace runvex::events {
namespace {

namespace fs = std::filesystem;

// The corpora that hold event lists, scripts or packages of scripts (the others hold stored
// trees or damaged chunk runs).
const char* const kCorpora[] = {"event_list_fuzz", "package_fuzz", "play_fuzz"};

// Lists not in the form the classes write, with the number of write-and-read passes after which
// writing no longer changes them. Every other list must be written back exactly as stored.
const std::map<std::string, int> kNotAsWritten = {
    // A new random-position step has the empty rectangle, which reads back as 10 by 10.
    {"event_list_fuzz/type_32", 1},
    {"event_list_fuzz/all_types", 1},
    // Built chunk by chunk: 'DLY' and class fields left to their defaults are not stored.
    {"event_list_fuzz/blocks", 1},
    {"event_list_fuzz/collection_literal", 1},
    {"package_fuzz/bare_script", 1},
    {"package_fuzz/missing_sub#0", 1},
    {"package_fuzz/newer_sub#0", 1},
    {"package_fuzz/player#0", 1},
    {"package_fuzz/player#1", 1},
    {"package_fuzz/player#2", 1},
    // The condition's tree cannot be read, so it is written without one; read again without a
    // condition, the step keeps no body either.
    {"event_list_fuzz/condition_unreadable_tree", 2},
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Whether the bytes are a run of whole chunks to the last byte.
bool WholeContainer(const std::string& bytes) {
  size_t end = 0;
  for (auto c = format::FirstChunk(Data(bytes), bytes.size()); c; c = format::NextChunk(Data(bytes), bytes.size(), *c)) {
    if (!format::ChunkInside(Data(bytes), bytes.size(), *c)) return false;
    end = static_cast<size_t>(c->body() - Data(bytes)) + static_cast<size_t>(std::max(c->length, 0));
  }
  return end == bytes.size();
}

struct StoredList {
  std::string name;
  std::string bytes;
};

// The lists of one corpus file: the scripts of a package (with or without the marker before
// it), or else the file itself when it is a container. Files that are neither are passed over.
std::vector<StoredList> ListsIn(const std::string& name, const std::string& file) {
  std::string container = file;
  if (auto start = format::FindPackageStart(Data(file), file.size())) container = file.substr(*start);
  std::vector<StoredList> scripts;
  bool packaged = false;
  if (WholeContainer(container)) {
    for (auto c = format::FirstChunk(Data(container), container.size()); c;
         c = format::NextChunk(Data(container), container.size(), *c)) {
      if ((c->tag & 0xFF000000u) != format::kScriptTagBase) continue;
      packaged = true;
      std::string script(reinterpret_cast<const char*>(c->body()), static_cast<size_t>(c->length));
      // A packaged script that is itself damaged (a fuzzer's find) is passed over like a file.
      if (!WholeContainer(script)) continue;
      scripts.push_back({name + "#" + std::to_string(c->tag & 0x00FFFFFFu), std::move(script)});
    }
  }
  if (packaged) return scripts;
  if (WholeContainer(file)) return {{name, file}};
  return {};
}

// A read list and the list it was read from: the list's bodies link to it, so it must not move.
struct ReadList {
  explicit ReadList(const std::string& stored) : list(std::make_unique<EventList>()) {
    ParseEventList(Data(stored), stored.size(), *list);
  }
  std::unique_ptr<EventList> list;
};

// The stored list written back: the chunks that are not events (a script's header) as they
// stand, then the events as their classes write them.
std::string WrittenBack(const std::string& stored, const EventList& list) {
  std::string out;
  for (auto c = format::FirstChunk(Data(stored), stored.size()); c; c = format::NextChunk(Data(stored), stored.size(), *c))
    if (!(c->tag & format::kEventTagBase)) out.append(reinterpret_cast<const char*>(c->header), 8 + size_t(c->length));
  format::ChunkWriter w;
  WriteEventList(w, list);
  return out + w.bytes();
}

std::string RoundTrip(const std::string& stored) { return WrittenBack(stored, *ReadList(stored).list); }

// A chunk of length 0 ends every lookup, so a writer must never produce one inside an event:
// the fields after it would be lost on the next read. Walks the bodies too.
void ExpectNoEmptyChunk(const uint8_t* data, size_t length, const std::string& where) {
  for (auto c = format::FirstChunk(data, length); c; c = format::NextChunk(data, length, *c)) {
    const uint8_t* ev = c->body();
    const size_t n = static_cast<size_t>(c->length);
    for (auto f = format::FirstChunk(ev, n); f; f = format::NextChunk(ev, n, *f)) {
      EXPECT_GT(f->length, 0) << where << ": field " << format::TagName(f->tag);
      if (f->tag == format::Tag("SUB")) ExpectNoEmptyChunk(f->body(), static_cast<size_t>(f->length), where);
    }
  }
}

TEST(StoredCorpora, ListsWrittenByTheClassesComeBackByteForByte) {
  // Stored calls bind to the functions by name while they are read, as when a script loads.
  expr::testing::ExprLayer layer;
  layer.functions().LoadModules();

  const fs::path root = RUNVEX_FUZZ_CORPUS;
  size_t as_written = 0, checked = 0;
  std::vector<std::string> seen;
  for (const char* corpus : kCorpora) {
    ASSERT_TRUE(fs::is_directory(root / corpus)) << root / corpus;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(root / corpus))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string file_name = std::string(corpus) + "/" + file.filename().string();
      for (const StoredList& stored : ListsIn(file_name, ReadFile(file))) {
        SCOPED_TRACE(stored.name);
        seen.push_back(stored.name);
        ++checked;
        ReadList first(stored.bytes);
        const std::string once = WrittenBack(stored.bytes, *first.list);
        ExpectNoEmptyChunk(Data(once), once.size(), stored.name);

        auto known = kNotAsWritten.find(stored.name);
        if (known == kNotAsWritten.end()) {
          ++as_written;
          EXPECT_EQ(once, stored.bytes);
          // Read back, every step equals the one first read, and a copy writes the same bytes.
          ReadList again(once);
          ASSERT_EQ(again.list->size(), first.list->size());
          for (size_t i = 0; i < first.list->size(); ++i)
            EXPECT_TRUE(first.list->at(i)->Equals(*again.list->at(i))) << "step " << i;
          EventList copy(*first.list);
          EXPECT_EQ(WrittenBack(stored.bytes, copy), stored.bytes);
          continue;
        }
        // Not as the classes write it: the stated number of passes reaches the form that
        // writing keeps, and no fewer.
        std::vector<std::string> forms = {stored.bytes, once};
        while (forms.size() < size_t(known->second) + 2) forms.push_back(RoundTrip(forms.back()));
        EXPECT_NE(forms[known->second - 1], forms[known->second]);
        EXPECT_EQ(forms[known->second], forms[known->second + 1]);
      }
    }
  }
  // The table above names only lists that exist, and the corpora hold lists of both kinds.
  for (const auto& [name, passes] : kNotAsWritten)
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name << " is not in the corpora";
  EXPECT_GE(as_written, 40u);
  EXPECT_GT(checked, as_written);
}

// What reading a list shows: the steps' types and the walk's paths before any step is looked
// at, which steps wait then, then every step as written, its body's link, the messages of the
// whole read and the list written back.
struct Observed {
  std::vector<int32_t> types;
  std::vector<bool> waiting;
  std::vector<std::vector<size_t>> paths;
  std::vector<std::string> steps;
  std::vector<std::pair<bool, int32_t>> bodies;  // (linked to the list, index) or (false, -2)
  std::vector<std::u16string> messages;
  std::string written;
};

// Reads the list at once, or with its bytes held so that plain steps wait until looked at. The
// registry is fresh each time: a missing function shows its message at its first binding only.
Observed Observe(expr::testing::ExprLayer& layer, const std::string& stored, bool held) {
  expr::testing::FreshRegistry registry;
  registry.registry().LoadModules();
  layer.messages().clear();
  Observed o;
  EventList list;
  if (held) {
    auto bytes = std::make_shared<const std::string>(stored);
    ParseEventList(Data(*bytes), bytes->size(), list, bytes);
  } else {
    ParseEventList(Data(stored), stored.size(), list);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    o.types.push_back(list.TypeAt(i));
    o.waiting.push_back(list.waiting(i));
  }
  for (EventWalk w(list); !w.done(); w.Next()) o.paths.push_back(w.path());
  for (size_t i = 0; i < list.size(); ++i) {
    format::ChunkWriter w;
    WriteEventBody(w, *list.at(i));
    o.steps.push_back(w.bytes());
    const EventList* body = list.at(i)->GetBody();
    o.bodies.emplace_back(body && body->parent == &list, body ? body->index : -2);
  }
  o.messages = layer.messages();
  o.written = WrittenBack(stored, list);
  return o;
}

// The corpora's lists read with their plain steps left in their bytes until looked at give the
// same steps, bodies, links and messages as read at once, the walk passes over the waiting
// steps without reading them, and only the steps of plain classes wait.
TEST(StoredCorpora, StepsReadWhenLookedAtAreTheStepsReadAtOnce) {
  expr::testing::ExprLayer layer;
  const fs::path root = RUNVEX_FUZZ_CORPUS;
  size_t waited = 0, read_at_once = 0;
  for (const char* corpus : kCorpora) {
    for (const auto& entry : fs::directory_iterator(root / corpus)) {
      if (!entry.is_regular_file()) continue;
      const std::string file_name = std::string(corpus) + "/" + entry.path().filename().string();
      for (const StoredList& stored : ListsIn(file_name, ReadFile(entry.path()))) {
        SCOPED_TRACE(stored.name);
        const Observed now = Observe(layer, stored.bytes, false);
        const Observed later = Observe(layer, stored.bytes, true);
        EXPECT_EQ(later.types, now.types);
        EXPECT_EQ(later.paths, now.paths);
        EXPECT_EQ(later.steps, now.steps);
        EXPECT_EQ(later.bodies, now.bodies);
        EXPECT_EQ(later.messages, now.messages);
        EXPECT_EQ(later.written, now.written);
        for (size_t i = 0; i < now.types.size(); ++i) {
          EXPECT_FALSE(now.waiting[i]);
          EXPECT_EQ(later.waiting[i], FindStepType(now.types[i])->read_when_looked_at) << "step " << i;
          (later.waiting[i] ? waited : read_at_once) += 1;
        }
      }
    }
  }
  // The corpora hold steps of both kinds.
  EXPECT_GT(waited, 0u);
  EXPECT_GT(read_at_once, 0u);
}

}  // namespace
}  // namespace runvex::events
