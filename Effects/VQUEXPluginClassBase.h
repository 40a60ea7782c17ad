#pragma once

#include "Source/QUEX/VQUEXPluginClass.h"

// Keeps a pointer to the one live class object of an effect type. Nothing in the system
// needs it to find a class (the plug-in set does that); it is kept so that a debugger or a
// test can reach the class object of a given type.
template <class Derived>
class VQUEXPluginClassBase : public VQUEXPluginClass {
 public:
  static inline Derived* fsInstance = nullptr;

 protected:
  // The derived class is not constructed yet, so the vptr check of the undefined-behaviour
  // sanitizer rejects the downcast; the address it yields is the derived object's all the
  // same, and nothing reads it before that object is complete.
  [[gnu::no_sanitize("vptr")]] VQUEXPluginClassBase() { fsInstance = static_cast<Derived*>(this); }
  ~VQUEXPluginClassBase() override { fsInstance = nullptr; }
};
