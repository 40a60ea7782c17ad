#pragma once
// The application's archive handler: signs archives 'RAZA', reads versions 0x1002E to
// 0x10035, and maps the application's own interface classes to ids 0x1001 on.

#include <cstdint>
#include <string_view>

#include "Source/Vost/Archive/VostArchiveHandler.h"

inline constexpr uint32_t kDivirizArchiveSig = 0x52415A41;  // 'RAZA'
inline constexpr uint32_t kDivirizArchiveMaxVer = 0x10035;
inline constexpr uint32_t kDivirizArchiveMinVer = 0x1002E;
inline constexpr uint32_t kDivirizFirstClassID = 0x1001;
inline constexpr uint32_t kDivirizLastTableClassID = 0x1057;

class DivirizArchiveHandler : public VostArchiveHandler {
public:
  DivirizArchiveHandler() = default;
  ~DivirizArchiveHandler() override = default;

  unsigned long GetOurSig() const override { return kDivirizArchiveSig; }
  unsigned long GetMaxVer() const override { return kDivirizArchiveMaxVer; }
  unsigned long GetMinVer() const override { return kDivirizArchiveMinVer; }
  // "NULL type" for 0, the class name of every known id, "UNKNOWN classID" otherwise.
  const char* GetNameFromClassID(unsigned long id) const override;
  unsigned long GetCPPClassID(const VostArchivable* object) override;
  unsigned long GetObjCClassID(const VostObjCArchivable* object) override;
  VostObjCArchivable* CreateObjCObject(unsigned long id) override;

  // The application's class table (0x1001 + position); 0 / null when unknown.
  static uint32_t GetApplicationClassID(std::string_view className);
  static const char* GetApplicationClassName(uint32_t id);
  // The interface layer registers each archived class as it is built; false when the name
  // is not in the table.
  static bool RegisterObjCClass(std::string_view className, VostObjCFactory factory);
  // An archived interface class that the table above does not name takes an id after its
  // end (the table only grows there). False when the id is inside the table, or the id or
  // the name already stands for something else.
  static bool RegisterAppendedObjCClass(std::string_view className, uint32_t id,
                                        VostObjCFactory factory);
};

// Registers T (made with new T, then initFromArchive) under `className`; false as
// RegisterObjCClass.
template <class T>
bool DivirizRegisterObjCClass(std::string_view className) {
  return DivirizArchiveHandler::RegisterObjCClass(className,
                                                  []() -> VostObjCArchivable* { return new T; });
}

// Registers T under `className` and `id`, after the end of the table; false as
// RegisterAppendedObjCClass.
template <class T>
bool DivirizRegisterAppendedObjCClass(std::string_view className, uint32_t id) {
  return DivirizArchiveHandler::RegisterAppendedObjCClass(className, id,
                                                          []() -> VostObjCArchivable* { return new T; });
}

// Registers T under its class name, for a static object in the class's own source file.
template <class T>
struct DivirizObjCClassRegistration {
  explicit DivirizObjCClassRegistration(std::string_view className)
      : registered(DivirizRegisterObjCClass<T>(className)) {}
  bool registered;
};
