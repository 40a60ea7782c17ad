// The find dialog over a real timeline view: Find selects the match and scrolls the view to
// it, the dialog's fields become the search, and without a view a search only beeps.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "MITimelineTestSupport.h"
#include "Source/MI/Dialogs/MIFindDlgController.h"
#include "Source/MI/Timeline/MIObjectRep.h"

namespace {

class MIFindDlgTest : public mi_test::TimelineTest {};

TEST_F(MIFindDlgTest, FindScrollsTheViewToTheMatchAndTheFieldsMakeTheSearch) {
  AddGroup(fRoot.get(), 0, 0, 48000);
  MIObject* far = AddGroup(fRoot.get(), 8'000'000, 0, 48000);
  MITopLevelContainerRep* view = MakeView();
  MIFindDlgController dialog;
  dialog.setTLC(view);
  dialog.findText()->setText(QStringLiteral("GROUP"));
  dialog.findAgain();
  EXPECT_EQ(dialog.beeps(), 1);  // case counts: nothing matches
  dialog.ignoreCaseCheckBox()->setChecked(true);
  dialog.kindCheckBox(kMIFindContainers)->setChecked(false);
  dialog.findAgain();
  EXPECT_EQ(dialog.beeps(), 2);  // containers are not looked for
  dialog.kindCheckBox(kMIFindContainers)->setChecked(true);

  dialog.show();
  dialog.findChild<QPushButton*>(QStringLiteral("find"))->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.search().lastResult(), fRoot->getChildren()[0].get());
  EXPECT_TRUE(dialog.findAgain());
  EXPECT_EQ(dialog.search().lastResult(), far);
  // The view scrolled so that the match shows.
  const MIPixelRect frame = view->representationOf(far)->getTLCFrame();
  const MIPixelRect visible = view->visiblePixelRect();
  EXPECT_GE(frame.x, visible.x);
  EXPECT_LE(frame.x + frame.width, visible.x + visible.width);
  EXPECT_EQ(dialog.beeps(), 2);

  dialog.setTLC(nullptr);
  EXPECT_FALSE(dialog.findAgain());
  EXPECT_EQ(dialog.beeps(), 3);
}

} // namespace
