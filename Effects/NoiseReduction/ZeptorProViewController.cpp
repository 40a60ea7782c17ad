/*
 * Keeps three things in step: the editor's controls, the preset stored with the host's object, and
 * the running plug-in. Everything is looked up afresh through the host, so nothing can be reached
 * before postInit has stored it. A user's edit goes from a handler to
 * SyncPresetAndPluginFromParam, which writes both plug-in and preset. Choosing a factory preset
 * runs the other way, from the new preset to the controls, and then from the controls to the
 * plug-in.
 */
#include "Effects/NoiseReduction/ZeptorProViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Effects/NoiseReduction/ZeptorProLayout.h"
#include "Effects/NoiseReduction/ZeptorProSlider.h"
#include "Effects/NoiseReduction/ZeptorProView.h"
#include "Effects/ZeptorPro.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/QUEXParamInfo.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

// The signature option a stored value selects: its integer part, or the first option for
// anything outside the list.
int SignatureItem(float value) { return ZeptorProConvert::Signature(value); }

}  // namespace

// The unique_ptr deletes the controller if no layout was built. After success it must let go,
// because the view has become the owner.
ZeptorProView* ZeptorProViewController::CreateView(const char* layoutName, void* miObject) {
  auto controller = std::make_unique<ZeptorProViewController>(miObject);
  if (!ZeptorProLoadLayout(layoutName, *controller)) {
    return nullptr;
  }
  // The view owns the controller from here on.
  return controller.release()->getTheView();
}

ZeptorProViewController::ZeptorProViewController(void* miObject) : fMIObject(miObject) {}

ZeptorProViewController::~ZeptorProViewController() = default;

QUEXObjectAccess* ZeptorProViewController::Access() const {
  return fHost != nullptr ? fHost->GetObjectAccess() : nullptr;
}

TVostWSObj* ZeptorProViewController::WSObject() const {
  QUEXObjectAccess* access = Access();
  return access != nullptr && fMIObject != nullptr ? access->GetWSObject(fMIObject) : nullptr;
}

// Access() needs no second test here, since a non-null object can only have come from a non-null
// access.
VQUEXPlugin* ZeptorProViewController::getPlugin() const {
  TVostWSObj* wsObject = WSObject();
  return wsObject != nullptr ? Access()->GetPlugin(wsObject) : nullptr;
}

const VQUEXPluginClass* ZeptorProViewController::getPluginClass() const {
  const VQUEXPlugin* plugin = getPlugin();
  return plugin != nullptr ? plugin->GetPluginClass() : nullptr;
}

QUEXRuroVudoriPreset* ZeptorProViewController::getPreset() const {
  TVostWSObj* wsObject = WSObject();
  return wsObject != nullptr ? Access()->GetPluginPreset(wsObject) : nullptr;
}

// Without an object to hold it the preset is deleted, so callers must not touch the pointer after
// this call.
void ZeptorProViewController::setPreset(QUEXRuroVudoriPreset* preset) {
  TVostWSObj* wsObject = WSObject();
  if (wsObject == nullptr) {
    delete preset;
    return;
  }
  Access()->SetPluginPreset(wsObject, preset);
}

void ZeptorProViewController::MarkModified() {
  if (QUEXObjectAccess* access = Access()) {
    access->MarkModified(fMIObject);
  }
}

void ZeptorProViewController::MarkDocumentChanged() {
  if (QUEXObjectAccess* access = Access()) {
    access->UpdateDocumentChangeCount(fMIObject);
  }
}

// The order matters: the host comes first because every lookup needs it, the popup is filled
// before the saved name is searched in it, and the preset is completed before the controls read
// it.
void ZeptorProViewController::postInit(TQUEXHost* host) {
  fHost = host;
  // The editor always opens showing the plug-in as processing; the plug-in's own bypass
  // flag is left as it is.
  BypassButton->setChecked(true);
  initPresets();
  selectSavedPreset();
  completePreset();
  SyncViewFromPreset();
}

// Extends a preset that holds fewer parameters than the plug-in class has. With 18 stored and 22
// needed, only 18 to 21 are filled in and the stored ones stay untouched. Edits depend on this,
// because SyncPresetAndPluginFromParam skips indexes the preset does not have.
void ZeptorProViewController::completePreset() {
  QUEXRuroVudoriPreset* preset = getPreset();
  const VQUEXPluginClass* pluginClass = getPluginClass();
  if (preset == nullptr || pluginClass == nullptr) {
    return;
  }
  // Read before SetNbParams changes it, as it marks where the filling starts.
  const long had = preset->GetNbParams();
  const long count = std::min(pluginClass->GetNbParams(), QUEXRuroVudoriPreset::kMaxParams);
  if (had >= count) {
    return;
  }
  const VQUEXPlugin* plugin = getPlugin();
  preset->SetNbParams(count);
  for (long i = had; i < count; ++i) {
    QUEXParamInfo info{};
    pluginClass->GetParamInfo(&info, i);
    // The plug-in's current value is preferred to the default, so completing the preset does not
    // contradict what is being heard.
    preset->SetParamValue(i, plugin != nullptr ? plugin->GetParamValue(i) : info.defVal);
    preset->SetParamMinValue(i, info.minVal);
    preset->SetParamMaxValue(i, info.maxVal);
    preset->SetParamSource(i, QUEXRuroVudoriParamState::kSourceNone);
  }
}

// Appends without clearing, so it must run once per editor; a second call would list every preset
// twice.
void ZeptorProViewController::initPresets() {
  const VQUEXPluginClass* pluginClass = getPluginClass();
  if (pluginClass == nullptr) {
    return;
  }
  for (long k = 0; k < pluginClass->GetNbFactoryPresets(); ++k) {
    PresetButton->addItem(QString::fromUtf8(pluginClass->GetFactoryPresetName(k)));
  }
}

// The saved preset is recognised by its name alone. The search starts at item 1 to skip the custom
// entry, the first match wins, and without a match the popup shows item 0.
void ZeptorProViewController::selectSavedPreset() {
  const QUEXRuroVudoriPreset* preset = getPreset();
  const QString name = preset != nullptr ? QString::fromUtf8(preset->GetName()) : QString();
  int selected = 0;
  for (int item = 1; preset != nullptr && item < PresetButton->count(); ++item) {
    if (PresetButton->itemText(item) == name) {
      selected = item;
      break;
    }
  }
  PresetButton->setCurrentIndex(selected);
}

// The page passes the focus on to its first control, the noise switch.
QWidget* ZeptorProViewController::firstFocusControl() const { return fMainPaneSubViewNoise; }

// The one table that ties each control to its kind and parameter. The kind must match the widget's
// real class, because the sync loops cast on the strength of it. A new control needs a row here,
// or it will neither follow presets nor find its parameter.
std::array<ZeptorProViewController::Control, ZeptorProViewController::kNbControls>
ZeptorProViewController::Controls() const {
  return {{
      {Kind::kOnOff, OnOffButtonPop, kZeptorPopEnable},
      {Kind::kSlider, SliderPopSensitivity, kZeptorPopSensitivity},
      {Kind::kOnOff, OnOffButtonRumble, kZeptorRumbleEnable},
      {Kind::kSlider, SliderRumbleFrequency, kZeptorRumbleFreq},
      {Kind::kSlider, SliderRumblePeak, kZeptorRumblePeak},
      {Kind::kOnOff, OnOffButtonHum, kZeptorHumEnable},
      {Kind::kSlider, SliderHumFrequency, kZeptorHumFreq},
      {Kind::kSlider, SliderHumFrequencyFine, kZeptorHumFreqFine},
      {Kind::kSlider, SliderHumSensitivity, kZeptorHumSensitivity},
      {Kind::kOnOff, OnOffButtonNoise, kZeptorNoiseEnable},
      {Kind::kPopup, PopupNoiseSignature, kZeptorNoiseSignature},
      {Kind::kSlider, SliderNoiseThreshold, kZeptorNoiseThreshold},
      {Kind::kSlider, SliderNoiseThresholdAdjustLow, kZeptorNoiseAdjustLow},
      {Kind::kSlider, SliderNoiseThresholdAdjustMid, kZeptorNoiseAdjustMid},
      {Kind::kSlider, SliderNoiseThresholdAdjustHigh, kZeptorNoiseAdjustHigh},
      {Kind::kSlider, SliderNoiseGain, kZeptorNoiseAttenuation},
      {Kind::kSlider, SliderNoiseAttack, kZeptorNoiseAttack},
      {Kind::kSlider, SliderNoiseDecay, kZeptorNoiseDecay},
      {Kind::kOnOff, OnOffButtonEnhancement, kZeptorEnhancementEnable},
      {Kind::kSlider, SliderEnhancementBass, kZeptorEnhancementBass},
      {Kind::kSlider, SliderEnhancementTreble, kZeptorEnhancementTreble},
      {Kind::kSlider, SliderEnhancementStereo, kZeptorEnhancementStereo},
  }};
}

// Searches by widget identity; a control outside the table gets kZeptorUnused.
long ZeptorProViewController::ParamIndexOf(const QObject* control) const {
  for (const Control& c : Controls()) {
    if (c.widget == control) {
      return c.index;
    }
  }
  return kZeptorUnused;
}

// Common end of every edit. The popup drops back to the custom entry because a changed value no
// longer matches a factory preset. The plug-in gets the value even when there is no preset or it
// is too short.
void ZeptorProViewController::SyncPresetAndPluginFromParam(long index, float value) {
  MarkModified();
  PresetButton->setCurrentIndex(0);
  if (VQUEXPlugin* plugin = getPlugin()) {
    plugin->SetParamValue(index, value);
  }
  QUEXRuroVudoriPreset* preset = getPreset();
  if (preset != nullptr && index < preset->GetNbParams()) {
    preset->SetParamValue(index, value);
  }
}

float ZeptorProViewController::GetValueFromPresetParam(long index) const {
  const QUEXRuroVudoriPreset* preset = getPreset();
  if (preset != nullptr && index < preset->GetNbParams()) {
    return preset->GetParamValue(index);
  }
  // A processor without a preset (or with a short one) shows what its plug-in holds.
  const VQUEXPlugin* plugin = getPlugin();
  return plugin != nullptr ? plugin->GetParamValue(index) : 0.0f;
}

void ZeptorProViewController::OnOffButton(QCheckBox* sender) {
  if (sender == nullptr) {
    return;
  }
  // The switch's state is saved with the document like any other parameter's.
  MarkDocumentChanged();
  // Switches are stored as 1 or 0.
  SyncPresetAndPluginFromParam(ParamIndexOf(sender), sender->isChecked() ? 1.0f : 0.0f);
}

// The change marks are set before the sender is tested, so a null sender still counts as a change
// but writes no value.
void ZeptorProViewController::Slider(ZeptorProSlider* sender) {
  MarkModified();
  MarkDocumentChanged();
  if (sender == nullptr) {
    return;
  }
  SyncPresetAndPluginFromParam(ParamIndexOf(sender), sender->floatValue());
}

void ZeptorProViewController::Popup(QComboBox* sender) {
  MarkModified();
  MarkDocumentChanged();
  if (sender == nullptr || sender != PopupNoiseSignature) {
    return;
  }
  // The item's position is itself the parameter value, so the third item is stored as 2.
  SyncPresetAndPluginFromParam(kZeptorNoiseSignature, static_cast<float>(sender->currentIndex()));
}

// Changes only what is shown. The setters used here do not trigger the edit handlers, so nothing
// is written back to the preset or plug-in.
void ZeptorProViewController::SyncViewFromPreset() {
  for (const Control& c : Controls()) {
    const float value = GetValueFromPresetParam(c.index);
    switch (c.kind) {
      case Kind::kOnOff:
        static_cast<QCheckBox*>(c.widget)->setChecked(ZeptorProConvert::On(value));
        break;
      case Kind::kSlider:
        static_cast<ZeptorProSlider*>(c.widget)->setFloatValue(value);
        break;
      case Kind::kPopup:
        static_cast<QComboBox*>(c.widget)->setCurrentIndex(SignatureItem(value));
        break;
    }
  }
}

// Pushes every control through its own handler, as if the user had touched each one. Sliders
// return the exact float they were given, so a preset's value survives the trip; switches and the
// popup come back as whole numbers.
void ZeptorProViewController::SyncPluginFromView() {
  for (const Control& c : Controls()) {
    switch (c.kind) {
      case Kind::kOnOff:
        OnOffButton(static_cast<QCheckBox*>(c.widget));
        break;
      case Kind::kSlider:
        Slider(static_cast<ZeptorProSlider*>(c.widget));
        break;
      case Kind::kPopup:
        Popup(static_cast<QComboBox*>(c.widget));
        break;
    }
  }
}

void ZeptorProViewController::Preset(QComboBox* sender) {
  MarkModified();
  MarkDocumentChanged();
  // A missing sender counts as the custom entry.
  const int item = sender != nullptr ? sender->currentIndex() : 0;
  const VQUEXPluginClass* pluginClass = getPluginClass();
  // Choosing the custom entry leaves all values alone. Item 3, for example, is factory preset 2,
  // so the highest valid item equals the number of presets.
  if (item < 1 || pluginClass == nullptr || item > pluginClass->GetNbFactoryPresets()) {
    return;
  }
  // The new preset must be in place first, because the view is filled from it and the plug-in is
  // then filled from the view.
  setPreset(pluginClass->CreatePresetFromFactoryPreset(item - 1));
  SyncViewFromPreset();
  SyncPluginFromView();
  // Has to be last: each handler run by SyncPluginFromView has set the popup back to item 0.
  PresetButton->setCurrentIndex(item);
}

void ZeptorProViewController::Bypass(QCheckBox* sender) {
  if (sender == nullptr) {
    return;
  }
  // The box says active, so the flag is its inverse.
  const bool bypass = !sender->isChecked();
  MarkDocumentChanged();
  if (VQUEXPlugin* plugin = getPlugin()) {
    plugin->SetByPass(bypass);
  }
  // Only the five section switches are disabled during bypass; the sliders can still be moved and
  // their edits still reach the plug-in.
  for (QCheckBox* button :
       {OnOffButtonNoise, OnOffButtonHum, OnOffButtonRumble, OnOffButtonPop, OnOffButtonEnhancement}) {
    button->setEnabled(!bypass);
  }
}
