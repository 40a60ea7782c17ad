#pragma once
// The objects that take part in archives as Cocoa-object records: the interface layer's
// archived classes and the value classes (strings, data, arrays, colours, styled text).
// They are reference counted like the objects they stand for: a new object holds one
// reference, retain and release count, and the last release deletes it.

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

class VostArchiveHandler;

class VostObjCArchivable {
public:
  VostObjCArchivable() = default;
  VostObjCArchivable(const VostObjCArchivable&) = delete;
  VostObjCArchivable& operator=(const VostObjCArchivable&) = delete;

  void retain() { fRetainCount.fetch_add(1, std::memory_order_relaxed); }
  void release();
  long retainCount() const { return fRetainCount.load(std::memory_order_relaxed); }

  // Registers the receiver under the instance id being read (before anything that could
  // refer back to it), then reads the body that writeToArchive wrote. Returns the receiver,
  // or null when the record cannot be read. Subclasses call the base first.
  virtual VostObjCArchivable* initFromArchive(VostArchiveHandler* handler);
  // Writes the body; the base writes nothing.
  virtual bool writeToArchive(VostArchiveHandler* handler) const;
  // The class name the archive maps to a class id: by default the C++ class name.
  virtual std::string archClassName() const;
  // Whether the object may stand where a record of the named class is expected: by
  // default its own class name only. A base class that callers name when they read its
  // subclasses (a command base, say) overrides this to accept its own name too.
  virtual bool IsKindOfArchClass(std::string_view className) const;
  // Called on every object a failed read made, before the read lets go of them: drop the
  // references to other archived objects, so that cycles among them come apart.
  virtual void ForgetArchivedObjects() {}

protected:
  virtual ~VostObjCArchivable();

private:
  std::atomic<long> fRetainCount{1};
};

// Holds one reference to an archivable object.
template <class T>
class VostObjCPtr {
public:
  VostObjCPtr() = default;
  // Takes over a reference the caller owns (a new object's, for one).
  static VostObjCPtr Adopt(T* object) {
    VostObjCPtr p;
    p.fObject = object;
    return p;
  }
  // Adds a reference of its own.
  static VostObjCPtr Retain(T* object) {
    if (object != nullptr)
      object->retain();
    return Adopt(object);
  }
  VostObjCPtr(const VostObjCPtr& other) : fObject(other.fObject) {
    if (fObject != nullptr)
      fObject->retain();
  }
  VostObjCPtr(VostObjCPtr&& other) noexcept : fObject(std::exchange(other.fObject, nullptr)) {}
  ~VostObjCPtr() { reset(); }
  VostObjCPtr& operator=(VostObjCPtr other) noexcept {
    std::swap(fObject, other.fObject);
    return *this;
  }

  void reset() {
    if (T* old = std::exchange(fObject, nullptr))
      old->release();
  }
  T* get() const { return fObject; }
  T* operator->() const { return fObject; }
  T& operator*() const { return *fObject; }
  explicit operator bool() const { return fObject != nullptr; }

private:
  T* fObject = nullptr;
};

// Creates a new, not yet initialised object of one archived class.
using VostObjCFactory = VostObjCArchivable* (*)();
