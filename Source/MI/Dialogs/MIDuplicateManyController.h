#pragma once
// The duplicate-many dialog: how many copies, where each goes horizontally (right after
// the previous one, or every given time) and vertically (right below, or at the same
// height), and the time step, typed either as SMPTE fields or as bars and beats; only one
// of the two field sets is shown at a time. One instance serves the whole application and
// starts from the same state at every use.

#include <QDialog>

#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MIPorts.h"

class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QWidget;

class MIDuplicateManyController : public QDialog {
public:
  // The shared dialog, reset: `enable` enables the placement choices and the SMPTE fields
  // (objects selection) or not (time slice); `smpte` shows the SMPTE fields instead of the
  // bar and beat fields (the time-display preference).
  static MIDuplicateManyController* duplicateManyPanel(bool enable, bool smpte);

  MIDuplicateManyController();

  void resetFields(bool enable, bool smpte);
  // 1 after Duplicate, 0 after Cancel.
  int runModal() { return exec(); }

  int numberOfDuplications() const;
  bool horizontalEvery() const;
  bool horizontalImmediately() const;
  bool verticalImmediately() const;
  bool verticalNone() const;
  bool shouldKeepInsideContainer() const { return true; }
  // The time step typed, with the rates and tempo of `base`; empty fields count as 0.
  VostTime time(MITime base) const;
  bool showsSMPTE() const { return fSMTPView; }

  // The answers in one record, the time read with `base`.
  MIDuplicateManyAnswers answers(const MITime& base) const;

  // The widgets, for tests and the debug menu.
  QLineEdit* duplicationsField() const { return fDuplications; }
  QRadioButton* horizontalEveryButton() const { return fHorizontalEvery; }
  QRadioButton* horizontalImmediatelyButton() const { return fHorizontalImmediately; }
  QRadioButton* verticalImmediatelyButton() const { return fVerticalImmediately; }
  QRadioButton* verticalNoneButton() const { return fVerticalNone; }
  // The eight time fields: hours, minutes, seconds, frames, bars, beats, sixteenths, ticks.
  QLineEdit* timeField(int index) const { return fTimeFields[index]; }
  QWidget* smpteView() const { return fSMPTEView; }
  QWidget* bpmView() const { return fBPMView; }

private:
  QLineEdit* fDuplications = nullptr;
  QRadioButton* fHorizontalEvery = nullptr;
  QRadioButton* fHorizontalImmediately = nullptr;
  QRadioButton* fVerticalImmediately = nullptr;
  QRadioButton* fVerticalNone = nullptr;
  QStackedWidget* fSuperview = nullptr;
  QWidget* fSMPTEView = nullptr;
  QWidget* fBPMView = nullptr;
  QLineEdit* fTimeFields[8] = {};
  bool fSMTPView = true;
};

// Runs the shared dialog; false after Cancel, else the answers (time read with `base`).
bool MIRunDuplicateManyDialog(bool enable, bool smpte, const MITime& base, MIDuplicateManyAnswers* answers);
