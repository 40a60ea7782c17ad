#pragma once
// A reference that does not keep its object alive and reads as null once the object is
// gone: the parent, old-parent and document links of the interface objects. The object
// owns a token that it clears when it is destroyed; a weak reference shares the token.

#include <memory>

template <class T>
class MIWeakToken {
public:
  explicit MIWeakToken(T* object) : fSlot(std::make_shared<T*>(object)) {}
  ~MIWeakToken() { *fSlot = nullptr; }
  MIWeakToken(const MIWeakToken&) = delete;
  MIWeakToken& operator=(const MIWeakToken&) = delete;
  const std::shared_ptr<T*>& slot() const { return fSlot; }

private:
  std::shared_ptr<T*> fSlot;
};

template <class T>
class MIWeakRef {
public:
  MIWeakRef() = default;
  MIWeakRef(const MIWeakToken<T>* token) : fSlot(token != nullptr ? token->slot() : nullptr) {}
  T* get() const { return fSlot ? *fSlot : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { fSlot.reset(); }

private:
  std::shared_ptr<T*> fSlot;
};
