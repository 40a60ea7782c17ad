#pragma once

class VQUEXPluginClass;

// A collection of plug-in classes. Sets and their classes live as long as the program, so
// nobody deletes one through this interface.
class VQUEXPluginSet {
 public:
  virtual long GetNbPluginClasses() const = 0;
  virtual VQUEXPluginClass* GetPluginClass(long index) const = 0;

 protected:
  VQUEXPluginSet() = default;
  ~VQUEXPluginSet() = default;
};
