#pragma once
// Three small modal dialogs commands open to ask for one value before they run: the
// virtual output to route to, an object's new name, and a duration of silence. Each is
// created by its caller, run modally and read once it has ended.

#include <QDialog>

#include <optional>
#include <string>

#include "Source/Vost/VostTime.h"
#include "Source/Vost/_ME/MEVAORouting.h"

class MIDivirizDocument;
class QComboBox;
class QLineEdit;
class TVostDoc;

// The virtual outputs of the list: at least this many of each kind are offered.
inline constexpr long kMIRoutingListMinimumCount = 56;

class MIChangeVAOCommandDlgController : public QDialog {
public:
  // The list as the dialog first shows it: "Mono 1", "Stereo Pair 1", "Mono 2", ... over the
  // minimum count; populatePopUpButton fits it to a document's mixer.
  MIChangeVAOCommandDlgController();

  // Item 2m is mono output m, item 2m + 1 stereo output m, for m up to the larger of the
  // mixer's displayed mono and stereo counts, raised to the minimum.
  void populatePopUpButton(TVostDoc* doc);
  // Index -3 until the dialog ends, -2 after Cancel, else the chosen output.
  MEVAORouting getVAORouting() const { return fVAORouting; }
  void okClicked();
  void cancelClicked();
  QComboBox* popUpButton() const { return fPopUpButton; }

private:
  QComboBox* fPopUpButton = nullptr;
  MEVAORouting fVAORouting{-3, false};
};

class MIRenameCommandDlgController : public QDialog {
public:
  MIRenameCommandDlgController();

  void setText(const std::string& text);
  // An empty field is refused with the system beep, and the dialog stays open.
  void okPressed();
  void cancelPressed();
  // The accepted name; none until accepted.
  const std::optional<std::string>& text() const { return fFinalText; }
  bool cancelled() const { return fHasBeenCancelled; }
  int beepCount() const { return fBeeps; }
  QLineEdit* textField() const { return fTextField; }

private:
  QLineEdit* fTextField = nullptr;
  std::optional<std::string> fFinalText;
  bool fHasBeenCancelled = true;
  int fBeeps = 0;
};

class MIInsertSilenceDlgCtrller : public QDialog {
public:
  MIInsertSilenceDlgCtrller();

  // The document whose audio and video rates convert the fields; set before the duration.
  void setDivirizDocument(MIDivirizDocument* doc) { fDivirizDocument = doc; }
  // Shows the duration as hours, minutes, seconds, video frames and milliseconds.
  void setInitialDuration(VostTime d);
  void OKPressed();
  void CancelPressed();
  // The accepted duration in audio frames; -1 after Cancel.
  VostTime duration() const { return fFinalDuration; }
  // 0 hours, 1 minutes, 2 seconds, 3 video frames, 4 milliseconds.
  QLineEdit* field(int index) const { return fFields[index]; }

private:
  QLineEdit* fFields[5] = {};
  VostTime fFinalDuration = -1;
  MIDivirizDocument* fDivirizDocument = nullptr;
};

// Run the dialogs modally, for the user services and the offline processors.
MEVAORouting MIRunChangeVAODialog(TVostDoc* doc);
// False when cancelled, else the accepted name in `newName`.
bool MIRunRenameDialog(const std::string& currentName, std::string* newName);
// The entered duration in audio frames, -1 when cancelled.
VostTime MIRunInsertSilenceDialog(MIDivirizDocument* doc, VostTime initialDuration);
