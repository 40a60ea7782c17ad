#pragma once
// What the interface model asks of the application (MIAppServices), of the user
// (MIUiServices) and of the video side of the user's dialogs (MIVideoUiServices), answered
// by the shell: the application's private temporary folder and its clipboard, made at
// start-up, the GUI thread's queue, the hand-over of engine notifications, alerts and the
// interface's modal dialogs.

#include <functional>
#include <memory>
#include <string>

#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIObject.h"

class MITemporaryDirectory;

// What the shell reaches through the application's windows; every one must be given.
struct MIShellWindowHooks {
  // Clears the selection of every timeline window.
  std::function<void()> clearSelections;
  // Redraws every document window, its timeline taking the preferences' grid, snapping and
  // colours again.
  std::function<void()> redrawMainWindows;
  // Hands an engine notification to the GUI thread without blocking or allocating; false
  // when it could not be handed over (the notification is dropped).
  std::function<bool(unsigned long code, uint64_t receiverId, void* param)> handOver;
};

class MIShellServices final : public MIAppServices, public MIUiServices, public MIVideoUiServices {
 public:
  // Makes the private temporary folder (mode 0700, removed with this object) and the empty
  // clipboard. A hook left empty is refused (std::invalid_argument naming it).
  explicit MIShellServices(MIShellWindowHooks hooks);
  ~MIShellServices() override;

  // The copies of the clipboard made from a document that is closing go with it: they
  // share its audio data and files. Called before the document lets go of its files.
  void documentClosing(TVostDoc* document);

  void clearAllSelections() override;
  void redrawAllMainWindows() override;
  std::string tempDirectory() override;
  void postToMain(std::function<void()> call) override;
  void sendNotification(unsigned long code, uint64_t receiverId, void* param) override;

  bool runAlert(const std::string& message, const std::string& defaultButton,
                const std::string& alternateButton) override;
  // The interface's dialogs, each run modally over the active window.
  void runErrorPanel(const std::string& title, const std::string& nonTechnicalReason, const std::string& errorNumber,
                     const std::string& technicalReason) override;
  bool runDuplicateManyDialog(bool enable, MIDocumentPort* document, MIDuplicateManyAnswers* answers) override;
  int stackingMethodPreference() override;
  int chooseStackingMethod() override;
  MEVAORouting runChangeVAODialog(TVostDoc* document) override;
  bool runRenameDialog(const std::string& currentName, std::string* newName) override;
  int32_t gridShowMask() override;
  MIObject* clipBoard() override;
  // The text-clip editor, run modally over the active window.
  TVostTextClip* runNewTextClipEditor(TVostDoc* document) override;
  bool runTextClipEditor(TVostTextClip* clip) override;
  // The viewer palette lets go of the document's movie, and shows again with it.
  void detachViewerMovie() override;
  void showViewer() override;

 private:
  const MIShellWindowHooks fHooks;
  std::unique_ptr<MITemporaryDirectory> fTemporaryDirectory;
  VostObjCPtr<MIObject> fClipBoard;
};
