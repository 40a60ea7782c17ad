// ConfigureEffect runs whatever dialog the interface installed; a scripted double stands in.
#include "Source/Vost/VostEffectParameterDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTImage.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Zz/ZzException.h"
#include "support/ScriptedEffectDialog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Containers are compared through their flattened bytes, since comparing two handles would not
// compare the atoms in them.
Bytes Flat(QTAtomContainer c) {
  Bytes out;
  QTFlattenAtomContainer(c, &out);
  return out;
}

using ScriptedDialog = vost_test::ScriptedEffectDialog;

// Each test starts from a filled fade description, with its bytes kept in before; a call that does
// not end in a confirm must leave desc equal to those bytes.
class ConfigureEffectTest : public testing::Test {
protected:
  void SetUp() override {
    QTNewAtomContainer(&desc);
    FillFadeEffectDesc(desc, 0, 100);
    before = Flat(desc);
  }
  // The dialogs are locals of the test bodies and already destroyed here, so the installed pointer
  // is cleared before it can dangle into the next test.
  void TearDown() override {
    VostSetEffectParameterDialog(nullptr);
    QTDisposeAtomContainer(desc);
  }
  bool Configure(ScriptedDialog& dialog, int sources = 1) {
    VostSetEffectParameterDialog(&dialog);
    return ConfigureEffect(desc, sources, nullptr, nullptr);
  }
  QTAtomContainer desc = nullptr;
  Bytes before;
};

}  // namespace

TEST_F(ConfigureEffectTest, OnlyAnExplicitConfirmReturnsTrue) {
  struct Case {
    const char* what;
    std::vector<QTStatus> script;
    bool confirmed;
    // Each status in a script answers one run of the dialog: handled, not its event, confirmed
    // makes 3 runs. A negative status, known or not, ends the loop at once, so 1.
    size_t runs;
  } cases[] = {
      {"confirm", {kVostEffectDialogConfirmed}, true, 1},
      {"events first", {kVostEffectDialogHandled, kVostEffectDialogNotItsEvent, kVostEffectDialogConfirmed}, true, 3},
      {"cancel", {kVostEffectDialogHandled, kVostEffectDialogCancelled}, false, 2},
      {"dialog failure", {-108}, false, 1},
      {"unknown status", {-2000}, false, 1},
  };
  for (const Case& c : cases) {
    // A confirmed case has turned desc into a Wipe, so every case starts from a new container. The
    // fill repeats SetUp's arguments, which keeps before valid for the comparison below.
    QTDisposeAtomContainer(desc);
    QTNewAtomContainer(&desc);
    FillFadeEffectDesc(desc, 0, 100);
    ScriptedDialog dialog(c.script);
    EXPECT_EQ(Configure(dialog), c.confirmed) << c.what;
    EXPECT_EQ(dialog.runs, c.runs) << c.what;
    EXPECT_EQ(dialog.creates, 1) << c.what;
    EXPECT_EQ(dialog.dismissals, 1) << c.what;
    EXPECT_EQ(GetEffectName(desc), c.confirmed ? "Wipe" : "RGB Balance") << c.what;
    if (!c.confirmed) {
      EXPECT_EQ(Flat(desc), before) << c.what;
    }
  }
}

TEST_F(ConfigureEffectTest, OffersTheEffectsOfTheSourceCountAndThePreviews) {
  ScriptedDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  const QTImage a(4, 4), b(6, 6);
  ASSERT_TRUE(ConfigureEffect(desc, 2, &a, &b));
  QTAtomContainer two = GetQTEffectsList(2);
  EXPECT_EQ(dialog.offeredList, Flat(two));
  QTDisposeAtomContainer(two);
  // Each pair holds the source number and the picture's size; the sizes differ so that swapped
  // pictures would show.
  EXPECT_EQ(dialog.previews, (std::vector<std::pair<int, int>>{{1, 4}, {2, 6}}));

  // Without a first picture the second keeps source number 2 and does not move up to 1.
  ScriptedDialog onlyB({kVostEffectDialogCancelled});
  VostSetEffectParameterDialog(&onlyB);
  EXPECT_FALSE(ConfigureEffect(desc, 2, nullptr, &b));
  EXPECT_EQ(onlyB.previews, (std::vector<std::pair<int, int>>{{2, 6}}));
}

TEST_F(ConfigureEffectTest, WithoutAnInstalledDialogNothingIsConfirmed) {
  VostSetEffectParameterDialog(nullptr);
  EXPECT_FALSE(ConfigureEffect(desc, 1, nullptr, nullptr));
  EXPECT_EQ(Flat(desc), before);
}

TEST_F(ConfigureEffectTest, AFailureToMakeTheDialogThrowsAndDismissesNothing) {
  ScriptedDialog dialog({}, -108);
  VostSetEffectParameterDialog(&dialog);
  bool thrown = false;
  try {
    ConfigureEffect(desc, 1, nullptr, nullptr);
  } catch (ZzException* e) {
    thrown = true;
    // The exception is thrown as a pointer, so the handler has to delete it.
    delete e;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(dialog.dismissals, 0);
  EXPECT_EQ(Flat(desc), before);
}
