/*
 * Enumerates the installed video output components and copies their display modes into plain
 * records, so that no atom container has to outlive the listing. The constructor does all of this
 * and then looks the selected entry up again by its subtype to get the component that will be
 * opened. Mode data is read from the top down: the container, its 'qdmi' atoms, then their
 * children, whose numbers are big-endian. Opening and closing afterwards only create and drop the
 * instance and leave the list alone.
 */
#include "Source/Vost/CVideoOutputComponent.h"

#include <algorithm>
#include <cstring>

#include "Platform/BigEndian.h"

namespace vout {

namespace {

constexpr QTAtomType kDisplayModeAtom = QTMakeFourCC("qdmi");

// The data of the child with ID 1 of `type`, or null.
const uint8_t* ChildData(QTAtomContainer container, QTAtom parent, QTAtomType type, int32_t& size)
{
  // The returned pointer refers to the container's own data, so callers copy what they need before
  // the container is disposed. `size` has a meaning only when the result is not null.
  const QTAtom child = QTFindChildByID(container, parent, type, 1, nullptr);
  const uint8_t* data = nullptr;
  if (!child || QTGetAtomDataPtr(container, child, &size, &data) != kQTAtomNoErr)
    return nullptr;
  return data;
}

} // namespace

CVideoOutputComponent::CVideoOutputComponent(bool firstModeFlag) : fFirstModeFlag(firstModeFlag)
{
  FillComponentList();
}

CVideoOutputComponent::~CVideoOutputComponent()
{
  CloseComponent();
}

QTComponent CVideoOutputComponent::FindFirst(QTFourCC subType) const
{
  QTComponentDescription looking;
  looking.componentType = kQTVideoOutputComponentType;
  looking.componentSubType = subType;
  // The mask makes bit 0 of the component flags part of the match. FillComponentList uses the same
  // mask, so a listed subtype can be found again here.
  looking.componentFlagsMask = 1;
  return QTFindNextComponent(nullptr, looking);
}

void CVideoOutputComponent::FillComponentList()
{
  QTComponentDescription looking;
  looking.componentType = kQTVideoOutputComponentType;
  looking.componentFlagsMask = 1;
  for (QTComponent c = QTFindNextComponent(nullptr, looking); c; c = QTFindNextComponent(c, looking)) {
    // Components past the tenth are walked over but not stored, which keeps the index inside
    // fComponentList.
    if (fComponentCount >= kMaxComponents)
      continue;
    VideoOutputComponentEntry& entry = fComponentList[fComponentCount];
    QTComponentDescription description;
    QTGetComponentInfo(c, &description, &entry.name);
    entry.subType = description.componentSubType;
    QTAtomContainer modes = nullptr;
    if (QTVideoOutputGetDisplayModeList(c, &modes) == kQTNoErr && modes) {
      const int16_t count = QTCountChildrenOfType(modes, kParentAtomIsContainer, kDisplayModeAtom);
      // The clamp comes before the narrowing: 300 modes become 255, where a bare cast would give
      // 44.
      entry.modeCount = uint8_t(std::clamp<int16_t>(count, 0, 255));
      entry.modes = GetFirstLevelAtoms(modes, entry.modeCount);
      QTDisposeAtomContainer(modes);
    } else {
      // A component without a readable mode list still gets an entry. Its modeCount is 0 although
      // `modes` holds one placeholder record, so go by modeCount and not by the vector's size.
      entry.modeCount = 0;
      entry.modes.assign(1, DisplayModeAtomRecord{});
      entry.modes[0].pixelType = QTMakeFourCC("BAD ");
    }
    ++fComponentCount;
  }
  if (fComponentCount == 0)
    throw long(kQTNoVideoOutputErr);
  // The selection counts from 1, the array from 0. The lookup goes by subtype alone, so of two
  // components sharing one the first found is used.
  fComponent = FindFirst(fComponentList[fSelectedComponent - 1].subType);
  if (!fComponent)
    throw long(kQTNoVideoOutputErr);
}

std::vector<DisplayModeAtomRecord> CVideoOutputComponent::GetFirstLevelAtoms(QTAtomContainer container,
                                                                             uint8_t count)
{
  std::vector<DisplayModeAtomRecord> records(count);
  size_t filled = 0;
  const int16_t children = QTCountChildrenOfType(container, kParentAtomIsContainer, 0);
  // Children of other types are passed over without using up a record. When fewer 'qdmi' atoms
  // turn up than `count`, the remaining records stay zeroed.
  for (int16_t i = 1; i <= children && filled < records.size(); ++i) {
    const QTAtom child = QTFindChildByIndex(container, kParentAtomIsContainer, 0, i, nullptr);
    QTAtomType type = 0;
    QTAtomID id = 0;
    if (QTGetAtomTypeAndID(container, child, &type, &id) != kQTAtomNoErr || type != kDisplayModeAtom)
      continue;
    GetSecondLevelAtoms(records[filled++], child, container);
  }
  return records;
}

void CVideoOutputComponent::GetSecondLevelAtoms(DisplayModeAtomRecord& record, QTAtom modeAtom,
                                                QTAtomContainer container)
{
  int32_t size = 0;
  // The size test comes before the two loads, so a short atom leaves both fields as they were. For
  // example, the bytes 00 00 02 D0 00 00 02 40 give 720 by 576.
  if (const uint8_t* d = ChildData(container, modeAtom, QTMakeFourCC("dimn"), size); d && size >= 8) {
    record.width = int32_t(LoadBE32(d));
    record.height = int32_t(LoadBE32(d + 4));
  }
  if (const uint8_t* d = ChildData(container, modeAtom, QTMakeFourCC("resl"), size); d && size >= 8) {
    record.horizontalResolution = int32_t(LoadBE32(d));
    record.verticalResolution = int32_t(LoadBE32(d + 4));
  }
  if (const uint8_t* d = ChildData(container, modeAtom, QTMakeFourCC("refr"), size); d && size >= 4)
    record.refreshRate = int32_t(LoadBE32(d));
  if (const uint8_t* d = ChildData(container, modeAtom, QTMakeFourCC("pixl"), size); d && size >= 4)
    record.pixelType = LoadBE32(d);
  if (const uint8_t* d = ChildData(container, modeAtom, QTMakeFourCC("name"), size); d) {
    // A longer name keeps its first 51 bytes.
    const size_t length = std::min(size_t(std::max(size, 0)), sizeof record.name - 1);
    std::memcpy(record.name, d, length);
    record.name[length] = '\0';
  }
}

int16_t CVideoOutputComponent::OpenComponent()
{
  // Closing first releases the old instance before a new one is requested; assigning alone would
  // hold both open for a moment.
  CloseComponent();
  fInstance = QTOpenComponent(fComponent);
  return fInstance ? 0 : int16_t(kQTNoVideoOutputErr);
}

void CVideoOutputComponent::CloseComponent()
{
  fInstance.reset();
}

int16_t CVideoOutputComponent::DoSettingsDialog()
{
  fSelectedComponent = 1;
  fSelectedDisplayMode = fFirstModeFlag ? 1 : 2;
  // Entry 0 exists because the constructor throws on an empty list. An instance that is already
  // open is not touched; the choice takes effect at the next OpenComponent.
  fComponent = FindFirst(fComponentList[0].subType);
  return fComponent ? 0 : int16_t(kQTNoVideoOutputErr);
}

} // namespace vout
