#pragma once
// The class ids written into archives, and the factories that make objects from them.
// The names and ids are part of the file format: the tables only grow at their end.
// Classes register their factories as they are built; a class whose factory is not
// registered is still written with its id but cannot be read back.

#include <cstdint>
#include <string_view>

#include "Source/Vost/Archive/VostObjCArchivable.h"

class VostArchivable;
class VostArchiveHandler;

// Makes an engine object through its archive constructor.
using VostCPPFactory = VostArchivable* (*)(VostArchiveHandler*);

inline constexpr uint32_t kVostFirstCPPClassID = 1025;
inline constexpr uint32_t kVostZzArchPtrArrayClassID = 1039;
inline constexpr uint32_t kVostFirstObjCClassID = 2049;
inline constexpr uint32_t kVostObjCArrayClassID = 2049;
inline constexpr uint32_t kVostObjCMutableArrayClassID = 2050;
inline constexpr uint32_t kVostObjCStringClassID = 2051;
inline constexpr uint32_t kVostObjCColorClassID = 2052;
inline constexpr uint32_t kVostObjCDataClassID = 2053;
inline constexpr uint32_t kVostObjCAttributedStringClassID = 2054;

// The engine classes (1025 ...) and the foundation's Cocoa value classes (2049 ...).
// Unknown names give 0, unknown ids null.
uint32_t VostBaseCPPClassID(std::string_view className);
const char* VostBaseCPPClassName(uint32_t id);
uint32_t VostBaseObjCClassID(std::string_view className);
const char* VostBaseObjCClassName(uint32_t id);

// Factories by class id. Registering an id again replaces its factory.
void VostRegisterCPPFactory(uint32_t id, VostCPPFactory factory);
VostCPPFactory VostFindCPPFactory(uint32_t id);
void VostRegisterObjCFactory(uint32_t id, VostObjCFactory factory);
VostObjCFactory VostFindObjCFactory(uint32_t id);

// Registers an engine class of the table by its name; false when the name has no id.
bool VostRegisterCPPClass(std::string_view className, VostCPPFactory factory);

// Registers T's archive constructor under its class name:
//   static const VostCPPClassRegistration<TVostDoc> gTVostDocRegistration("TVostDoc");
// A static library links an object file only when something else in it is used, so a
// class that is only ever made by the archive registers from code that is sure to be
// linked (the module's start-up function), not only from a static object of its own file.
// Registration must be done before the first read.

template <class T>
struct VostCPPClassRegistration {
  explicit VostCPPClassRegistration(std::string_view className) {
    registered = VostRegisterCPPClass(
        className, [](VostArchiveHandler* h) -> VostArchivable* { return new T(h); });
  }
  bool registered = false;
};
