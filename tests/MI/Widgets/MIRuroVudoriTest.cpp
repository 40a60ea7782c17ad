// The generic effect editor and its pad as real widgets over a fake effect: mapping and
// clamping through the controls, the preset pop-up, the height and the 32-row limit, the
// link buttons, the pad's edges, centre and tablet pressure, and the effect's values
// written from the interface while an audio thread processes it (clean under TSan).

#include "Source/MI/Palettes/MIRuroVudoriEditor.h"
#include "Source/MI/Palettes/MIRuroVudoriPad.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Palettes/MIContinuousSliderValues.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/Views/QUEXPluginViewFactory.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

// Drives the effect editor through its own controls and compares what ends up in the preset, in
// the effect and in the displayed text. A class object describes the parameters and makes the
// effect and its presets; an access object built from it owns one of each and hands them to the
// editor by pointer. The access is therefore created before the editor and outlives it. A typical
// test sets a control, runs that control's action, then reads preset and effect. The last test
// shares the effect with a second thread, which is why its values are atomics.
struct Param {
  const char* name;
  int unit;
  float min, max, def;
};

// An effect that keeps every parameter in an atomic and records the order of the writes.
class FakeEffect : public VQUEXPlugin {
 public:
  explicit FakeEffect(const VQUEXPluginClass* c) : VQUEXPlugin(c) {}
  // Accepts an index by the 32 slots, not by the class's parameter count: with four parameters,
  // index 10 is still stored and reported as true.
  bool SetParamValue(long index, float value) override {
    if (index < 0 || index >= 32) return false;
    // Relaxed order is enough because each value stands alone: no other data is published through
    // it, and the reader needs only an untorn float.
    fValues[size_t(index)].store(value, std::memory_order_relaxed);
    // The flag and the list are plain members, so recording belongs to the thread that writes
    // parameters; the processing method touches neither.
    if (fRecording) fOrder.push_back(index);
    return true;
  }
  // Unlike the setter, this has no range check: the index must be within 0..31.
  float GetParamValue(long index) const override { return fValues[size_t(index)].load(std::memory_order_relaxed); }
  // Reads all 32 slots on each call, so that processing overlaps the interface's writes on every
  // parameter, and keeps the sum so the reads have a result. The samples are then added to the
  // output as one interleaved run: 256 frames of 2 channels are 512 samples.
  void ProcessFramesAdd(long n) override {
    float sum = 0.0f;
    for (const auto& v : fValues) sum += v.load(std::memory_order_relaxed);
    fLastSum = sum;
    for (long i = 0; i < n * fNbInChannels[0]; ++i) fOutBufferPtr[0][i] += fInBufferPtr[0][i];
  }
  float fLastSum = 0.0f;  // the audio thread's own
  // The braces start every slot at zero. The effect does not take its parameters' defaults by
  // itself; they arrive through SetParamValue.
  std::array<std::atomic<float>, 32> fValues{};
  bool fRecording = false;
  std::vector<long> fOrder;
};

class FakeEffectClass : public VQUEXPluginClass {
 public:
  FakeEffectClass(std::vector<Param> params, std::vector<std::string> presets = {})
      : fParams(std::move(params)), fPresets(std::move(presets)) {}
  const char* GetManufacturerName() const override { return "Tolvarine Systems, Inc."; }
  const char* GetPluginName() const override { return "Fake Filter"; }
  VQUEXPlugin* CreatePlugin() const override { return new FakeEffect(this); }
  // No view of its own: the host test relies on this to get its editor from the view factory.
  void* CreateView(void*) const override { return nullptr; }
  long GetNbParams() const override { return long(fParams.size()); }
  // The index is checked by at(), which throws outside the parameter list.
  void GetParamInfo(QUEXParamInfo* info, long index) const override {
    const Param& p = fParams.at(size_t(index));
    *info = QUEXParamInfo{};
    // strncpy writes no terminator when the name fills the count, so the last byte is left to the
    // reset above.
    std::strncpy(info->name, p.name, sizeof info->name - 1);
    info->unit = p.unit;
    // The absolute limits lie 100 beyond the range on both sides, so Gain, -10..10, may have its
    // ends moved as far as -110 and 110. Typed ends are clamped to these, typed values to the
    // current range.
    info->absMinVal = p.min - 100.0f;
    info->absMaxVal = p.max + 100.0f;
    info->minVal = p.min;
    info->maxVal = p.max;
    info->defVal = p.def;
  }
  long GetNbFactoryPresets() const override { return long(fPresets.size()); }
  const char* GetFactoryPresetName(long k) const override { return fPresets.at(size_t(k)).c_str(); }
  // The base class builds the preset and this overrides its values; the caller owns the result.
  // For Gain, preset 0 gives -10 + 20 x 1/4 = -5 and preset 1 gives 0.
  QUEXRuroVudoriPreset* CreatePresetFromFactoryPreset(long k) const override {
    QUEXRuroVudoriPreset* preset = VQUEXPluginClass::CreatePresetFromFactoryPreset(k);
    // Factory preset k sets every value to its range's fraction (k + 1) / 4.
    for (long i = 0; i < preset->GetNbParams(); ++i) {
      const Param& p = fParams[size_t(i)];
      preset->SetParamValue(i, p.min + (p.max - p.min) * float(k + 1) / 4.0f);
    }
    // The access asks for preset 0 even of a class that has no factory presets, so the name is set
    // only when there is one.
    if (size_t(k) < fPresets.size()) preset->SetName(fPresets[size_t(k)].c_str());
    return preset;
  }

 private:
  std::vector<Param> fParams;
  std::vector<std::string> fPresets;
};

// The document side: one processor object with its effect and its preset.
class FakeAccess : public QUEXObjectAccess {
 public:
  // The cast holds because the class passed in is a FakeEffectClass, whose CreatePlugin makes a
  // FakeEffect. The access owns it from here on.
  explicit FakeAccess(const VQUEXPluginClass& c) : fEffect(static_cast<FakeEffect*>(c.CreatePlugin())) {
    fPreset.reset(c.CreatePresetFromFactoryPreset(0));
    // Matches no factory preset's name, so an editor opened on it starts at "User Preset".
    fPreset->SetName("Mine");
  }
  TVostWSObj* GetWSObject(void* object) const override {
    // The result is only a non-null token: the other methods here ignore it, and it must not be
    // dereferenced. Any object but kObject gives null.
    return object == kObject ? reinterpret_cast<TVostWSObj*>(0x10) : nullptr;
  }
  VQUEXPlugin* GetPlugin(TVostWSObj*) const override { return fEffect.get(); }
  QUEXRuroVudoriPreset* GetPluginPreset(TVostWSObj*) const override { return fPreset.get(); }
  // Takes ownership and destroys the preset held before, so a pointer obtained earlier from
  // GetPluginPreset is dead after this call.
  void SetPluginPreset(TVostWSObj*, QUEXRuroVudoriPreset* preset) override { fPreset.reset(preset); }
  void MarkModified(void*) override { ++fModified; }
  void UpdateDocumentChangeCount(void*) override { ++fChanges; }

  // An identity to compare with, not an address to read.
  static inline void* const kObject = reinterpret_cast<void*>(0x20);
  std::unique_ptr<FakeEffect> fEffect;
  std::unique_ptr<QUEXRuroVudoriPreset> fPreset;
  int fModified = 0;
  int fChanges = 0;
};

class MIRuroVudoriTest : public QtWidgetTest {
 protected:
  // Create returns null for an effect with too many rows, so the second construction step runs
  // only on a real editor and the caller checks the result.
  std::unique_ptr<QUEXRuroVudori> Editor(FakeAccess& access) {
    std::unique_ptr<QUEXRuroVudori> editor(QUEXRuroVudori::Create(FakeAccess::kObject, &access));
    if (editor) editor->postInit(nullptr);
    return editor;
  }

  // Frequency is the one row with a logarithmic scale; the other three are linear. Q's lower end
  // is 0.1, not zero, and Gain is symmetric about zero, which makes the expected values easy to
  // tell apart.
  FakeEffectClass fClass{{{"Frequency", 8, 0, 20000, 1000}, {"Gain", 0, -10, 10, 0}, {"Q", 0, 0.1f, 10, 1},
                          {"Mix", 0, 0, 1, 1}},
                         {"Warm", "Bright"}};
};

TEST_F(MIRuroVudoriTest, SlidersMapThroughTheRangeAndTypedValuesAreClamped) {
  FakeAccess access(fClass);
  auto editor = Editor(access);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->nbParams(), 4);
  EXPECT_FALSE(editor->isLinear(0));
  EXPECT_TRUE(editor->isLinear(1));
  MISetSliderValue(*editor->fSlider[0], 0.5);
  editor->fSliderAction(editor->fSlider[0]);
  // The middle of a logarithmic scale is the geometric mean of its ends: sqrt(2 x 20000) = 200.
  EXPECT_NEAR(access.fPreset->GetParamValue(0), 200.0f, 1e-2f);
  EXPECT_NEAR(access.fEffect->GetParamValue(0), 200.0f, 1e-2f);
  EXPECT_EQ(editor->fParamValueTextBox[0]->text(), QStringLiteral("200.00"));
  // The stored minimum is 0, which has no logarithm, so the scale starts at 2 instead.
  EXPECT_NEAR(editor->getValueFromFraction(0.0f, 0), 2.0f, 1e-5f);
  EXPECT_NEAR(editor->getValueFromFraction(1.0f, 0), 20000.0f, 1e-1f);
  MISetSliderValue(*editor->fSlider[1], 0.25);
  editor->fSliderAction(editor->fSlider[1]);
  // -10 + 20 x 0.25 = -5.
  EXPECT_FLOAT_EQ(access.fEffect->GetParamValue(1), -5.0f);

  editor->fParamValueTextBox[1]->setText(QStringLiteral("15"));
  editor->fParamValueTextBoxAction(editor->fParamValueTextBox[1]);
  // Clamped to the range's 10, not to the absolute 110, and both the slider and the text follow
  // the stored value.
  EXPECT_EQ(access.fPreset->GetParamValue(1), 10.0f);
  EXPECT_EQ(MISliderValue(*editor->fSlider[1]), 1.0);
  EXPECT_EQ(editor->fParamValueTextBox[1]->text(), QStringLiteral("10.00"));
  // Not a number: the old value stays and shows again.
  editor->fParamValueTextBox[1]->setText(QStringLiteral("nan"));
  editor->fParamValueTextBoxAction(editor->fParamValueTextBox[1]);
  EXPECT_EQ(access.fPreset->GetParamValue(1), 10.0f);
  EXPECT_EQ(editor->fParamValueTextBox[1]->text(), QStringLiteral("10.00"));
  // A min above the absolute maximum (110) stores it, and the value is clamped again.
  editor->fMinValueTextBox[1]->setText(QStringLiteral("500"));
  editor->fMinValueTextBoxAction(editor->fMinValueTextBox[1]);
  EXPECT_EQ(access.fPreset->GetParamMinValue(1), 110.0f);
  EXPECT_EQ(access.fPreset->GetParamValue(1), 10.0f) << "inside the reversed range 110..10";
  editor->fParamValueTextBox[1]->setText(QStringLiteral("200"));
  editor->fParamValueTextBoxAction(editor->fParamValueTextBox[1]);
  // The range is now 110..10, so the upper bound is the stored minimum: clamping has to order the
  // two ends first.
  EXPECT_EQ(access.fPreset->GetParamValue(1), 110.0f);
  editor->fMaxValueTextBox[1]->setText(QStringLiteral("-500"));
  editor->fMaxValueTextBoxAction(editor->fMaxValueTextBox[1]);
  EXPECT_EQ(access.fPreset->GetParamMaxValue(1), -110.0f);
  // A zero-width range and a log range through zero never give the effect NaN.
  editor->fMinValueTextBox[2]->setText(QStringLiteral("10"));
  // Q's range becomes 10..10, so the slider's 0.7 can give nothing but 10.
  editor->fMinValueTextBoxAction(editor->fMinValueTextBox[2]);
  MISetSliderValue(*editor->fSlider[2], 0.7);
  editor->fSliderAction(editor->fSlider[2]);
  EXPECT_EQ(access.fEffect->GetParamValue(2), 10.0f);
  editor->fMinValueTextBox[0]->setText(QStringLiteral("-50"));
  // -50 is within the absolute limit of -100 and is accepted, which leaves a logarithmic row whose
  // range, -50..20000, spans zero.
  editor->fMinValueTextBoxAction(editor->fMinValueTextBox[0]);
  MISetSliderValue(*editor->fSlider[0], 0.3);
  editor->fSliderAction(editor->fSlider[0]);
  EXPECT_TRUE(std::isfinite(access.fEffect->GetParamValue(0)));
  EXPECT_GT(access.fModified, 0);
  // Every edit that marks the object modified must also count as one document change.
  EXPECT_EQ(access.fModified, access.fChanges);
}

TEST_F(MIRuroVudoriTest, ThePresetPopUpFollowsTheNameExactly) {
  {
    FakeAccess access(fClass);
    access.fPreset->SetName("Bright");
    auto editor = Editor(access);
    // Two factory presets, then "User Preset" as the last entry, at index 2.
    EXPECT_EQ(editor->fPresetButton->count(), 3);
    EXPECT_EQ(editor->fPresetButton->currentText(), QStringLiteral("Bright"));
    EXPECT_FALSE(editor->isUserPreset());
    // Any slider move switches to "User Preset" and stays there; the stored name stays.
    MISetSliderValue(*editor->fSlider[3], 0.5);
    editor->fSliderAction(editor->fSlider[3]);
    EXPECT_EQ(editor->fPresetButton->currentText(), QStringLiteral("User Preset"));
    EXPECT_TRUE(editor->isUserPreset());
    EXPECT_STREQ(access.fPreset->GetName(), "Bright");
  }
  {
    FakeAccess access(fClass);
    // Differs from "Bright" only in case, which must not count as a match.
    access.fPreset->SetName("bright");
    auto editor = Editor(access);
    EXPECT_EQ(editor->fPresetButton->currentText(), QStringLiteral("User Preset"));
    EXPECT_TRUE(editor->isUserPreset());
    // A factory preset pushes every value into the effect in index order.
    access.fEffect->fRecording = true;
    editor->fPresetButton->setCurrentIndex(1);
    editor->fPresetButtonAction();
    EXPECT_EQ(access.fEffect->fOrder, (std::vector<long>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(access.fEffect->GetParamValue(1), 0.0f);  // -10 + 20 x 2/4
    EXPECT_STREQ(access.fPreset->GetName(), "Bright");
    EXPECT_FALSE(editor->isUserPreset());
    // Choosing "User Preset" only renames.
    access.fEffect->fOrder.clear();
    editor->fPresetButton->setCurrentIndex(2);
    editor->fPresetButtonAction();
    EXPECT_TRUE(access.fEffect->fOrder.empty());
    EXPECT_STREQ(access.fPreset->GetName(), "User Preset");
    EXPECT_FLOAT_EQ(access.fPreset->GetParamValue(1), 0.0f);
  }
}

TEST_F(MIRuroVudoriTest, HeightGrowsWithTheRowsAndMoreThan32AreRefused) {
  FakeEffectClass none({});
  FakeAccess noneAccess(none);
  auto empty = Editor(noneAccess);
  ASSERT_NE(empty, nullptr);
  // The height without rows; each row adds 37, so 32 rows give 1184 + 363 = 1547.
  EXPECT_EQ(empty->height(), 363);
  EXPECT_EQ(empty->width(), 434);
  EXPECT_EQ(empty->firstFocusControl(), nullptr);
  EXPECT_EQ(empty->fPresetButton->currentText(), QStringLiteral("User Preset"));

  std::vector<Param> params;
  for (int i = 0; i < 33; ++i) params.push_back({"P", 0, 0, 1, 0.5f});
  FakeEffectClass tooMany(params);
  FakeAccess tooManyAccess(tooMany);
  EXPECT_EQ(QUEXRuroVudori::Create(FakeAccess::kObject, &tooManyAccess), nullptr);
  // Drops one of the 33, leaving exactly the largest count that is accepted.
  params.pop_back();
  FakeEffectClass full(params);
  FakeAccess fullAccess(full);
  auto editor = Editor(fullAccess);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->height(), 37 * 32 + 363);
  EXPECT_EQ(editor->firstFocusControl(), editor->fRVCursorButton[0]);
  // Row 0 at the top, the pad at the foot.
  EXPECT_LT(editor->fSlider[0]->y(), editor->fSlider[31]->y());
  // The pad keeps 20 pixels free at the left, right and bottom: 20 + 394 + 20 is the width of 434,
  // and 320 - 300 leaves 20 below.
  EXPECT_EQ(editor->fRuroVudori->geometry(), QRect(20, editor->height() - 320, 394, 300));
}

TEST_F(MIRuroVudoriTest, TheHostMakesItForAnEffectWithoutAnEditorAndCarriesItsWrites) {
  FakeAccess access(fClass);
  TQUEXHost host;
  QUEXPluginViewFactory factory([&access](void* object) -> QUEXPluginView* {
    return QUEXRuroVudori::Create(object, &access);
  });
  // The host needs both the object access and the factory before it is asked for a view; the
  // factory's lambda refers to the same access.
  host.SetObjectAccess(&access);
  host.SetViewFactory(&factory);
  void* handle = host.CreateProcessorView(FakeAccess::kObject);
  ASSERT_NE(handle, nullptr);
  std::unique_ptr<QUEXPluginView> view(QUEXPluginView::FromHandle(handle));
  auto* editor = dynamic_cast<QUEXRuroVudori*>(view.get());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(host.GetProcessor(handle), FakeAccess::kObject);
  EXPECT_EQ(editor->getHost(), &host);
  MISetSliderValue(*editor->fSlider[3], 0.5);
  editor->fSliderAction(editor->fSlider[3]);
  EXPECT_EQ(access.fEffect->GetParamValue(3), 0.5f);
  host.DeleteView(handle);
}

TEST_F(MIRuroVudoriTest, AShortSavedPresetIsCompletedFromTheClass) {
  FakeAccess access(fClass);
  auto* shortPreset = new QUEXRuroVudoriPreset;
  shortPreset->SetName("Old");
  // Value, minimum, maximum and source of the only saved row. Its minimum of 20 differs from the
  // class's 0.
  const QUEXRuroVudoriParamState first{5000.0f, 20.0f, 20000.0f, 0};
  shortPreset->AddParam(&first);
  // Replaces the preset before the editor is built, since opening the editor is what fills in the
  // missing rows and sources. The access now owns it.
  access.fPreset.reset(shortPreset);
  auto editor = Editor(access);
  ASSERT_EQ(access.fPreset->GetNbParams(), 4);
  ASSERT_EQ(access.fPreset->GetNbSources(), 3);
  EXPECT_EQ(access.fEffect->GetParamValue(0), 5000.0f);
  // Quarter-range filling, as factory preset 0 does, would have given 0.1 + 9.9 / 4 = 2.575
  // instead.
  EXPECT_EQ(access.fEffect->GetParamValue(2), 1.0f) << "the class's default";
  EXPECT_EQ(editor->fMaxValueTextBox[3]->text(), QStringLiteral("1.00"));
  // Ten pixels below the top of a 300-pixel pad. The vertical source grows upwards, so it comes
  // out near 0.97.
  QTest::mouseClick(editor->fRuroVudori, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_GT(access.fPreset->GetSourceValue(1), 0.9f);
}

TEST_F(MIRuroVudoriTest, LinkButtonsCycleBackWithoutTouchingTheValue) {
  FakeAccess access(fClass);
  auto editor = Editor(access);
  const float before = access.fPreset->GetParamValue(2);
  std::vector<std::string> images;
  for (int i = 0; i < 4; ++i) {
    editor->fRVCursorButton[2]->click();
    images.push_back(editor->linkImageName(2));
  }
  // A row starts unlinked, so the fourth click brings it back to where it began, and its source
  // number is 0 again.
  EXPECT_EQ(images, (std::vector<std::string>{"RVHorizontalSmall", "RVVerticalSmall", "RVPressureSmall", "RVNoneSmall"}));
  EXPECT_EQ(access.fPreset->GetParamValue(2), before);
  EXPECT_EQ(access.fPreset->GetParamSource(2), 0);
}

TEST_F(MIRuroVudoriTest, ThePadPinsAtItsEdgesAndDrivesLinkedRows) {
  FakeAccess access(fClass);
  auto editor = Editor(access);
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  QUEXRuroVudoriSubview* pad = editor->fRuroVudori;
  editor->fRVCursorButton[1]->click();  // Gain follows the horizontal source
  editor->fRVCursorButton[3]->click();
  editor->fRVCursorButton[3]->click();  // Mix follows the vertical source
  for (int i = 0; i < 3; ++i) editor->fRVCursorButton[2]->click();  // Q follows the pressure

  // Left of the pad and below it: both coordinates are held at 0, because the vertical one is 0 at
  // the bottom.
  QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(-40, pad->height() + 40));
  EXPECT_EQ(pad->getX(), 0.0f);
  EXPECT_EQ(pad->getY(), 0.0f);
  EXPECT_EQ(access.fEffect->GetParamValue(1), -10.0f);
  QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(pad->width() + 50, -50));
  EXPECT_EQ(pad->getX(), 1.0f);
  EXPECT_EQ(pad->getY(), 1.0f);
  EXPECT_EQ(access.fEffect->GetParamValue(1), 10.0f);
  EXPECT_EQ(access.fEffect->GetParamValue(3), 1.0f);
  const QRect cursor = pad->getCursorRect();
  EXPECT_TRUE(pad->rect().contains(cursor)) << "fully inside";
  // The centre is (197, 150) on a 394 by 300 pad, so both fractions are exactly 0.5 and can be
  // compared without a tolerance. Gain becomes -10 + 20 x 0.5 = 0.
  pad->mouseClickOrDrag(QPointF(pad->width() / 2.0, pad->height() / 2.0), 1.0f);
  EXPECT_EQ(pad->getX(), 0.5f);
  EXPECT_EQ(pad->getY(), 0.5f);
  EXPECT_FLOAT_EQ(access.fEffect->GetParamValue(1), 0.0f);
  EXPECT_FLOAT_EQ(access.fPreset->GetSourceValue(0), 0.5f);

  // A pen's pressure reaches the row linked to it.
  const QPointingDevice* pen = QPointingDevice::primaryPointingDevice();
  // The pressure of 0.25 is the value under test. sendEvent delivers before it returns, so the
  // event may live on the stack.
  QTabletEvent press(QEvent::TabletPress, pen, QPointF(100, 100), pad->mapToGlobal(QPointF(100, 100)), 0.25, 0.0f, 0.0f,
                     0.0f, 0.0f, 0.0f, {}, Qt::LeftButton, Qt::LeftButton);
  QCoreApplication::sendEvent(pad, &press);
  EXPECT_FLOAT_EQ(pad->getZ(), 0.25f);
  EXPECT_FLOAT_EQ(access.fPreset->GetSourceValue(2), 0.25f);
  // Q's range is 0.1..10, linear: a quarter of the way.
  EXPECT_NEAR(access.fEffect->GetParamValue(2), 0.1f + 9.9f * 0.25f, 1e-5f);

  // Sources (1, 1) from a preset put the cursor in the upper-right corner, inside.
  access.fPreset->SetSourceValue(0, 1.0f);
  access.fPreset->SetSourceValue(1, 1.0f);
  // The sources were changed in the preset only; this call carries them over to the pad's cursor.
  editor->syncRuroVudoriFromPreset();
  // QRect::topRight counts the last pixel as inside, so the corner is at x = 393, not 394.
  EXPECT_EQ(pad->getCursorRect().topRight(), QPoint(pad->width() - 1, 0));
}

TEST_F(MIRuroVudoriTest, InterfaceWritesWhileTheAudioThreadProcesses) {
  FakeAccess access(fClass);
  auto editor = Editor(access);
  FakeEffect& effect = *access.fEffect;
  // Two interleaved channels of 256 frames, the same count the thread asks for on each call.
  std::vector<float> in(2 * 256, 0.1f), out(2 * 256, 0.0f);
  // Buffers and format are set before the thread starts. They are plain members, and starting the
  // thread is what makes them visible to it.
  effect.fInBufferPtr[0] = in.data();
  effect.fOutBufferPtr[0] = out.data();
  effect.fNbInChannels[0] = 2;
  effect.fNbOutChannels[0] = 2;
  effect.fMaxFramesPerCall = 256;
  effect.fSampleRate = 48000;
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    while (!stop.load()) {
      effect.ProtectedProcessFramesOverwrite(256);
      blocks.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    // The rows take turns, and the positions run from 0 to 0.9 in tenths.
    MISetSliderValue(*editor->fSlider[i % 4], (i % 10) / 10.0);
    editor->fSliderAction(editor->fSlider[i % 4]);
    // True for 0, 25 and so on up to 175: eight clicks, so the bypass ends as it began.
    if (i % 25 == 0) {
      editor->fByPassButton->click();
    }
  }
  while (blocks.load() < 10) std::this_thread::yield();
  stop.store(true);
  // Must come before the output is read, as the thread writes it until then. It also precedes the
  // fatal assertions: leaving the test with a joinable thread would terminate the program.
  audio.join();
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(effect.GetByPass(), editor->fByPassButton->isChecked());
  // The text names the effect's state, not the button's: a checked bypass reads "Off".
  EXPECT_EQ(editor->fByPassButton->text(), editor->fByPassButton->isChecked() ? QStringLiteral("Off") : QStringLiteral("On"));
}

}  // namespace
