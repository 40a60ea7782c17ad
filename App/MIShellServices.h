#pragma once
// What the interface model asks of the application (MIAppServices) and of the user
// (MIUiServices), answered by the shell: the application's private temporary folder made
// at start-up, the GUI thread's queue, the hand-over of engine notifications, alerts and
// the interface's modal dialogs.

#include <functional>
#include <memory>
#include <string>

#include "Source/MI/Model/MIPorts.h"

class MITemporaryDirectory;

class MIShellServices final : public MIAppServices, public MIUiServices, public MIVideoUiServices {
 public:
  // Makes the private temporary folder (mode 0700, removed with this object).
  MIShellServices();
  ~MIShellServices() override;

  // Hooks of the timeline windows; empty while there are none.
  std::function<void()> clearSelections;
  std::function<void()> redrawMainWindows;
  // Hands an engine notification to the GUI thread without blocking or allocating; false
  // when it could not be handed over. Empty: the notification is dropped.
  std::function<bool(unsigned long code, uint64_t receiverId, void* param)> handOver;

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
  // The text-clip editor, run modally over the active window.
  TVostTextClip* runNewTextClipEditor(TVostDoc* document) override;
  bool runTextClipEditor(TVostTextClip* clip) override;

 private:
  std::unique_ptr<MITemporaryDirectory> fTemporaryDirectory;
};
