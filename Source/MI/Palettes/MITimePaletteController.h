#pragma once
// The time palette: a start, an end with the duration between them, and one main time,
// shown as SMPTE fields or as bars and beats (bit 0 of the "timeDisplay" preference set:
// SMPTE). What they mean follows the feedback type the ruler, the timeline and its
// trackers set (MITimePaletteRules.h); a typed start or end moves a locator, the play bar,
// the selected objects or a time slice's edges. While the document plays a 50-ms timer
// refreshes it; no tick ever waits.
//
// Feedback from the timeline:
//   palette->setFeedbackType(kMITimeFeedbackTracker);   // at the start of a drag
//   palette->setFeedbackTracker(tracker);               // valid until the next type
//   palette->getValuesFromMainView();                   // at every move step
//   palette->setFeedbackType(kMITimeFeedbackSelection); // at the release
//   palette->setFeedbackSelection(selection);

#include <QPointer>

#include <functional>

#include "Source/MI/Model/MITimePaletteRules.h"
#include "Source/MI/Palettes/MIDivirizPalette.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class QLabel;
class QLineEdit;
class QTimer;
class MIDocumentModel;
class MIMouseTracker;
class MIWSSelection;

// What the palette reads from and does to the current document; empty entries answer
// nothing (no document).
struct MITimePaletteHost {
  // The current document's model, null without one.
  std::function<const MIDocumentModel*()> documentModel;
  // The main window's selection and play-bar time.
  std::function<MIWSSelection*()> selection;
  std::function<VostTime()> playBarTime;
  // The player's position, read under the document's read lock; 0 without a document.
  std::function<VostTime()> realPlayPosition;
  std::function<void(VostTime)> setLeftLocator;
  std::function<void(VostTime)> setRightLocator;
  std::function<void(VostTime)> setPlayBar;
  // Runs an undoable move of the selection by the offset.
  std::function<void(MIWSSelection*, VostTime)> moveSelection;
  // The timeline redraws a time slice after its edges changed.
  std::function<void(MIWSSelection*)> selectionEdgesChanged;
  // Bit 0 of "timeDisplay": SMPTE when set.
  std::function<bool()> smpteMode;
};

class MITimePaletteController final : public MIDivirizPalette {
public:
  MITimePaletteController(MIPaletteController& controller, MITimePaletteHost host);
  ~MITimePaletteController() override;

  static MITimePaletteController* sharedTimePaletteController();

  std::string visibleDefaultName() const override { return "TimePaletteVisible"; }
  bool factoryVisibleDefault() const override { return true; }
  std::string nibName() const override { return "MITimePalette"; }
  int menuTag() const override { return 65; }
  QString menuName() const override { return QStringLiteral("Time"); }
  bool ignoresUndoRedoActions() const override { return true; }

  void show(bool activate) override;
  using MIDivirizPalette::show;

  // ---- feedback
  void setFeedbackType(int32_t type);
  int32_t feedbackType() const { return fFeedbackType; }
  void setFeedbackSelection(MIWSSelection* selection);
  // Not owned: used while it lives (until the next setFeedbackType).
  void setFeedbackTracker(const MIMouseTracker* tracker);
  // The type, then its object: the main window's selection for type 5, `tracker` for 6.
  void setFeedback(int32_t type, const MIMouseTracker* tracker);
  // A tracker goes: the palette no longer reads it.
  void trackerGone(const MIMouseTracker* tracker);
  void documentRemoved();
  void getValuesFromMainView();

  // ---- shown times
  void setStartTime(VostTime t);
  void setEndTime(VostTime t);
  void setBigTime(VostTime t);
  VostTime startTime() const { return fStartTime; }
  VostTime endTime() const { return fEndTime; }
  VostTime bigTime() const { return fBigTime; }
  // Installs the field group of the display mode.
  void checkSMPTEBPM();

  // ---- typed values (the fields' actions)
  void startChanged();
  void endChanged();

  // ---- playback refresh
  void startContinualUpdate();
  void stopContinualUpdate();
  bool isContinualUpdateRunning() const { return fTimerRunning; }
  void continualUpdate() { getValuesFromMainView(); }

  // A field of an outlet name ("fSHour", "fBigTextView", "fTemporaryTestBox", ...).
  QLineEdit* field(const char* outlet);
  QLabel* label(const char* outlet);

protected:
  QWidget* buildWindow() override;
  void windowWillClose() override;

private:
  void typed(bool isStart);
  void refreshStartBoxes() { refreshRow("S", fStartTime, false); }
  void refreshEndBoxes() { refreshRow("E", fEndTime, false); }
  void refreshDurationBoxes() { refreshRow("D", fEndTime - fStartTime, true); }
  void refreshBigBoxes();
  void refreshRow(const char* row, VostTime t, bool isDuration);
  bool smpte() const;

  MITimePaletteHost fHost;
  int32_t fFeedbackType = kMITimeFeedbackNone;
  VostObjCPtr<MIWSSelection> fFeedbackSelection;
  const MIMouseTracker* fFeedbackTracker = nullptr;
  VostTime fStartTime = 0;
  VostTime fEndTime = 0;
  VostTime fBigTime = 0;
  bool fTimerRunning = false;
  QTimer* fUpdateTimer;
  QWidget* fSMPTEView = nullptr;
  QWidget* fBPMView = nullptr;
};
