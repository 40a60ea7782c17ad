#pragma once

#include "Source/QUEX/VQUEXPluginClass.h"

// Keeps a pointer to the one live class object of an effect type. Nothing in the system
// needs it to find a class (the plug-in set does that); it is kept so that a debugger or a
// test can reach the class object of a given type.
//
// The pointer has this base's type: while this constructor runs the object is not yet a
// Derived, and casting it down then is undefined. Instance() casts once the object is
// whole.
template <class Derived>
class VQUEXPluginClassBase : public VQUEXPluginClass {
 public:
  static inline VQUEXPluginClassBase* fsInstance = nullptr;

  static Derived* Instance() { return static_cast<Derived*>(fsInstance); }

 protected:
  VQUEXPluginClassBase() { fsInstance = this; }
  ~VQUEXPluginClassBase() override { fsInstance = nullptr; }
};
