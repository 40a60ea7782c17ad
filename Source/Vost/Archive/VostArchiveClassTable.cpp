/*
 * Translates between class names and archive ids and keeps the factories that build objects for
 * those ids. An id is the first id of its range plus the name's position in a constant array, so
 * name lookups need no lock, while the two factory maps share one mutex. Registration goes by name
 * or id; the archive handlers look factories up by id while reading.
 */
#include "Source/Vost/Archive/VostArchiveClassTable.h"

#include <array>
#include <mutex>
#include <unordered_map>

namespace {

// Position decides the id, so inserting or reordering would change the class of records in
// existing files: ZzArchPtrArray at position 14 is 1025 + 14 = 1039, the value of
// kVostZzArchPtrArrayClassID.
constexpr std::array<const char*, 29> kCPPClassNames = {
    "TVostDoc",
    "TVostContainer",
    "TVostTLC",
    "TVostWSObjMemento",
    "MEAudioClip",
    "MEAudioClipData",
    "MEAudioClipDataMemento",
    "MEDocPlayer",
    "MEMixingInfo",
    "MEWSObjAudioPlayer",
    "TVideoClip",
    "TVideoEffect",
    "TVideoXFadeEffect",
    "TVostMasterMovie",
    "ZzArchPtrArray",
    "VostVideoDataFileRef",
    "TVideoObjectMemento",
    "TVideoClipMemento",
    "TVideoEffectMemento",
    "MEAudioClipMemento",
    "TVostTextClip",
    "TVostMasterMovieOriginalTrack",
    "TVostMasterMovieTrack",
    "TVostMasterMovieChunk",
    "TVostMasterMovieChunkHierarchyElement",
    "TVostMasterMovieHierarchyElement",
    "TVostMasterMovieTextTrack",
    "TVostTextClipMemento",
    "TVideoXFadeEffectDesc",
};

constexpr std::array<const char*, 6> kObjCClassNames = {
    "NSArray", "NSMutableArray", "NSString", "NSColor", "NSData", "NSAttributedString",
};

template <size_t N>
uint32_t FindID(const std::array<const char*, N>& names, uint32_t first, std::string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i])
      return first + static_cast<uint32_t>(i);
  }
  return 0;
}

template <size_t N>
const char* FindName(const std::array<const char*, N>& names, uint32_t first, uint32_t id) {
  // The first test keeps the unsigned subtraction from wrapping. With 29 names from 1025, id 1053
  // gives index 28 and 1054 gives null.
  if (id < first || id - first >= N)
    return nullptr;
  return names[id - first];
}

struct Factories {
  std::mutex mutex;
  std::unordered_map<uint32_t, VostCPPFactory> cpp;
  std::unordered_map<uint32_t, VostObjCFactory> objc;
};

// Built at the first call, so registrations made by static objects elsewhere do not depend on the
// order in which source files are initialised.
Factories& TheFactories() {
  static Factories factories;
  return factories;
}

}  // namespace

uint32_t VostBaseCPPClassID(std::string_view className) {
  return FindID(kCPPClassNames, kVostFirstCPPClassID, className);
}

const char* VostBaseCPPClassName(uint32_t id) {
  return FindName(kCPPClassNames, kVostFirstCPPClassID, id);
}

uint32_t VostBaseObjCClassID(std::string_view className) {
  return FindID(kObjCClassNames, kVostFirstObjCClassID, className);
}

const char* VostBaseObjCClassName(uint32_t id) {
  return FindName(kObjCClassNames, kVostFirstObjCClassID, id);
}

void VostRegisterCPPFactory(uint32_t id, VostCPPFactory factory) {
  Factories& f = TheFactories();
  std::lock_guard lock(f.mutex);
  f.cpp[id] = factory;
}

VostCPPFactory VostFindCPPFactory(uint32_t id) {
  Factories& f = TheFactories();
  std::lock_guard lock(f.mutex);
  const auto found = f.cpp.find(id);
  return found == f.cpp.end() ? nullptr : found->second;
}

void VostRegisterObjCFactory(uint32_t id, VostObjCFactory factory) {
  Factories& f = TheFactories();
  std::lock_guard lock(f.mutex);
  f.objc[id] = factory;
}

VostObjCFactory VostFindObjCFactory(uint32_t id) {
  Factories& f = TheFactories();
  std::lock_guard lock(f.mutex);
  const auto found = f.objc.find(id);
  return found == f.objc.end() ? nullptr : found->second;
}

bool VostRegisterCPPClass(std::string_view className, VostCPPFactory factory) {
  const uint32_t id = VostBaseCPPClassID(className);
  if (id == 0)
    return false;
  VostRegisterCPPFactory(id, factory);
  return true;
}
