#pragma once

#include "Source/QUEX/VQUEXPluginClass.h"

// Keeps a pointer to the one live class object of an effect type. Nothing in the system
// needs it to find a class (the plug-in set does that); it is kept so that a debugger or a
// test can reach the class object of a given type.
//
// The most derived constructor registers the object once it is whole: a base constructor
// cannot name the object as a Derived yet (the conversion would be undefined behaviour).
template <class Derived>
class VQUEXPluginClassBase : public VQUEXPluginClass {
 public:
  static inline Derived* fsInstance = nullptr;

 protected:
  VQUEXPluginClassBase() = default;
  ~VQUEXPluginClassBase() override { fsInstance = nullptr; }

  // Called last by Derived's constructor.
  void RegisterInstance(Derived* self) { fsInstance = self; }
};
