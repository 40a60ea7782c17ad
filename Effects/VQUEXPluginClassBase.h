#pragma once

#include "Source/QUEX/VQUEXPluginClass.h"

// Keeps a pointer to the one live class object of an effect type. Nothing in the system
// needs it to find a class (the plug-in set does that); it is kept so that a debugger or a
// test can reach the class object of a given type. It points at this base, which exists
// from the start of construction on, so setting it needs no cast to a type not built yet.
template <class Derived>
class VQUEXPluginClassBase : public VQUEXPluginClass {
 public:
  static inline VQUEXPluginClassBase* fsInstance = nullptr;

 protected:
  VQUEXPluginClassBase() { fsInstance = this; }
  ~VQUEXPluginClassBase() override { fsInstance = nullptr; }
};
