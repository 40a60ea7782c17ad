#pragma once
// An effect parameter dialog that answers Run from a script of statuses. A confirm writes a
// wipe into the description the way a dialog that edits in place does; what it was offered
// and shown is recorded.

#include <cstdint>
#include <utility>
#include <vector>

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTImage.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Source/Vost/VostEffectParameterDialog.h"

namespace vost_test {

inline std::vector<uint8_t> FlatAtoms(QTAtomContainer c) {
  std::vector<uint8_t> out;
  QTFlattenAtomContainer(c, &out);
  return out;
}

class ScriptedEffectDialog : public VostEffectParameterDialog {
public:
  explicit ScriptedEffectDialog(std::vector<QTStatus> script, QTStatus createStatus = 0)
      : fScript(std::move(script)), fCreateStatus(createStatus) {}

  QTStatus Create(QTAtomContainer effects, QTAtomContainer description) override {
    ++creates;
    offeredList = FlatAtoms(effects);
    fDescription = description;
    return fCreateStatus;
  }
  QTStatus SetPreviewPicture(int sourceID, const QTImage& picture) override {
    previews.push_back({sourceID, picture.Width()});
    previewPictures.push_back(picture);
    return 0;
  }
  QTStatus Run() override {
    const QTStatus status = fScript.at(runs++);
    if (status == kVostEffectDialogConfirmed) {
      const QTAtom what = QTFindChildByID(fDescription, kParentAtomIsContainer, kVostEffectWhatAtom, 1, nullptr);
      if (what)
        QTRemoveAtom(fDescription, what);
      uint8_t code[4];
      StoreBE32(code, QTMakeFourCC("wipe"));
      QTInsertChild(fDescription, kParentAtomIsContainer, kVostEffectWhatAtom, 1, 0, 4, code, nullptr);
    }
    return status;
  }
  void Dismiss() override { ++dismissals; }

  int creates = 0;
  size_t runs = 0;
  int dismissals = 0;
  std::vector<uint8_t> offeredList;
  std::vector<std::pair<int, int>> previews;
  std::vector<QTImage> previewPictures;

private:
  std::vector<QTStatus> fScript;
  QTStatus fCreateStatus;
  QTAtomContainer fDescription = nullptr;
};

}  // namespace vost_test
