// The effect parameter dialog as the engine runs it (ConfigureEffect), shown with real Qt
// widgets (offscreen) and answered by a timer that edits values and presses a button the
// way a user would.
#include "App/MIQtEffectParameterDialog.h"

#include "App/QtWidgetTestSupport.h"
#include "Platform/BigEndian.h"
#include "Platform/Movie/QTImage.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Source/Vost/VostEffectParameterDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Inside a dialog's answer: a missing widget fails the test and closes the dialog, so that
// its event loop ends instead of waiting for a press that never comes.
#define FIND_OR_REJECT(dialog, widget)                                                                                 \
  if ((widget) == nullptr) {                                                                                           \
    ADD_FAILURE() << #widget " is not in the dialog";                                                                  \
    (dialog).reject();                                                                                                 \
    return;                                                                                                            \
  }

constexpr QTAtomType kGreen = QTMakeFourCC("gmul");

// Each test fills fDesc, schedules its answer with WhenDialogShows and only then calls
// ConfigureEffect. That order matters: ConfigureEffect returns once the dialog has been answered,
// so an answer scheduled after it would come too late. Pair and Bytes then read back what the call
// left in fDesc.
class MIQtEffectParameterDialogTest : public QtWidgetTest {
protected:
  void SetUp() override {
    VostSetEffectParameterDialog(&fDialog);
    ASSERT_EQ(QTNewAtomContainer(&fDesc), kQTNoErr);
  }
  void TearDown() override {
    // The engine holds a plain pointer to fDialog, a member that dies with the fixture, so it is
    // cleared here before the object goes.
    VostSetEffectParameterDialog(nullptr);
    QTDisposeAtomContainer(fDesc);
  }

  // Waits for the dialog to be on screen, then lets `answer` work with it.
  static void WhenDialogShows(std::function<void(QDialog&)> answer) { WhenModalShows<QDialog>(std::move(answer)); }
  // Clicks the real button, so the dialog's own connections decide what happens. A missing button
  // fails the test and rejects the dialog, which ends its event loop instead of leaving the test
  // hanging.
  static void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    if (buttons == nullptr || buttons->button(which) == nullptr) {
      ADD_FAILURE() << "the dialog has no such button";
      dialog.reject();
      return;
    }
    buttons->button(which)->click();
  }

  // The start and end of a tweened parameter of the description.
  std::pair<int32_t, int32_t> Pair(QTAtomType type) const {
    // The atom is found by its position among those of its type, whatever its ID; its data child
    // is then found by ID 1.
    const QTAtom atom = QTFindChildByIndex(fDesc, kParentAtomIsContainer, type, 1, nullptr);
    const QTAtom data = QTFindChildByID(fDesc, atom, kVostEffectDataAtom, 1, nullptr);
    // Zeroed first, so a failed copy yields (0, 0) along with the reported failure and not stray
    // memory.
    uint8_t bytes[8] = {};
    EXPECT_EQ(QTCopyAtomDataToPtr(fDesc, data, false, 8, bytes, nullptr), kQTNoErr);
    // Two big-endian 32-bit values, the start in bytes 0 to 3 and the end in bytes 4 to 7. The
    // cast restores the sign: FF FF FF FB reads as -5.
    return {int32_t(LoadBE32(bytes)), int32_t(LoadBE32(bytes + 4))};
  }
  // Flattens the whole container, so a comparison of two results notices a change in any atom, not
  // just in the parameter a test edited.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(QTFlattenAtomContainer(fDesc, &bytes), kQTNoErr);
    return bytes;
  }

  MIQtEffectParameterDialog fDialog;
  QTAtomContainer fDesc = nullptr;
};

TEST_F(MIQtEffectParameterDialogTest, OKReturnsTheEditedEffectAndValues) {
  FillFadeEffectDesc(fDesc, 0, 100);
  const QTImage preview(320, 240, QTPixel{10, 20, 30, 255});
  WhenDialogShows([](QDialog& dialog) {
    // The choice offers the one-source effects, the description's own chosen.
    auto* effect = dialog.findChild<QComboBox*>(QStringLiteral("effect"));
    FIND_OR_REJECT(dialog, effect);
    EXPECT_EQ(effect->currentText(), QStringLiteral("RGB Balance"));
    EXPECT_NE(effect->findText(QStringLiteral("Brightness")), -1);
    EXPECT_EQ(effect->findText(QStringLiteral("Cross Fade")), -1);
    // One row per multiplier, each a tweened pair of plain integers.
    for (const char* code : {"rmul", "gmul", "bmul"}) {
      // Widget names are built from the parameter's type code, its index and the end of the tween,
      // for example "rmul.1.from".
      auto* from = dialog.findChild<QSpinBox*>(QStringLiteral("%1.1.from").arg(code));
      auto* to = dialog.findChild<QSpinBox*>(QStringLiteral("%1.1.to").arg(code));
      FIND_OR_REJECT(dialog, from);
      FIND_OR_REJECT(dialog, to);
      EXPECT_EQ(from->value(), 0);
      EXPECT_EQ(to->value(), 100);
    }
    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("preview1"));
    FIND_OR_REJECT(dialog, preview);
    EXPECT_FALSE(preview->pixmap().isNull());
    // The 320 pixel wide picture is shown at half its width.
    EXPECT_EQ(preview->pixmap().width(), 160);
    auto* green = dialog.findChild<QSpinBox*>(QStringLiteral("gmul.1.to"));
    auto* blue = dialog.findChild<QSpinBox*>(QStringLiteral("bmul.1.from"));
    FIND_OR_REJECT(dialog, green);
    FIND_OR_REJECT(dialog, blue);
    // Only one end of two pairs is edited. The untouched ends and the red pair must come back as
    // they were, giving green (0, 40), blue (-5, 100) and red (0, 100); -5 also shows that a
    // negative value survives storage.
    green->setValue(40);
    blue->setValue(-5);
    // The effect is switched after the values are edited, so the checks after OK also prove that
    // the edits carry over to the newly chosen effect.
    effect->setCurrentIndex(effect->findText(QStringLiteral("Brightness")));
    Press(dialog, QDialogButtonBox::Ok);
  });
  ASSERT_TRUE(ConfigureEffect(fDesc, 1, &preview, nullptr));
  EXPECT_EQ(Pair(QTMakeFourCC("rmul")), std::make_pair(0, 100));
  EXPECT_EQ(Pair(kGreen), std::make_pair(0, 40));
  EXPECT_EQ(Pair(QTMakeFourCC("bmul")), std::make_pair(-5, 100));
  uint8_t what[4] = {};
  const QTAtom atom = QTFindChildByID(fDesc, kParentAtomIsContainer, kVostEffectWhatAtom, 1, nullptr);
  ASSERT_EQ(QTCopyAtomDataToPtr(fDesc, atom, false, 4, what, nullptr), kQTNoErr);
  EXPECT_EQ(LoadBE32(what), QTMakeFourCC("bril"));
}

// The preview is the chosen effect over the source picture, as the Viewer shows it after OK,
// and follows each choice and value while the dialog is up.
TEST_F(MIQtEffectParameterDialogTest, ThePreviewShowsTheChosenEffect) {
  // Start and end are equal, so the expected colours do not depend on which moment of the tween
  // the preview shows.
  FillFadeEffectDesc(fDesc, 100, 100);
  const QTImage source(320, 240, QTPixel{40, 200, 80, 255});
  struct Step {
    const char* what;
    std::function<void(QDialog&)> change;
    QColor expected;
  };
  // The steps build on each other: Monochrome is chosen while green is still at 50%. Its grey
  // comes from the untouched source, since the usual luma weights give 0.299*40 + 0.587*200 +
  // 0.114*80, about 138; with green halved to 100 it would be about 80.
  const std::vector<Step> steps = {
      {"RGB Balance at 100%", [](QDialog&) {}, QColor(40, 200, 80)},
      {"green at 50%",
       [](QDialog& dialog) {
         // Both ends are set to keep the tween constant, and 200 * 50 / 100 gives the expected
         // green of 100. A box that is not found is skipped here and shows up as a wrong colour
         // below.
         for (const char* name : {"gmul.1.from", "gmul.1.to"})
           if (auto* box = dialog.findChild<QSpinBox*>(QString::fromLatin1(name)))
             box->setValue(50);
       },
       QColor(40, 100, 80)},
      {"Monochrome",
       [](QDialog& dialog) {
         if (auto* effect = dialog.findChild<QComboBox*>(QStringLiteral("effect")))
           effect->setCurrentIndex(effect->findText(QStringLiteral("Monochrome")));
       },
       QColor(138, 138, 138)},
  };
  // Capturing steps by reference works because the answer runs inside ConfigureEffect, while this
  // test body is still on the stack.
  WhenDialogShows([&steps](QDialog& dialog) {
    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("preview1"));
    FIND_OR_REJECT(dialog, preview);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.change(dialog);
      // The pixmap is fetched anew in each round, with no event processing after the change, so
      // the dialog has to redraw its preview directly from the widget's signal.
      const QImage shown = preview->pixmap().toImage();
      ASSERT_FALSE(shown.isNull());
      EXPECT_EQ(shown.width(), 160);
      // The source has a single colour, so scaling cannot alter the centre pixel; the tolerance of
      // 2 leaves room for rounding in the effect.
      const QColor pixel = shown.pixelColor(shown.width() / 2, shown.height() / 2);
      EXPECT_NEAR(pixel.red(), step.expected.red(), 2);
      EXPECT_NEAR(pixel.green(), step.expected.green(), 2);
      EXPECT_NEAR(pixel.blue(), step.expected.blue(), 2);
    }
    Press(dialog, QDialogButtonBox::Cancel);
  });
  EXPECT_FALSE(ConfigureEffect(fDesc, 1, &source, nullptr));
}

TEST_F(MIQtEffectParameterDialogTest, CancelLeavesTheDescriptionAsItWas) {
  FillFadeEffectDesc(fDesc, 0, 100);
  const std::vector<uint8_t> before = Bytes();
  WhenDialogShows([](QDialog& dialog) {
    auto* green = dialog.findChild<QSpinBox*>(QStringLiteral("gmul.1.to"));
    FIND_OR_REJECT(dialog, green);
    // Gives Cancel an edit to discard; without it the comparison of bytes would prove little.
    green->setValue(7);
    Press(dialog, QDialogButtonBox::Cancel);
  });
  // No preview picture is passed, so the dialog also has to run without one.
  EXPECT_FALSE(ConfigureEffect(fDesc, 1, nullptr, nullptr));
  EXPECT_EQ(Bytes(), before);
}

// A transition's progress is kept as a 16.16 fixed-point fraction and edited in per cent,
// under its name; its sources are no parameters.
TEST_F(MIQtEffectParameterDialogTest, ATransitionsProgressIsEditedInPerCent) {
  QTAtomContainer wipe = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&wipe), kQTNoErr);
  const uint8_t code[4] = {'w', 'i', 'p', 'e'};
  ASSERT_EQ(QTInsertChild(wipe, kParentAtomIsContainer, kVostEffectWhatAtom, 1, 0, 4, code, nullptr), kQTNoErr);
  // Builds fDesc from the small wipe description with progress running from 0 to 1. The template
  // is disposed before fDesc is used, so fDesc must not depend on it.
  GetCopyOfTransitionEffect(wipe, fDesc, 0.0f, 1.0f);
  QTDisposeAtomContainer(wipe);
  AddEffectSources(fDesc, 2);
  WhenDialogShows([](QDialog& dialog) {
    auto* effect = dialog.findChild<QComboBox*>(QStringLiteral("effect"));
    FIND_OR_REJECT(dialog, effect);
    EXPECT_EQ(effect->currentText(), QStringLiteral("Wipe"));
    // The type code is four characters long, its last a space, hence the gap in the name.
    // Searching by the base class would find an integer box as well as a decimal one.
    EXPECT_EQ(dialog.findChild<QAbstractSpinBox*>(QStringLiteral("src .1.value")), nullptr);
    auto* to = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("pcnt.1.to"));
    FIND_OR_REJECT(dialog, to);
    EXPECT_DOUBLE_EQ(to->value(), 100.0);
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
      labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Progress (%):"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("pcnt:")));
    to->setValue(50.0);
    Press(dialog, QDialogButtonBox::Ok);
  });
  ASSERT_TRUE(ConfigureEffect(fDesc, 2, nullptr, nullptr));
  // Both start outside the range 0 to 1, so a call that left them unset could not pass.
  float from = -1;
  float to = -1;
  GetFromAndToParamOfTransition(fDesc, from, to);
  EXPECT_EQ(from, 0.0f);
  // Half is exactly 32768 / 65536 in 16.16, so 50 per cent comes back without rounding and can be
  // compared exactly.
  EXPECT_EQ(to, 0.5f);
}

TEST_F(MIQtEffectParameterDialogTest, WithoutAnApplicationOrAListNothingIsCreated) {
  FillFadeEffectDesc(fDesc, 0, 100);
  MIQtEffectParameterDialog dialog;
  EXPECT_NE(dialog.Create(nullptr, fDesc), kQTNoErr);
  // After a failed Create, Run must not answer "confirmed", or a caller would take a dialog nobody
  // saw for the user's consent.
  EXPECT_NE(dialog.Run(), kVostEffectDialogConfirmed);
  const QTImage picture(4, 4);
  EXPECT_NE(dialog.SetPreviewPicture(1, picture), kQTNoErr);
}

}  // namespace
