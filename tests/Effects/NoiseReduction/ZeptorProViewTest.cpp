// The noise-reduction editor on real widgets (offscreen): opened by the host through the
// plug-in class and the installed view factory, driven by mouse and keyboard, against a
// real plug-in instance and a workspace object that keeps a real preset.
#include "Effects/NoiseReduction/ZeptorProView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/NoiseReduction/ZeptorProLayout.h"
#include "Effects/NoiseReduction/ZeptorProSlider.h"
#include "Effects/NoiseReduction/ZeptorProViewController.h"
#include "Effects/ZeptorPro.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/Views/QUEXPluginViewFactory.h"

namespace {

// The processor's workspace object as the editor sees it: the real-time plug-in, the
// preset it keeps, and counts of the marks the editor makes. The interface object is the
// workspace object itself here.
struct FakeWSObj {
  std::unique_ptr<VQUEXPlugin> plugin;
  std::unique_ptr<QUEXRuroVudoriPreset> preset;
  int modified = 0;
  int documentChanges = 0;
};

// Valid only for pointers that began as the address of a FakeWSObj, because the cast checks
// nothing.
FakeWSObj* W(void* object) { return static_cast<FakeWSObj*>(object); }

// Gives the editor its plug-in and preset and counts its marks. The plug-in and preset are handed
// out as plain pointers and stay owned by the FakeWSObj.
class FakeAccess : public QUEXObjectAccess {
 public:
  TVostWSObj* GetWSObject(void* object) const override { return static_cast<TVostWSObj*>(object); }
  VQUEXPlugin* GetPlugin(TVostWSObj* ws) const override { return W(ws)->plugin.get(); }
  QUEXRuroVudoriPreset* GetPluginPreset(TVostWSObj* ws) const override { return W(ws)->preset.get(); }
  // Takes ownership and deletes the previous preset, so pointers obtained from GetPluginPreset
  // before this call may no longer be followed.
  void SetPluginPreset(TVostWSObj* ws, QUEXRuroVudoriPreset* preset) override { W(ws)->preset.reset(preset); }
  void MarkModified(void* object) override { ++W(object)->modified; }
  void UpdateDocumentChangeCount(void* object) override { ++W(object)->documentChanges; }
};

// The class hands over a new object that the caller must delete; the unique_ptr takes care of
// that.
std::unique_ptr<QUEXRuroVudoriPreset> FactoryPreset(const VQUEXPluginClass& pluginClass, long k) {
  return std::unique_ptr<QUEXRuroVudoriPreset>(pluginClass.CreatePresetFromFactoryPreset(k));
}

// A user's choice in a popup: the item becomes current and the popup reports it.
void Choose(QComboBox* popup, int item) {
  popup->setCurrentIndex(item);
  // Qt sends activated only for a user's action, not for setCurrentIndex, so the test has to send
  // it itself.
  emit popup->activated(item);
}

// Holds what an open editor needs: classes, workspace object, access, factory, host and window.
// Tests call Open to begin with a preset, and Reopen to build a second editor on the same plug-in
// and preset.
class ZeptorProViewTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "EffectsNoiseReductionTests";
    static char* argv[] = {name, nullptr};
    // A platform chosen in the environment wins, so the tests can also be watched on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (QApplication::instance() == nullptr) {
      sApplication = std::make_unique<QApplication>(argc, argv);
    }
  }
  // The application goes before the program's exit: destroyed among the static objects,
  // after the widget library's own, it crashes.
  static void TearDownTestSuite() { sApplication.reset(); }

  // The factory is reached both through the global installation, which the plug-in classes use,
  // and through the host, which Reopen uses.
  void SetUp() override {
    ZeptorProAddLayouts(fFactory);
    QUEXViewFactory::Install(&fFactory);
    fHost.SetViewFactory(&fFactory);
    fHost.SetObjectAccess(&fAccess);
  }

  // The window goes first, while the factory is still installed. The installed pointer must then
  // be cleared, because fFactory is a member and dies with the fixture.
  void TearDown() override {
    fWindow.reset();
    QUEXViewFactory::Install(nullptr);
  }

  // Opens the editor of a processor whose plug-in was set from the preset, the way the
  // workspace object sets up its plug-in.
  ZeptorProViewController& Open(const VQUEXPluginClass& pluginClass,
                                std::unique_ptr<QUEXRuroVudoriPreset> preset) {
    // Closes the old editor before the plug-in and preset it refers to are replaced.
    fWindow.reset();
    fWS.plugin = EffectTest::MakeInstance(pluginClass, 48000.0f, 512, -1);
    for (long i = 0; i < kZeptorPro_Params; ++i) {
      // Copies the values one by one, so the plug-in and the stored preset agree when the editor
      // opens.
      fWS.plugin->SetParamValue(i, preset->GetParamValue(i));
    }
    fWS.preset = std::move(preset);
    return Reopen();
  }

  // Builds a new window and view on the current workspace object and leaves plug-in and preset as
  // the test set them. The earlier window is destroyed on the way, so controller references from
  // before are no longer valid.
  ZeptorProViewController& Reopen() {
    fWindow = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(fWindow.get());
    fView = dynamic_cast<ZeptorProView*>(QUEXPluginView::FromHandle(fHost.CreateProcessorView(&fWS)));
    EXPECT_NE(fView, nullptr);
    // Adding the view to the layout makes it a child of the window, which then deletes it. fView
    // is therefore a plain pointer that is valid only as long as fWindow.
    layout->addWidget(fView);
    fWindow->show();
    // Counting starts after the editor is built, so a test sees only the marks made from then on.
    fWS.modified = 0;
    fWS.documentChanges = 0;
    return *fView->viewController;
  }

  // A copy of the whole parameter set, so that tests can compare it before and after an action and
  // notice a change in any other parameter.
  std::vector<float> PluginValues() const {
    std::vector<float> values;
    for (long i = 0; i < kZeptorPro_Params; ++i) {
      values.push_back(fWS.plugin->GetParamValue(i));
    }
    return values;
  }

  ZeptorVanillaPluginClass fVanilla;
  ZeptorProPluginClass fPro;
  FakeWSObj fWS;
  FakeAccess fAccess;
  QUEXPluginViewFactory fFactory{[](void*) -> QUEXPluginView* { return nullptr; }};
  TQUEXHost fHost;
  // Declared after the objects the editor refers to, so it would also be destroyed before them.
  std::unique_ptr<QWidget> fWindow;
  ZeptorProView* fView = nullptr;
  static std::unique_ptr<QApplication> sApplication;
};

std::unique_ptr<QApplication> ZeptorProViewTest::sApplication;

// The control that stands for a parameter.
QWidget* ControlOf(ZeptorProViewController& c, long index) {
  return qobject_cast<QWidget*>([&]() -> QObject* {
    for (QObject* o : std::initializer_list<QObject*>{
             c.OnOffButtonPop, c.SliderPopSensitivity, c.OnOffButtonRumble, c.SliderRumbleFrequency,
             c.SliderRumblePeak, c.OnOffButtonHum, c.SliderHumFrequency, c.SliderHumFrequencyFine,
             c.SliderHumSensitivity, c.OnOffButtonNoise, c.PopupNoiseSignature, c.SliderNoiseThreshold,
             c.SliderNoiseThresholdAdjustLow, c.SliderNoiseThresholdAdjustMid,
             c.SliderNoiseThresholdAdjustHigh, c.SliderNoiseGain, c.SliderNoiseAttack, c.SliderNoiseDecay,
             c.OnOffButtonEnhancement, c.SliderEnhancementBass, c.SliderEnhancementTreble,
             c.SliderEnhancementStereo}) {
      if (c.ParamIndexOf(o) == index) {
        return o;
      }
    }
    return nullptr;
  }());
}

// What a control shows, as the parameter value it stands for.
float Shown(QWidget* control) {
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    return box->isChecked() ? 1.0f : 0.0f;
  }
  if (auto* popup = qobject_cast<QComboBox*>(control)) {
    return static_cast<float>(popup->currentIndex());
  }
  return static_cast<ZeptorProSlider*>(control)->floatValue();
}

TEST_F(ZeptorProViewTest, ClassesAnswerTheirEditorOnlyThroughAnInstalledFactory) {
  // SetUp installed the factory, so it is removed here first and put back for the second half.
  QUEXViewFactory::Install(nullptr);
  EXPECT_EQ(fVanilla.CreateView(&fWS), nullptr);
  EXPECT_EQ(fPro.CreateView(&fWS), nullptr);
  QUEXViewFactory::Install(&fFactory);
  for (const VQUEXPluginClass* pluginClass : {static_cast<const VQUEXPluginClass*>(&fVanilla),
                                              static_cast<const VQUEXPluginClass*>(&fPro)}) {
    // This view has no parent widget, so the unique_ptr has to delete it.
    std::unique_ptr<QUEXPluginView> view(QUEXPluginView::FromHandle(pluginClass->CreateView(&fWS)));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<ZeptorProView*>(view.get()), nullptr);
  }
  // An unknown layout name yields no view, even with a valid class and object.
  EXPECT_EQ(fFactory.CreateLayoutView("MINoSuchLayout", fPro, &fWS), nullptr);
}

TEST_F(ZeptorProViewTest, EachClassOpensItsLayoutOnFiveTabsWithTheNoisePageFirstInFocus) {
  struct Case {
    const VQUEXPluginClass* pluginClass;
    const char* layout;
  };
  for (const Case& c : {Case{&fVanilla, "MIZeptorVanilla"}, Case{&fPro, "MIZeptorPro"}}) {
    ZeptorProViewController& controller = Open(*c.pluginClass, FactoryPreset(*c.pluginClass, 0));
    EXPECT_EQ(fView->objectName(), c.layout);
    EXPECT_EQ(fView->getPlugin(), &fWS);
    EXPECT_EQ(controller.getTheView(), fView);
    EXPECT_EQ(controller.getPlugin(), fWS.plugin.get());
    EXPECT_EQ(controller.getPluginClass(), c.pluginClass);
    ASSERT_EQ(controller.fTabView->count(), 5);
    // In tab order; the noise page is the fourth tab but the one that opens.
    const char* ids[] = {"POP", "RUM", "HUM", "NOI", "ENH"};
    QWidget* pages[] = {controller.fMainPaneSubViewPop, controller.fMainPaneSubViewRumble,
                        controller.fMainPaneSubViewHum, controller.fMainPaneSubViewNoise,
                        controller.fMainPaneSubViewEnhancements};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(controller.fTabView->widget(i), pages[i]);
      EXPECT_EQ(pages[i]->objectName(), ids[i]);
    }
    // The first focus control is the page itself, not a control on it. Giving it the focus passes
    // that on to the page's switch, as the Tab test shows.
    EXPECT_EQ(fView->firstFocusControl(), controller.fMainPaneSubViewNoise);
    EXPECT_EQ(controller.fTabView->currentWidget(), controller.fMainPaneSubViewNoise);
    EXPECT_EQ(fView->getPreset(), fWS.preset.get());
  }
}

TEST_F(ZeptorProViewTest, OpeningSelectsTheSavedPresetByNameAndShowsItsValues) {
  ZeptorProViewController& c = Open(fPro, FactoryPreset(fPro, 2));
  // Item 0 is the custom item and the five factory presets follow, so preset k sits at item k + 1
  // and preset 2 at item 3.
  ASSERT_EQ(c.PresetButton->count(), 6);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(c.PresetButton->itemText(k + 1), fPro.GetFactoryPresetName(k));
  }
  EXPECT_EQ(c.PresetButton->currentIndex(), 3);
  // Starts at 1 because ControlOf may find no control for parameter 0, and Shown needs one.
  for (long i = 1; i < kZeptorPro_Params; ++i) {
    EXPECT_EQ(Shown(ControlOf(c, i)), fWS.preset->GetParamValue(i)) << g_paramInfos[i].name;
  }
  // Nothing was sent anywhere by opening.
  EXPECT_EQ(fWS.modified, 0);

  // The values are still those of preset 2. Only the name differs, which is enough to select the
  // custom item.
  auto renamed = FactoryPreset(fPro, 2);
  renamed->SetName("My own settings");
  ZeptorProViewController& other = Open(fPro, std::move(renamed));
  EXPECT_EQ(other.PresetButton->currentIndex(), 0);
}

TEST_F(ZeptorProViewTest, ChoosingAFactoryPresetSetsEveryControlAndParameterAndStaysSelected) {
  for (const VQUEXPluginClass* pluginClass : {static_cast<const VQUEXPluginClass*>(&fVanilla),
                                              static_cast<const VQUEXPluginClass*>(&fPro)}) {
    auto start = FactoryPreset(*pluginClass, 0);
    // An unknown name opens the editor on the custom item, so choosing the first factory preset is
    // a real change too.
    start->SetName("Something else");
    ZeptorProViewController& c = Open(*pluginClass, std::move(start));
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(pluginClass->GetFactoryPresetName(k));
      const QUEXRuroVudoriPreset* before = fWS.preset.get();
      Choose(c.PresetButton, k + 1);
      const auto factory = FactoryPreset(*pluginClass, k);
      // The new copy is allocated while the old preset still exists, so the two addresses must
      // differ. Only the addresses are compared; before may already be deleted.
      ASSERT_NE(fWS.preset.get(), before) << "a fresh copy replaces the processor's preset";
      EXPECT_STREQ(fWS.preset->GetName(), factory->GetName());
      EXPECT_EQ(c.PresetButton->currentIndex(), k + 1);
      for (long i = 1; i < kZeptorPro_Params; ++i) {
        const float value = factory->GetParamValue(i);
        EXPECT_EQ(Shown(ControlOf(c, i)), value) << g_paramInfos[i].name;
        EXPECT_EQ(fWS.plugin->GetParamValue(i), value) << g_paramInfos[i].name;
        EXPECT_EQ(fWS.preset->GetParamValue(i), value) << g_paramInfos[i].name;
      }
      // ControlOf relies on the controller's own index mapping, so the loop above would not notice
      // treble and bass being exchanged there. Naming the two sliders ties them to parameters 20
      // and 21.
      EXPECT_EQ(c.SliderEnhancementTreble->floatValue(), factory->GetParamValue(20));
      EXPECT_EQ(c.SliderEnhancementBass->floatValue(), factory->GetParamValue(21));
    }
    EXPECT_GT(fWS.documentChanges, 0);
  }
}

TEST_F(ZeptorProViewTest, ThePresetMenuAnswersTheKeyboard) {
  ZeptorProViewController& c = Open(fVanilla, FactoryPreset(fVanilla, 0));
  ASSERT_EQ(c.PresetButton->currentIndex(), 1);
  // A key press makes the popup report the choice itself, so Choose is not needed. Down moves from
  // the first factory preset to the second.
  QTest::keyClick(c.PresetButton, Qt::Key_Down);
  EXPECT_EQ(c.PresetButton->currentIndex(), 2);
  EXPECT_EQ(fWS.plugin->GetParamValue(kZeptorHumFreq), 50.0f);
  EXPECT_STREQ(fWS.preset->GetName(), "Zeptor Basic - 50Hz");
}

TEST_F(ZeptorProViewTest, ChoosingTheCustomItemChangesNoParameter) {
  ZeptorProViewController& c = Open(fPro, FactoryPreset(fPro, 1));
  const auto values = PluginValues();
  const QUEXRuroVudoriPreset* preset = fWS.preset.get();
  Choose(c.PresetButton, 0);
  EXPECT_EQ(PluginValues(), values);
  // The same pointer shows that no fresh copy was made. The document is still marked as changed
  // once.
  EXPECT_EQ(fWS.preset.get(), preset);
  EXPECT_EQ(fWS.documentChanges, 1);
}

// Every control, used by mouse or keyboard, sends its value to its own parameter in the
// plug-in and the preset, leaves the other parameters alone, selects the custom item and
// marks the object modified and the document changed: each value is saved with it.
TEST_F(ZeptorProViewTest, EveryControlDrivesItsOwnParameterAndMarksTheChange) {
  ZeptorProViewController& c = Open(fPro, FactoryPreset(fPro, 1));
  for (long index = 1; index < kZeptorPro_Params; ++index) {
    SCOPED_TRACE(g_paramInfos[index].name);
    QWidget* control = ControlOf(c, index);
    ASSERT_NE(control, nullptr);
    // Moves the popup off the custom item, so that finding item 0 afterwards proves the edit put
    // it there. The counts are cleared after this step, not before.
    c.PresetButton->setCurrentIndex(2);
    fWS.modified = 0;
    fWS.documentChanges = 0;
    const auto before = PluginValues();
    const float shownBefore = Shown(control);
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
      QTest::keyClick(box, Qt::Key_Space);
    } else if (auto* popup = qobject_cast<QComboBox*>(control)) {
      // Steps back when the last item is already current, since Down would then change nothing.
      QTest::keyClick(popup, popup->currentIndex() + 1 < popup->count() ? Qt::Key_Down : Qt::Key_Up);
    } else {
      auto* slider = static_cast<ZeptorProSlider*>(control);
      // Goes to the far end, or to the start when the slider is already at its maximum, so the
      // value is sure to move.
      QTest::keyClick(slider, slider->value() == slider->maximum() ? Qt::Key_Home : Qt::Key_End);
    }
    const float shown = Shown(control);
    EXPECT_NE(shown, shownBefore);
    // The expected set differs from the earlier one in this parameter alone, so a control that
    // also touched a neighbour would fail.
    auto expected = before;
    expected[static_cast<size_t>(index)] = shown;
    EXPECT_EQ(PluginValues(), expected);
    EXPECT_EQ(fWS.preset->GetParamValue(index), shown);
    EXPECT_EQ(c.PresetButton->currentIndex(), 0);
    // One edit may mark the object more than once, but has to count as exactly one document
    // change.
    EXPECT_GE(fWS.modified, 1);
    EXPECT_EQ(fWS.documentChanges, 1);
  }
}

// A preset stored with fewer parameters than the effect has: opening fills it with the
// values the plug-in runs with, so an edit of a parameter past its end is kept in it (and
// so saved with the document), and the next opening shows it.
TEST_F(ZeptorProViewTest, AShortStoredPresetIsFilledSoThatEveryEditIsKept) {
  // Keeps the parameters from 0 up to and including the noise decay; the enhancement parameters
  // edited below lie past that end.
  const long kept = kZeptorNoiseDecay + 1;
  auto full = FactoryPreset(fPro, 1);
  auto shortPreset = std::make_unique<QUEXRuroVudoriPreset>(*full);
  shortPreset->SetNbParams(kept);
  ZeptorProViewController& c = Open(fPro, std::move(full));
  // The plug-in was set up from the full preset; the processor keeps only the short one.
  fWS.preset = std::move(shortPreset);
  ZeptorProViewController& reopened = Reopen();
  (void)c;
  ASSERT_EQ(fWS.preset->GetNbParams(), kZeptorPro_Params);
  for (long i = kept; i < kZeptorPro_Params; ++i) {
    EXPECT_EQ(fWS.preset->GetParamValue(i), fWS.plugin->GetParamValue(i)) << g_paramInfos[i].name;
    QUEXParamInfo info{};
    // The filled entries must also carry the range that the class reports, not just a value.
    fPro.GetParamInfo(&info, i);
    EXPECT_EQ(fWS.preset->GetParamMinValue(i), info.minVal) << g_paramInfos[i].name;
    EXPECT_EQ(fWS.preset->GetParamMaxValue(i), info.maxVal) << g_paramInfos[i].name;
  }
  // Opening changes nothing the user did.
  EXPECT_EQ(fWS.documentChanges, 0);
  ZeptorProSlider* treble = reopened.SliderEnhancementTreble;
  QTest::keyClick(treble, treble->value() == treble->maximum() ? Qt::Key_Home : Qt::Key_End);
  const float edited = treble->floatValue();
  EXPECT_EQ(fWS.preset->GetParamValue(kZeptorEnhancementTreble), edited);
  EXPECT_EQ(fWS.plugin->GetParamValue(kZeptorEnhancementTreble), edited);
  // Makes plug-in and preset disagree, so the reopened slider shows the edited value only if it is
  // read from the preset.
  fWS.plugin->SetParamValue(kZeptorEnhancementTreble, 0.0f);
  EXPECT_EQ(Reopen().SliderEnhancementTreble->floatValue(), edited);
}

// A preset that really ends early, as one read from an older document (the states past its
// end were never written, so they read as zero): short by none, one, several and all of the
// parameters, opening keeps what it holds and fills every missing parameter, the first
// included, with the plug-in's value and the parameter's range; each control shows it.
TEST_F(ZeptorProViewTest, APresetShortByAnyCountOpensWithEveryMissingParameterFilled) {
  // The last count leaves nothing stored, so the preset opens empty and even parameter 0 has to be
  // filled.
  for (const long missing : {0L, 1L, 5L, kZeptorPro_Params}) {
    SCOPED_TRACE(testing::Message() << "short by " << missing);
    const long had = kZeptorPro_Params - missing;
    auto full = FactoryPreset(fPro, 1);
    auto stored = std::make_unique<QUEXRuroVudoriPreset>();
    stored->SetName(full->GetName());
    for (long i = 0; i < had; ++i) {
      // Filled in the order value, minimum, maximum, source.
      const QUEXRuroVudoriParamState state{full->GetParamValue(i), full->GetParamMinValue(i),
                                           full->GetParamMaxValue(i),
                                           static_cast<int32_t>(full->GetParamSource(i))};
      stored->AddParam(&state);
    }
    ASSERT_EQ(stored->GetNbParams(), had);
    // A copy is taken now because stored is moved away below and then extended by the editor.
    const QUEXRuroVudoriPreset before = *stored;
    Open(fPro, std::move(full));
    // The plug-in runs with values of its own past the stored ones.
    for (long i = had; i < kZeptorPro_Params; ++i) {
      QUEXParamInfo info{};
      fPro.GetParamInfo(&info, i);
      // The maximum sets these values apart from the preset's, so the check below can tell that
      // the gap was filled from the running plug-in.
      fWS.plugin->SetParamValue(i, info.maxVal);
    }
    fWS.preset = std::move(stored);
    ZeptorProViewController& c = Reopen();
    ASSERT_EQ(fWS.preset->GetNbParams(), kZeptorPro_Params);
    EXPECT_STREQ(fWS.preset->GetName(), before.GetName());
    for (long i = 0; i < kZeptorPro_Params; ++i) {
      SCOPED_TRACE(g_paramInfos[i].name);
      QUEXParamInfo info{};
      fPro.GetParamInfo(&info, i);
      if (i < had) {
        EXPECT_EQ(fWS.preset->GetParamValue(i), before.GetParamValue(i));
        EXPECT_EQ(fWS.preset->GetParamMinValue(i), before.GetParamMinValue(i));
        EXPECT_EQ(fWS.preset->GetParamMaxValue(i), before.GetParamMaxValue(i));
      } else {
        EXPECT_EQ(fWS.preset->GetParamValue(i), info.maxVal);
        EXPECT_EQ(fWS.preset->GetParamMinValue(i), info.minVal);
        EXPECT_EQ(fWS.preset->GetParamMaxValue(i), info.maxVal);
        EXPECT_EQ(fWS.preset->GetParamSource(i), QUEXRuroVudoriParamState::kSourceNone);
      }
      EXPECT_EQ(fWS.plugin->GetParamValue(i), fWS.preset->GetParamValue(i));
      // A parameter without a control is skipped here; its plug-in and preset values have been
      // compared above.
      if (QWidget* control = ControlOf(c, i)) {
        EXPECT_EQ(Shown(control), fWS.preset->GetParamValue(i));
      }
    }
    EXPECT_EQ(fWS.documentChanges, 0);
  }
}

TEST_F(ZeptorProViewTest, ANullSenderOnlyMarksTheChange) {
  ZeptorProViewController& c = Open(fPro, FactoryPreset(fPro, 1));
  const auto values = PluginValues();
  // Without a sender a switch marks nothing, while the slider and popup handlers each mark the
  // object and the document once. None of them changes a value or leaves the selected preset.
  c.OnOffButton(nullptr);
  EXPECT_EQ(fWS.modified, 0);
  c.Slider(nullptr);
  c.Popup(nullptr);
  EXPECT_EQ(fWS.modified, 2);
  EXPECT_EQ(fWS.documentChanges, 2);
  EXPECT_EQ(PluginValues(), values);
  EXPECT_EQ(c.PresetButton->currentIndex(), 2);
}

TEST_F(ZeptorProViewTest, BypassDisablesExactlyTheFiveSwitchesAndReopeningShowsItOn) {
  ZeptorProViewController& c = Open(fVanilla, FactoryPreset(fVanilla, 0));
  const std::vector<QWidget*> switches = {c.OnOffButtonNoise, c.OnOffButtonHum, c.OnOffButtonRumble,
                                          c.OnOffButtonPop, c.OnOffButtonEnhancement};
  // The button is checked while the plug-in is not bypassed, so the click below unchecks it and
  // sets the bypass flag.
  EXPECT_TRUE(c.BypassButton->isChecked());
  QTest::mouseClick(c.BypassButton, Qt::LeftButton);
  EXPECT_TRUE(fWS.plugin->GetByPass());
  EXPECT_EQ(fWS.documentChanges, 1);
  // Bypassing counts as a document change but does not mark the object as modified, unlike an edit
  // of a parameter.
  EXPECT_EQ(fWS.modified, 0);
  for (long index = 1; index < kZeptorPro_Params; ++index) {
    QWidget* control = ControlOf(c, index);
    // Sliders and the signature popup must stay usable during bypass, so each control is tested
    // against the list instead of checking the five switches alone.
    const bool isSwitch = std::find(switches.begin(), switches.end(), control) != switches.end();
    EXPECT_EQ(control->isEnabled(), !isSwitch) << g_paramInfos[index].name;
  }
  EXPECT_TRUE(c.PresetButton->isEnabled());

  QTest::mouseClick(c.BypassButton, Qt::LeftButton);
  EXPECT_FALSE(fWS.plugin->GetByPass());
  for (QWidget* s : switches) {
    EXPECT_TRUE(s->isEnabled());
  }

  // Set behind the editor's back, so that the flag is already on when the new editor is built.
  fWS.plugin->SetByPass(true);
  ZeptorProViewController& again = Reopen();
  EXPECT_TRUE(again.BypassButton->isChecked());
  EXPECT_TRUE(fWS.plugin->GetByPass()) << "opening leaves the plug-in's flag alone";
}

TEST_F(ZeptorProViewTest, AStoredSignatureSelectsItsItemAndOneOutsideTheListTheFirst) {
  // Fractions are cut off, so 6.7 selects item 6 and 10.9 item 10. The valid items are 0 to 10.
  // Values such as NaN or 1e9 have to be ruled out before the conversion to int, which C++ leaves
  // undefined for them.
  const struct {
    float stored;
    int item;
  } cases[] = {{6.7f, 6}, {10.9f, 10}, {0.0f, 0}, {11.0f, 0}, {-1.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}, {1e9f, 0}};
  for (const auto& k : cases) {
    auto preset = FactoryPreset(fPro, 0);
    preset->SetParamValue(kZeptorNoiseSignature, k.stored);
    ZeptorProViewController& c = Open(fPro, std::move(preset));
    EXPECT_EQ(c.PopupNoiseSignature->currentIndex(), k.item) << k.stored;
  }
}

TEST_F(ZeptorProViewTest, SlidersKeepPresetValuesExactlyAndShowThemWithTheirUnits) {
  ZeptorProViewController& c = Open(fVanilla, FactoryPreset(fVanilla, 0));
  // The slider moves in whole steps, yet must return the preset's float unchanged, so an exact
  // comparison is used.
  EXPECT_EQ(c.SliderNoiseAttack->floatValue(), 0.600917f);
  EXPECT_EQ(c.SliderNoiseThreshold->toolTip(), "Noise Threshold: -48.0 dB");
  EXPECT_EQ(c.SliderNoiseAttack->toolTip(), "Noise Attack: 60 %");
  EXPECT_EQ(c.SliderRumbleFrequency->toolTip(), "Rumble Freq.: 52.5 Hz");
  EXPECT_EQ(c.SliderHumFrequencyFine->toolTip(), "Hum Freq. Fine: 0.00 Hz");
  QTest::keyClick(c.SliderNoiseThreshold, Qt::Key_End);
  EXPECT_EQ(c.SliderNoiseThreshold->toolTip(), "Noise Threshold: 0.0 dB");
  // The rumble slider runs on a logarithmic scale: its middle is the geometric mean.
  c.SliderRumbleFrequency->setValue(ZeptorProSlider::kSteps / 2);
  // Between 5 and 100 Hz the geometric mean is the root of 500, about 22.4 Hz; a linear scale
  // would give 52.5.
  EXPECT_NEAR(c.SliderRumbleFrequency->floatValue(), std::sqrt(5.0f * 100.0f), 1e-3f);
}

TEST_F(ZeptorProViewTest, TabWalksTheNoisePageFromItsSwitchDownwards) {
  ZeptorProViewController& c = Open(fPro, FactoryPreset(fPro, 0));
  // Qt reports a focus widget only for an active window, so the test waits for that before using
  // the keyboard.
  fWindow->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow.get()));
  fView->firstFocusControl()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), c.OnOffButtonNoise);
  const std::vector<QWidget*> order = {c.PopupNoiseSignature, c.SliderNoiseThreshold,
                                       c.SliderNoiseThresholdAdjustLow, c.SliderNoiseThresholdAdjustMid,
                                       c.SliderNoiseThresholdAdjustHigh, c.SliderNoiseGain,
                                       c.SliderNoiseAttack, c.SliderNoiseDecay};
  for (QWidget* next : order) {
    // Each Tab goes to the widget that has the focus at that moment, so one wrong step also shows
    // up in the steps after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->accessibleName().toStdString();
  }
}

// Pictures of both layouts for review, written where STROVANE_SCREENSHOT_DIR points.
TEST_F(ZeptorProViewTest, BothLayoutsRender) {
  for (const VQUEXPluginClass* pluginClass : {static_cast<const VQUEXPluginClass*>(&fVanilla),
                                              static_cast<const VQUEXPluginClass*>(&fPro)}) {
    ZeptorProViewController& c = Open(*pluginClass, FactoryPreset(*pluginClass, 1));
    // The suggested size depends on the layout, so each picture shows the editor at its natural
    // extent.
    fWindow->resize(fWindow->sizeHint());
    const QPixmap picture = fWindow->grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 300);
    const QString dir = qEnvironmentVariable("STROVANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
      // The object name is the layout's name, so the two layouts write separate files. Without a
      // directory only the rendering and the minimum width are checked.
      const QString base = QDir(dir).filePath(fView->objectName());
      EXPECT_TRUE(picture.save(base + ".png"));
      // The second picture is taken after the click, with the five switches disabled.
      QTest::mouseClick(c.BypassButton, Qt::LeftButton);
      EXPECT_TRUE(fWindow->grab().save(base + "-bypassed.png"));
    }
  }
}

}  // namespace
