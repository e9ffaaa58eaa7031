#pragma once
// Counted references to objects that count their own references (AddRef /
// Release), as automation objects do. A Ref adds a reference when it takes a
// pointer it is given and releases it when it goes; Adopt takes over a
// reference the caller already holds (what a class factory hands out).

#include <utility>

namespace vexa {

// How a Ref counts; a type used through Ref while incomplete declares
// non-template overloads of these next to its forward declaration.
template <class T>
void IntrusiveAddRef(T* p) {
  p->AddRef();
}
template <class T>
void IntrusiveRelease(T* p) {
  p->Release();
}

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(T* p) : p_(p) {
    if (p_) IntrusiveAddRef(p_);
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
  ~Ref() { reset(); }

  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Takes over one reference the caller owns.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) IntrusiveRelease(p);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

// A new object of type T holding the only reference.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace vexa
