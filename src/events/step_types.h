// The step-type table: one record per step type, the one place that says which class a type id
// makes, what the source form calls the type and its fields, what the step is to the block
// structure, and (registered by the player) what plays it. Each family file of event classes
// (input_events.cc, flow_events.cc, action_events.cc) contributes the rows of its classes, so a
// new step type is its class with its row, and its executor in player/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/picture.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "expr/item.h"

namespace runvex::events {

/// The kinds of value a field takes in the source form. The member a field names has the type
/// FieldType<kind> says.
enum class FieldKind {
  kInt,           ///< a whole number, 32 bits
  kFlag,          ///< true, false or a whole number, 32 bits
  kByteFlag,      ///< true, false or a whole number 0 to 255
  kInt64,         ///< a whole number, 64 bits
  kDouble,        ///< a number, or "nan", "inf", "-inf"
  kText,          ///< a text
  kExpression,    ///< expression text
  kPicture,       ///< a BMP file name
  kAlternatives,  ///< a list of {"picture", "similarity", "note"}
  kRecords,       ///< a list of [kind, x, y, wheel, delay]
  kKeys,          ///< a list of virtual-key codes 0 to 255, at most 15
  kKeyCount,      ///< a whole number, 32 bits: how many codes a keystroke stores, given only
                  ///< when it is not the length of its keys
  kArguments,     ///< a list of expression texts
  kEntries,       ///< a list of {"file", "weight"}
  kSteps,         ///< a list of steps
};

/// The member type of each kind. The keystroke's keys and count are one stored pair, so both
/// fields name the step itself.
// clang-format off
template <FieldKind K> struct FieldType;
template <> struct FieldType<FieldKind::kInt> { using type = int32_t; };
template <> struct FieldType<FieldKind::kFlag> { using type = int32_t; };
template <> struct FieldType<FieldKind::kByteFlag> { using type = uint8_t; };
template <> struct FieldType<FieldKind::kInt64> { using type = int64_t; };
template <> struct FieldType<FieldKind::kDouble> { using type = double; };
template <> struct FieldType<FieldKind::kText> { using type = std::u16string; };
template <> struct FieldType<FieldKind::kExpression> { using type = expr::ItemRef; };
template <> struct FieldType<FieldKind::kPicture> { using type = base::StoredPicture; };
template <> struct FieldType<FieldKind::kAlternatives> { using type = std::vector<SearchPicEvent::Alternative>; };
template <> struct FieldType<FieldKind::kRecords> { using type = std::vector<uint8_t>; };
template <> struct FieldType<FieldKind::kKeys> { using type = KeystrokeEvent; };
template <> struct FieldType<FieldKind::kKeyCount> { using type = KeystrokeEvent; };
template <> struct FieldType<FieldKind::kArguments> { using type = std::vector<expr::ItemRef>; };
template <> struct FieldType<FieldKind::kEntries> { using type = std::vector<PlayRandomEvent::Entry>; };
template <> struct FieldType<FieldKind::kSteps> { using type = EventList; };
// clang-format on

/// One field of a step in the source form: its name there, the stored tag (or tag family) it
/// stands for, its kind, the text the schema shows, and the member it reads and writes.
struct SourceField {
  const char* name;
  const char* tag;
  FieldKind kind;
  const char* doc;
  void* (*member)(Event&);

  /// The member, of the type its kind says.
  template <FieldKind K>
  typename FieldType<K>::type& Of(Event& e) const {
    return *static_cast<typename FieldType<K>::type*>(member(e));
  }
  template <FieldKind K>
  const typename FieldType<K>::type& Of(const Event& e) const {
    return *static_cast<const typename FieldType<K>::type*>(member(const_cast<Event&>(e)));
  }
};

/// What a step is to the block structure.
enum class Block : uint8_t {
  kNone,
  kOpensLoop,        ///< opens a loop that the Next after it closes
  kClosesLoop,       ///< closes the loop just before it
  kOpensCondition,   ///< opens a condition while IsCondition() holds
  kBranch,           ///< the other branch of the condition before it
  kClosesCondition,  ///< closes a condition
};

/// Where a step plays; the player defines it (its path, the jump it may set, the invocation).
struct StepFrame;
/// Plays a step of its row's class: 0 normally, -1 when the play must end.
using StepExecutor = int32_t (*)(Event& event, StepFrame& frame);

struct StepType {
  int32_t id;                 ///< the type id ('TYPE')
  const char* name;           ///< the step's "type" in the source form
  EventRef (*create)();       ///< a new step of the class, with its defaults
  const std::type_info* cls;  ///< the class create makes
  Block block;
  std::vector<SourceField> fields;  ///< the class's own source fields, after the common ones
  StepExecutor executor = nullptr;  ///< registered by the player; none: never played (a comment)
  /// Whether reading a stored step of the class only fills its fields (numbers and texts: no
  /// tree, body or picture), so that it may wait in its bytes until it is looked at.
  bool read_when_looked_at = false;
};

namespace step_index {
/// Type ids run from 1 to 44 with gaps; the index has a slot for each id up to this.
inline constexpr int32_t kMaxTypeId = 63;
/// The rows by id (kMaxTypeId + 1 slots), once the table is built.
extern const StepType* const* rows_by_id;
/// Builds the table and gives its index.
const StepType* const* Build();
}  // namespace step_index

/// The row of a type id, or null for an id with no class: an index, not a search. Inline, as
/// every step played looks its type up.
inline const StepType* FindStepType(int32_t id) {
  const StepType* const* index = step_index::rows_by_id;
  if (index == nullptr) index = step_index::Build();
  return uint32_t(id) <= uint32_t(step_index::kMaxTypeId) ? index[id] : nullptr;
}
/// The row whose source name is `name`, or null.
const StepType* FindStepType(std::u16string_view name);
/// Every row, by type id.
const std::vector<const StepType*>& StepTypeTable();
/// The source fields every step has ("name", "delay", "disabled").
const std::vector<SourceField>& CommonSourceFields();

/// Registers what plays the steps of class T. The table is shared by every session of the
/// process: executors are functions of the program, the same for each of them. False when T is
/// not the class of its own id's row (the executor would then see a step of another class).
bool RegisterExecutor(int32_t id, const std::type_info& cls, StepExecutor executor);
template <class T>
bool RegisterExecutor(StepExecutor executor) {
  return RegisterExecutor(T().TYPE, typeid(T), executor);
}

/// The rows of each family, added by its file.
void AddInputStepTypes(std::vector<StepType>& table);
void AddFlowStepTypes(std::vector<StepType>& table);
void AddActionStepTypes(std::vector<StepType>& table);

/// Building rows: Row<T>(name, block, fields) and the fields by kind, each naming its member
/// (Field<FieldKind::kInt, &MousePosEvent::X>("x", "X", "screen position x"), or Int<...> for
/// short); a member of another type than the kind holds does not compile.
namespace step_rows {

/// The source text of a time-out unit field.
inline constexpr const char* kTimeoutUnitDoc = "time-out unit: \"ms\", \"sec\", \"minute\" or \"hour\"";

template <auto M>
struct MemberTraits;
template <class C, class T, T C::*M>
struct MemberTraits<M> {
  using Class = C;
  using Type = T;
};

template <auto M>
void* MemberOf(Event& e) {
  return &(static_cast<typename MemberTraits<M>::Class&>(e).*M);
}
template <class C>
void* StepItself(Event& e) {
  return &static_cast<C&>(e);
}

template <FieldKind K, auto M>
SourceField Field(const char* name, const char* tag, const char* doc) {
  static_assert(std::is_same_v<typename MemberTraits<M>::Type, typename FieldType<K>::type>,
                "the member does not hold the field's kind");
  return {name, tag, K, doc, &MemberOf<M>};
}

template <auto M>
SourceField Int(const char* name, const char* tag, const char* doc) {
  return Field<FieldKind::kInt, M>(name, tag, doc);
}
/// A flag held as int32, or as one byte (a keystroke's modifiers).
template <auto M>
SourceField Flag(const char* name, const char* tag, const char* doc) {
  constexpr bool byte = sizeof(typename MemberTraits<M>::Type) == 1;
  return Field < byte ? FieldKind::kByteFlag : FieldKind::kFlag, M > (name, tag, doc);
}
template <auto M>
SourceField Text(const char* name, const char* tag, const char* doc) {
  return Field<FieldKind::kText, M>(name, tag, doc);
}
template <auto M>
SourceField Expression(const char* name, const char* tag, const char* doc) {
  return Field<FieldKind::kExpression, M>(name, tag, doc);
}
/// The block body, "steps" in the source, stored as 'SUB'.
template <auto M>
SourceField Steps(const char* doc) {
  return Field<FieldKind::kSteps, M>("steps", "SUB", doc);
}
template <class C>
SourceField Keys(const char* name, const char* tag, const char* doc) {
  static_assert(std::is_same_v<C, KeystrokeEvent>);
  return {name, tag, FieldKind::kKeys, doc, &StepItself<C>};
}
template <class C>
SourceField KeyCount(const char* name, const char* tag, const char* doc) {
  static_assert(std::is_same_v<C, KeystrokeEvent>);
  return {name, tag, FieldKind::kKeyCount, doc, &StepItself<C>};
}

template <class T>
EventRef Make() {
  return MakeRef<T>();
}

template <class T>
StepType Row(const char* name, Block block, std::vector<SourceField> fields = {}) {
  return {T().TYPE, name, &Make<T>, &typeid(T), block, std::move(fields), nullptr, fields::ReadsOnlyPlainRows<T>};
}

}  // namespace step_rows
}  // namespace runvex::events
