#pragma once
// The mixer palette: a floating window holding the mixer view, with its visibility key,
// saved frame and "Show Mixer" / "Hide Mixer" item. Undo and Redo keep acting on the
// document while it is in front. The view follows the current document, rebuilds on the
// engine's notifications and runs its meter clock only while the window shows.

#include <QPointer>

#include "Source/MI/Palettes/MIDivirizPalette.h"

class MIMixerView;

class MIMixerController final : public MIDivirizPalette {
 public:
  explicit MIMixerController(MIPaletteController& controller);
  ~MIMixerController() override;

  // The palette made last and still alive, or null.
  static MIMixerController* sharedMixerController();

  std::string visibleDefaultName() const override { return "Mixer Visible"; }
  std::string nibName() const override { return "MIMixer"; }
  int menuTag() const override { return 66; }
  QString menuName() const override { return QStringLiteral("Mixer"); }
  bool ignoresUndoRedoActions() const override { return true; }
  // The menu's arrow keys work unless a strip's text field is being edited.
  bool ignoreArrowKeys() const override;

  // The view, made with the window on first use.
  MIMixerView* mixerView();

 protected:
  QWidget* buildWindow() override;
  void windowWasLoaded() override;

 private:
  QPointer<MIMixerView> fView;
};
