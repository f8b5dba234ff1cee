// Intrusive reference counting shared by events, expression items and value wrappers.
#pragma once

#include <cstdint>
#include <utility>

namespace runvex {

/// Root of every reference-counted object. A new object starts at count 0; the release that
/// leaves the count at 0 or below destroys it. Single-threaded by design.
class VObj {
 public:
  virtual ~VObj() = default;

  void AddRef() { ++ref_count_; }
  void Release() {
    if (--ref_count_ <= 0) delete this;
  }
  int32_t ref_count() const { return ref_count_; }

 protected:
  VObj() = default;
  // A copy is a new object: it starts with no holders.
  VObj(const VObj&) : ref_count_(0) {}
  VObj& operator=(const VObj&) { return *this; }

 private:
  int32_t ref_count_ = 0;
};

/// The smart holder every owner of a counted object uses: adds before it stores, releases what
/// it replaces.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : p_(p) {  // NOLINT: implicit by design, like a raw pointer
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  Ref(const Ref<U>& o) : Ref(o.get()) {}  // NOLINT
  template <class U>
  Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}  // NOLINT
  ~Ref() {
    if (p_) p_->Release();
  }

  Ref& operator=(const Ref& o) {
    reset(o.p_);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      T* old = p_;
      p_ = o.p_;
      o.p_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  /// Holds p (adding a reference) and releases the old object; holding the same object again
  /// changes nothing.
  void reset(T* p = nullptr) {
    if (p == p_) return;
    if (p) p->AddRef();
    T* old = p_;
    p_ = p;
    if (old) old->Release();
  }
  /// Gives up the reference without releasing it.
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  /// Takes over a reference that the caller already counted.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }
  bool operator==(std::nullptr_t) const { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

/// Makes a new counted object held by one Ref.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace runvex
