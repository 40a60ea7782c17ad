#pragma once
// The find dialog: workspace objects of one timeline view by a text in their names and by
// kind. Find selects the first match and scrolls the view to it, Find Again the next one
// (the first again after the last), Select All adds every match to the selection. One
// instance serves the application; the menus hand it the front timeline view.

#include <QDialog>
#include <QPointer>

#include <array>

#include "Source/MI/Model/MIFind.h"

class MITopLevelContainerRep;
class QCheckBox;
class QLineEdit;

class MIFindDlgController final : public QDialog {
public:
  // The shared dialog, made on first use (top-level: the application deletes it).
  static MIFindDlgController* sharedFindController();

  MIFindDlgController();

  // The view searched until the next call; null: none (a search then beeps).
  void setTLC(MITopLevelContainerRep* view);
  MITopLevelContainerRep* tlc() const { return fTLC.data(); }

  // The Find button: from the first match, then the window closes.
  void findBoxCliqued();
  // The next match after the last one; returns whether one was selected.
  bool findAgain();
  // The Select All button: every match joins the selection, the window closes.
  void selectAllMatches();

  QLineEdit* findText() const { return fFindText; }
  QCheckBox* ignoreCaseCheckBox() const { return fIgnoreCaseCheckBox; }
  // The kind check box of a tag (MIFindKind).
  QCheckBox* kindCheckBox(int tag) const;
  // Beeps so far (tests count them).
  int beeps() const { return fBeeps; }
  MIFind& search() { return fFind; }

private:
  void readCriteria();
  bool prepare();
  void beep();

  QLineEdit* fFindText = nullptr;
  QCheckBox* fIgnoreCaseCheckBox = nullptr;
  std::array<QCheckBox*, kMIFindKindCount> fObjectTypeMatrix{};
  QPointer<MITopLevelContainerRep> fTLC;
  MIFind fFind;
  int fBeeps = 0;
};
