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
  // The cast names the object whose construction is under way, before it has become a
  // Derived; the vptr check would take that for a bad downcast.
  __attribute__((no_sanitize("vptr"))) VQUEXPluginClassBase() {
    fsInstance = static_cast<Derived*>(this);
  }
  ~VQUEXPluginClassBase() override { fsInstance = nullptr; }
};
