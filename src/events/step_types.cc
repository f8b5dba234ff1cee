#include "events/step_types.h"

#include <algorithm>
#include <array>
#include <map>

#include "events/event.h"

namespace runvex::events {
namespace {

using step_index::kMaxTypeId;

struct Table {
  std::vector<StepType> rows;
  std::vector<const StepType*> by_id_order;
  std::array<const StepType*, kMaxTypeId + 1> by_id{};
  std::map<std::u16string, const StepType*, std::less<>> by_name;
};

std::u16string Widen(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

// Built at first use and never changed afterwards but for the executors, which are the same for
// every session: process-wide by nature.
Table& TheTable() {
  static Table table = [] {
    Table t;
    AddInputStepTypes(t.rows);
    AddFlowStepTypes(t.rows);
    AddActionStepTypes(t.rows);
    std::sort(t.rows.begin(), t.rows.end(), [](const StepType& a, const StepType& b) { return a.id < b.id; });
    for (StepType& row : t.rows) {
      if (row.id < 0 || row.id > kMaxTypeId) continue;  // no class has such an id
      // A step that waits in its bytes is passed over unread by walks and by the play's search
      // for loops: it must have no body and open no loop.
      if (row.read_when_looked_at && (row.block == Block::kOpensLoop || row.create()->GetBody() != nullptr))
        row.read_when_looked_at = false;
      t.by_id[size_t(row.id)] = &row;
      t.by_id_order.push_back(&row);
      t.by_name.emplace(Widen(row.name), &row);
    }
    return t;
  }();
  return table;
}

}  // namespace

// A copy of the table's index for the inline lookup: set once, when the table is built.
const StepType* const* step_index::rows_by_id = nullptr;

const StepType* const* step_index::Build() {
  rows_by_id = TheTable().by_id.data();
  return rows_by_id;
}

const StepType* FindStepType(std::u16string_view name) {
  const auto& by_name = TheTable().by_name;
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

const std::vector<const StepType*>& StepTypeTable() { return TheTable().by_id_order; }

const std::vector<SourceField>& CommonSourceFields() {
  using namespace step_rows;
  static const std::vector<SourceField> common = {
      Text<&Event::NAME>("name", "NAME", "the step's label, shown instead of its description while it runs"),
      Int<&Event::DLY>("delay", "DLY", "delay after the step in milliseconds (default 1000)"),
      Flag<&Event::DIS>("disabled", "DIS", "the step is passed over"),
  };
  return common;
}

bool RegisterExecutor(int32_t id, const std::type_info& cls, StepExecutor executor) {
  // The rows themselves are the table's own and may change; the index only shows them.
  for (StepType& row : TheTable().rows) {
    if (row.id != id) continue;
    if (*row.cls != cls) return false;
    row.executor = executor;
    return true;
  }
  return false;
}

EventRef CreateEvent(int32_t type) {
  const StepType* row = FindStepType(type);
  return row ? row->create() : nullptr;
}

}  // namespace runvex::events
