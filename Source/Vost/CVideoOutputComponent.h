#pragma once
// The video output components installed on this machine (at most ten), each with its
// display modes, and the one selected for output: found when the wrapper is made, chosen
// without showing anything (DoSettingsDialog), opened and closed any number of times.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Capture/QTVideoOutput.h"

namespace vout {

// One display mode, from the children with ID 1 of a 'qdmi' atom. A missing atom leaves its
// field zero.
struct DisplayModeAtomRecord {
  int32_t width = 0;                // 'dimn'
  int32_t height = 0;
  int32_t horizontalResolution = 0; // 'resl', 16.16
  int32_t verticalResolution = 0;
  int32_t refreshRate = 0;          // 'refr', 16.16
  uint32_t pixelType = 0;           // 'pixl': a four-character code, or a depth of 40 or less
  char name[52] = {};               // 'name': at most 51 characters, then NUL
};

struct VideoOutputComponentEntry {
  std::string name;
  QTFourCC subType = 0;
  uint8_t modeCount = 0;
  std::vector<DisplayModeAtomRecord> modes;
};

class CVideoOutputComponent {
public:
  static constexpr int kMaxComponents = 10;

  // Lists the components and selects the first. Throws a long, kQTNoVideoOutputErr, when
  // there is none or it cannot be found again.
  explicit CVideoOutputComponent(bool firstModeFlag);
  ~CVideoOutputComponent();
  CVideoOutputComponent(const CVideoOutputComponent&) = delete;
  CVideoOutputComponent& operator=(const CVideoOutputComponent&) = delete;

  // kQTNoVideoOutputErr when the component cannot be opened, else 0.
  int16_t OpenComponent();
  void CloseComponent();
  // Selects component 1 and display mode 1 (first-mode flag set) or 2.
  int16_t DoSettingsDialog();

  // `count` records, filled in order from the container's top-level 'qdmi' atoms.
  static std::vector<DisplayModeAtomRecord> GetFirstLevelAtoms(QTAtomContainer container, uint8_t count);
  static void GetSecondLevelAtoms(DisplayModeAtomRecord& record, QTAtom modeAtom, QTAtomContainer container);

  QTComponent GetComponent() const { return fComponent; }
  QTVideoOutputInstance* GetInstance() const { return fInstance.get(); }
  uint8_t GetComponentCount() const { return fComponentCount; }
  // Entry `index`, from 1.
  const VideoOutputComponentEntry& GetEntry(uint8_t index) const { return fComponentList.at(index - 1u); }
  uint8_t GetSelectedComponent() const { return fSelectedComponent; }
  uint8_t GetSelectedDisplayMode() const { return fSelectedDisplayMode; }

private:
  void FillComponentList();
  QTComponent FindFirst(QTFourCC subType) const;

  bool fFirstModeFlag;
  QTComponent fComponent = nullptr;
  std::unique_ptr<QTVideoOutputInstance> fInstance;
  std::array<VideoOutputComponentEntry, kMaxComponents> fComponentList;
  uint8_t fComponentCount = 0;
  uint8_t fSelectedComponent = 1;
  uint8_t fSelectedDisplayMode = 1;
};

} // namespace vout
