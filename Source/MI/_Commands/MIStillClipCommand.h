#pragma once
// A still clip: one frame of the document rendered into a new clip and placed 100 units above
// the video it was taken from. The frame comes from the selected video objects when the
// picture time lies inside them, otherwise from the whole working movie, and the still is
// then named after the document's count of such stills ("Master Movie.still(1)", …).

#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"

class MIDocumentPort;
class MIObject;

inline constexpr const char* kMICreateStillFailed = "Error during the create still operation.  Command Failed.";

class MICreatePictFromFrameCommand : public MICommand {
public:
  // Video at the play position (nothing selected), or selected visible video objects
  // showing video there.
  static bool supportsSelection(const MIWSSelection* selection, MIDocumentPort* document);

  MICreatePictFromFrameCommand() = default;
  MICreatePictFromFrameCommand(const MIWSSelection* selection, MIDocumentPort* document);

  VostTime pictTime() const { return fPictTime; }
  MIVPos verticalPos() const { return fVPos; }
  const std::string& stillName() const { return fName; }
  MIObject* result() const { return fResult.get(); }

  std::string commandName() const override { return "Create Still Clip"; }
  long getNbLengthyTasks() const override { return 1; }
  bool displaySetupDialog() override { return true; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MICreatePictFromFrameCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MICreatePictFromFrameCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  VostObjCPtr<MIObject> fResult;
  std::vector<VostObjCPtr<MIObject>> fObjectsInSelection;
  VostObjCPtr<MIObject> fParentObject;
  MIParentEnlargement fEnlarge;
  VostTime fPictTime = 0;
  MIVPos fVPos = 0;
  std::string fName;
  MIDocumentPort* fDivirizDoc = nullptr;
};
