#pragma once

#include "Source/QUEX/VQUEXPluginClass.h"

// Keeps a pointer to the one live class object of an effect type. Nothing in the system
// needs it to find a class (the plug-in set does that); it is kept so that a debugger or a
// test can reach the class object of a given type.
//
// It holds the base: while this constructor runs, the Derived object does not exist yet,
// so a pointer to it cannot be formed here.
template <class Derived>
class VQUEXPluginClassBase : public VQUEXPluginClass {
 public:
  static inline VQUEXPluginClassBase* fsInstance = nullptr;

 protected:
  VQUEXPluginClassBase() { fsInstance = this; }
  ~VQUEXPluginClassBase() override { fsInstance = nullptr; }
};
