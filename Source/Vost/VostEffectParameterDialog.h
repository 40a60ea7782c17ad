#pragma once
// The effect parameter dialog as the engine sees it: the interface installs an
// implementation at start-up, and ConfigureEffect runs it on an effect description. The
// engine itself shows nothing; with no dialog installed no configuration is ever confirmed.

#include "Platform/Movie/QTAtomContainer.h"

class QTImage;

// Answers of VostEffectParameterDialog::Run.
inline constexpr QTStatus kVostEffectDialogHandled = 0;
inline constexpr QTStatus kVostEffectDialogNotItsEvent = -2053;
inline constexpr QTStatus kVostEffectDialogConfirmed = -8986;
inline constexpr QTStatus kVostEffectDialogCancelled = -128;

class VostEffectParameterDialog {
public:
  virtual ~VostEffectParameterDialog() = default;

  // Prepares the dialog to edit `description`, offering the effects of `effects` (parallel
  // 'name' and 'type' atoms). Both stay the caller's; `description` stays valid until
  // Dismiss. Non-zero fails.
  virtual QTStatus Create(QTAtomContainer effects, QTAtomContainer description) = 0;
  // A picture of source 1 or 2 for the preview.
  virtual QTStatus SetPreviewPicture(int sourceID, const QTImage& picture) = 0;
  // Lets the user work with the dialog. kVostEffectDialogHandled or
  // kVostEffectDialogNotItsEvent: called again; kVostEffectDialogConfirmed: the chosen effect
  // and its parameters are now in the description; kVostEffectDialogCancelled: the
  // description is unchanged; anything else is a failure.
  virtual QTStatus Run() = 0;
  // Closes the dialog; called once after every successful Create.
  virtual void Dismiss() = 0;
};

// The dialog ConfigureEffect runs; not owned. Null uninstalls it.
void VostSetEffectParameterDialog(VostEffectParameterDialog* dialog);
VostEffectParameterDialog* VostGetEffectParameterDialog();
