// The current instance of a process-wide component. Each component keeps one current instance
// behind its Current() accessor and a setter that installs another and gives back the one it
// replaces; the player session installs all of them in order, and a layer's tests install the
// few they need. Current() of a component that nothing installed is a programming error.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace runvex::base {

/// Stops the program: a component was used while no session (or test fixture) installed one.
[[noreturn]] inline void NoneInstalled(const char* component) {
  std::fprintf(stderr, "runvex: no %s installed: it is used outside a player session\n", component);
  std::abort();
}

/// The installed instance, or the stop above when there is none.
template <class T>
T& InstalledOrStop(T* instance, const char* component) {
  if (instance == nullptr) NoneInstalled(component);
  return *instance;
}

namespace internal {
template <class F>
struct SetterTraits;
template <class T>
struct SetterTraits<T (*)(T)> {
  using Value = T;
};
template <class T>
struct SetterTraits<T (*)(const T&)> {
  using Value = T;
};
}  // namespace internal

/// Installs a value through `Set` (a function that installs its argument and gives back what it
/// replaced) for the life of the object, and puts the replaced value back at the end.
template <auto Set>
class Installation {
 public:
  using Value = typename internal::SetterTraits<decltype(Set)>::Value;

  explicit Installation(Value value) : previous_(Set(std::move(value))) {}
  ~Installation() { Set(std::move(previous_)); }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

 private:
  Value previous_;
};

}  // namespace runvex::base
