#pragma once

#include <QObject>
#include <array>

class QCheckBox;
class QComboBox;
class QTabWidget;
class QUEXObjectAccess;
class QUEXRuroVudoriPreset;
class TQUEXHost;
class TVostWSObj;
class VQUEXPlugin;
class VQUEXPluginClass;
class ZeptorProSlider;
class ZeptorProView;

// Drives the noise-reduction editor: every control stands for one parameter, and a change
// goes at once to the processor's real-time plug-in and to the preset the processor keeps
// (and saves with the document). The controls hold no state of their own: they show the
// preset. One controller serves both layouts; the layout sets its outlets.
//
// Interface thread only.
class ZeptorProViewController : public QObject {
 public:
  // The editor of an interface object from the named layout ("MIZeptorVanilla" or
  // "MIZeptorPro"), or null for another name. The view owns its controller.
  static ZeptorProView* CreateView(const char* layoutName, void* miObject);

  explicit ZeptorProViewController(void* miObject);
  ~ZeptorProViewController() override;

  ZeptorProView* getTheView() const { return theView; }
  // The processor's real-time plug-in, its class, and the preset the processor keeps;
  // null until the host has bound the view (postInit) or when the object has none.
  VQUEXPlugin* getPlugin() const;
  const VQUEXPluginClass* getPluginClass() const;
  QUEXRuroVudoriPreset* getPreset() const;
  // The processor takes the preset and deletes its previous one.
  void setPreset(QUEXRuroVudoriPreset* preset);

  // Shows the bypass switch on, fills the preset menu, selects the saved preset's entry
  // and sets every control from the preset.
  void postInit(TQUEXHost* host);
  void initPresets();
  void selectSavedPreset();
  QWidget* firstFocusControl() const;

  // Control actions; a null sender does nothing beyond marking a change.
  void OnOffButton(QCheckBox* sender);
  void Slider(ZeptorProSlider* sender);
  void Popup(QComboBox* sender);
  void Bypass(QCheckBox* sender);
  void Preset(QComboBox* sender);

  void SyncPresetAndPluginFromParam(long index, float value);
  float GetValueFromPresetParam(long index) const;
  void SyncViewFromPreset();
  // A preset stored with fewer parameters than the class has (an older version's, or a
  // damaged one) gets the missing ones, at the values the plug-in holds, so that every
  // control's edit is kept with the document.
  void completePreset();
  void SyncPluginFromView();

  // The parameter a control stands for, 0 for a control of no parameter.
  long ParamIndexOf(const QObject* control) const;

  // Outlets, set by the layout.
  ZeptorProView* theView = nullptr;
  QTabWidget* fTabView = nullptr;
  QWidget* fMainPaneSubViewPop = nullptr;
  QWidget* fMainPaneSubViewRumble = nullptr;
  QWidget* fMainPaneSubViewHum = nullptr;
  QWidget* fMainPaneSubViewNoise = nullptr;
  QWidget* fMainPaneSubViewEnhancements = nullptr;
  QCheckBox* OnOffButtonPop = nullptr;
  ZeptorProSlider* SliderPopSensitivity = nullptr;
  QCheckBox* OnOffButtonRumble = nullptr;
  ZeptorProSlider* SliderRumbleFrequency = nullptr;
  ZeptorProSlider* SliderRumblePeak = nullptr;
  QCheckBox* OnOffButtonHum = nullptr;
  ZeptorProSlider* SliderHumFrequency = nullptr;
  ZeptorProSlider* SliderHumFrequencyFine = nullptr;
  ZeptorProSlider* SliderHumSensitivity = nullptr;
  QCheckBox* OnOffButtonNoise = nullptr;
  QComboBox* PopupNoiseSignature = nullptr;
  ZeptorProSlider* SliderNoiseThreshold = nullptr;
  ZeptorProSlider* SliderNoiseThresholdAdjustLow = nullptr;
  ZeptorProSlider* SliderNoiseThresholdAdjustMid = nullptr;
  ZeptorProSlider* SliderNoiseThresholdAdjustHigh = nullptr;
  ZeptorProSlider* SliderNoiseGain = nullptr;
  ZeptorProSlider* SliderNoiseAttack = nullptr;
  ZeptorProSlider* SliderNoiseDecay = nullptr;
  QCheckBox* OnOffButtonEnhancement = nullptr;
  ZeptorProSlider* SliderEnhancementBass = nullptr;
  ZeptorProSlider* SliderEnhancementTreble = nullptr;
  ZeptorProSlider* SliderEnhancementStereo = nullptr;
  QCheckBox* BypassButton = nullptr;
  QComboBox* PresetButton = nullptr;

  void* fMIObject;

 private:
  enum class Kind { kOnOff, kSlider, kPopup };
  struct Control {
    Kind kind;
    QObject* widget;
    long index;
  };
  static constexpr size_t kNbControls = 22;

  // Every parameter control in field order: pop, rumble, hum, noise, enhancement.
  std::array<Control, kNbControls> Controls() const;
  QUEXObjectAccess* Access() const;
  TVostWSObj* WSObject() const;
  void MarkModified();
  void MarkDocumentChanged();

  TQUEXHost* fHost = nullptr;
};
