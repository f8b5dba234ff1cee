#include "events/flow_events.h"

#include <unordered_map>

#include "base/format.h"
#include "base/text.h"
#include "events/step_types.h"
#include "expr/variables.h"

namespace runvex::events {
namespace {

constexpr uint32_t kTagCode = format::Tag("CODE");

constexpr uint32_t kIndexMask = 0x00FFFFFF;

// A tree's text for descriptions; the empty text when the field holds no tree.
std::u16string DisplayOf(const expr::ExprItem* tree) { return tree ? tree->DisplayText() : std::u16string(); }

// The chunks of one indexed tag family, found in a single walk that stops exactly where the
// lookup walk stops and keeps the first chunk of each tag, as a lookup would. Looking every
// index up in turn would walk the container once per index: quadratic in a count that
// damaged data can make as large as it likes.
std::unordered_map<uint32_t, format::Body> IndexFamily(const uint8_t* data, size_t length, uint32_t base) {
  std::unordered_map<uint32_t, format::Body> found;
  if (!data) return found;
  size_t pos = 0;
  while (pos < length && length - pos >= 9) {
    uint32_t tag = format::ReadU32(data + pos);
    int32_t len = static_cast<int32_t>(format::ReadU32(data + pos + 4));
    if (len <= 0 || static_cast<uint64_t>(len) > length - pos - 8) break;
    if ((tag & ~kIndexMask) == base) found.try_emplace(tag & kIndexMask, format::Body{data + pos + 8, size_t(len)});
    pos += 8 + static_cast<size_t>(len);
  }
  return found;
}

}  // namespace

// --- ForLoopEvent ------------------------------------------------------------------------

std::u16string ForLoopEvent::Description() const {
  switch (LPTP) {
    case kCount:
      return base::Format(u"For 1 to %d", {TO});
    case kTime:
      return base::Format(u"For %s", {TIME});
    case kWhile:
      return base::Format(u"While %s", {DisplayOf(CODE.get())});
    case kVarInclusive:
    case kVarExclusive: {
      std::u16string key = expr::MakeVariableKey(VAR);
      std::u16string from = DisplayOf(VAL1.get()), to = DisplayOf(VAL2.get());
      return base::Format(LPTP == kVarInclusive ? u"For %s = %s to %s" : u"For %s = %s to %s - 1", {key, from, to});
    }
    default:
      return u"For Infinite";
  }
}

// --- IfVarEvent --------------------------------------------------------------------------

std::u16string IfVarEvent::Description() const {
  if (!CODE) return {};
  return base::Format(u"If %s, Then", {CODE->DisplayText()});
}

void IfVarEvent::Read(const uint8_t* data, size_t length, EventList* containing) {
  if (!format::FindChunk(data, length, kTagCode)) return;
  EventOf::Read(data, length, containing);
}

// --- IfFileExistEvent --------------------------------------------------------------------

std::u16string IfFileExistEvent::Description() const {
  return base::Format(u"If file \"%s\" exists, Then", {FILE});
}

// --- WaitEvent ---------------------------------------------------------------------------

std::u16string WaitEvent::Description() const {
  return base::Format(RAND ? u"Delay 0 to %I64d ms" : u"Delay %I64d ms", {static_cast<long long>(WAIT)});
}

// --- WaitWindowEvent ---------------------------------------------------------------------

std::u16string WaitWindowEvent::Description() const {
  const char16_t* fmt;
  if (!IF)
    fmt = APPR ? u"Wait for window \"%s\" appear" : u"Wait for window \"%s\" disappear";
  else if (!APPR)
    fmt = u"If window \"%s\" disappear";
  else
    fmt = SWIT ? u"If window \"%s\" appear then switch to it, And Then" : u"If window \"%s\" appear, Then";
  return base::Format(fmt, {TITL});
}

// --- PlayScriptEvent ---------------------------------------------------------------------

std::u16string PlayScriptEvent::Description() const {
  std::u16string s = base::Format(u"Play \"%s\"", {FILE});
  for (size_t i = 0; i < arguments.size(); ++i) {
    s += u' ';
    s += DisplayOf(arguments[i].get());
    if (i + 1 < arguments.size()) s += u',';
  }
  return s;
}

// The resolved sub-script is copied as it stands; the argument trees are shared.

void PlayScriptEvent::WriteArguments(format::ChunkWriter& w) const {
  // Present arguments are numbered without gaps: a reader stops at the first missing index,
  // so keeping an empty slot's number would lose every argument after it.
  uint32_t i = 0;
  for (const auto& a : arguments) {
    if (!a) continue;
    WriteExprField(w, format::kArgTagBase + i, a.get());
    ++i;
  }
}

void PlayScriptEvent::ReadArguments(const uint8_t* data, size_t length) {
  arguments.clear();
  auto chunks = IndexFamily(data, length, format::kArgTagBase);
  for (uint32_t i = 0; i <= kIndexMask; ++i) {
    auto it = chunks.find(i);
    if (it == chunks.end()) break;
    // An unreadable tree is passed over; the arguments after it move up.
    if (expr::ItemRef tree = expr::ReadExprItem(it->second.data, it->second.length))
      arguments.push_back(std::move(tree));
  }
}

// --- PlayRandomEvent ---------------------------------------------------------------------

std::u16string PlayRandomEvent::Description() const {
  return base::Format(u"Random Play %d Scripts", {static_cast<long long>(entries.size())});
}

bool PlayRandomEvent::SameEntries(const PlayRandomEvent& o) const {
  if (entries.size() != o.entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!base::EqualsNoCase(entries[i].path, o.entries[i].path)) return false;
  return true;
}

void PlayRandomEvent::WriteEntries(format::ChunkWriter& w) const {
  // A reader stops at the first empty path, so an entry without one cannot be stored; the
  // entries after it keep consecutive numbers and survive.
  uint32_t i = 0;
  for (const auto& e : entries) {
    if (base::CutAtNul(e.path).empty()) continue;
    w.PutText(format::kRandomPathTagBase + i, e.path);
    w.PutInt(format::kRandomWeightTagBase + i, e.weight);
    ++i;
  }
}

void PlayRandomEvent::ReadEntries(const uint8_t* data, size_t length) {
  entries.clear();
  total_weight = 0;
  auto paths = IndexFamily(data, length, format::kRandomPathTagBase);
  auto weights = IndexFamily(data, length, format::kRandomWeightTagBase);
  for (uint32_t i = 0; i <= kIndexMask; ++i) {
    auto p = paths.find(i);
    if (p == paths.end()) break;
    Entry e;
    e.path = base::FromUtf16LeBytes(p->second.data, p->second.length);
    if (e.path.empty()) break;
    auto wt = weights.find(i);
    // As GetInt does: a body too short for the value counts as absent.
    if (wt != weights.end() && wt->second.length >= 4)
      e.weight = static_cast<int32_t>(format::ReadU32(wt->second.data));
    entries.push_back(std::move(e));
  }
}

// --- CommentEvent ------------------------------------------------------------------------

std::u16string CommentEvent::Description() const {
  if (CMT.empty()) return {};
  return base::Format(u"/* %s */", {CMT});
}

void AddFlowStepTypes(std::vector<StepType>& table) {
  using namespace step_rows;
  std::vector<StepType> rows = {
      Row<ElseEvent>("Else", Block::kBranch,
                     {Steps<&ElseEvent::body>("the steps run when the condition before did not hold")}),
      Row<EndIfEvent>("EndIf", Block::kClosesCondition),
      Row<ForLoopEvent>(
          "ForLoop", Block::kOpensLoop,
          {Int<&ForLoopEvent::LPTP>(
               "kind", "LPTP",
               "0 count, 1 for a time, 3 while, 4 variable from-to, 5 variable from-to minus 1, other: endless"),
           Int<&ForLoopEvent::TO>("count", "TO", "passes of a counted loop (default 3)"),
           Text<&ForLoopEvent::TIME>("time", "TIME", "duration of a timed loop: a number, a blank and a unit"),
           Expression<&ForLoopEvent::CODE>("while", "CODE", "the condition of a while loop"),
           Text<&ForLoopEvent::VAR>("variable", "VAR", "the loop variable's stored name, such as $i"),
           Expression<&ForLoopEvent::VAL1>("from", "VAL1", "start value of a variable loop"),
           Expression<&ForLoopEvent::VAL2>("to", "VAL2", "end value of a variable loop"),
           Steps<&ForLoopEvent::body>("the repeated steps")}),
      Row<NextEvent>("Next", Block::kClosesLoop),
      Row<ContinueEvent>("ContinueFor", Block::kNone),
      Row<ExitForEvent>("ExitFor", Block::kNone),
      Row<IfVarEvent>("IfVar", Block::kOpensCondition,
                      {Expression<&IfVarEvent::CODE>("condition", "CODE", "the condition"),
                       Steps<&IfVarEvent::body>("the steps run when the condition holds")}),
      Row<IfFileExistEvent>("IfFileExist", Block::kOpensCondition,
                            {Text<&IfFileExistEvent::FILE>("file", "FILE", "the file whose existence is tested"),
                             Steps<&IfFileExistEvent::body>("the steps run when the file exists")}),
      Row<WaitEvent>(
          "Wait", Block::kNone,
          {Field<FieldKind::kInt64, &WaitEvent::WAIT>("ms", "WAIT", "the wait in milliseconds (default 1000)"),
           Flag<&WaitEvent::RAND>("random", "RAND", "wait a random time from 0 to ms")}),
      Row<WaitWindowEvent>(
          "WaitWin", Block::kOpensCondition,
          {Flag<&WaitWindowEvent::APPR>("appear", "APPR", "wait for the window to appear (default true) or to go"),
           Text<&WaitWindowEvent::TITL>("title", "TITL", "title pattern of the window"),
           Int<&WaitWindowEvent::TOUT>("timeout", "TOUT", "time-out amount (default 10)"),
           Text<&WaitWindowEvent::TUNT>("timeoutUnit", "TUNT", kTimeoutUnitDoc),
           Flag<&WaitWindowEvent::SWIT>("switch", "SWIT", "switch to the window once it has appeared (default true)"),
           Flag<&WaitWindowEvent::IF>("if", "IF", "the step is a condition: its steps run when the change happened"),
           Steps<&WaitWindowEvent::body>("the steps run when the change happened (with \"if\")")}),
      Row<PlayScriptEvent>(
          "PlayScript", Block::kNone,
          {Text<&PlayScriptEvent::FILE>("file", "FILE", "the script to play: its name in the player package"),
           Field<FieldKind::kArguments, &PlayScriptEvent::arguments>(
               "arguments", "A+i", "expressions handed to the played script, in order")}),
      Row<PlayRandomEvent>(
          "PlayRandom", Block::kNone,
          {Field<FieldKind::kEntries, &PlayRandomEvent::entries>(
              "scripts", "F+i P+i", "the scripts to choose from: each {\"file\", \"weight\" (default 1)}")}),
      Row<ResetScriptEvent>("ResetScript", Block::kNone),
      Row<StopScriptEvent>("StopScript", Block::kNone),
      Row<ExitScriptEvent>("ExitScript", Block::kNone),
      Row<CommentEvent>("Comment", Block::kNone, {Text<&CommentEvent::CMT>("text", "CMT", "the comment")}),
  };
  for (StepType& row : rows) table.push_back(std::move(row));
}

}  // namespace runvex::events
