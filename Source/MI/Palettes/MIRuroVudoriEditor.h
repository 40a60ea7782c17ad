#pragma once
// The generic editor of an effect that has no editor of its own, built in code: one row
// per parameter (link button, range ends, slider, name, value), a preset pop-up, a bypass
// button and the pad. Every change goes at once into the preset the processor keeps and,
// through the plug-in host, into the running effect; edits mark the processor modified
// and the document changed and never reach the undo stack.
//
// GUI thread only. Parameter values and the bypass reach the running effect through
// atomics (the effect's SetParamValue, the plug-in's SetByPass), read at its next block.

#include <QImage>

#include <array>
#include <string>
#include <vector>

#include "Source/QUEX/QUEXParamInfo.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/Views/QUEXPluginView.h"

class MIContinuousSlider;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QUEXObjectAccess;
class QUEXRuroVudoriSubview;
class TVostWSObj;
class VQUEXPlugin;
class VQUEXPluginClass;

class QUEXRuroVudori : public QUEXPluginView {
 public:
  static constexpr int kMaxRows = 32;
  static constexpr const char* kUserPresetTitle = "User Preset";

  // The editor of an interface object's effect; null when the object has no effect or
  // its class has more parameters than an editor shows.
  static QUEXRuroVudori* Create(void* object, QUEXObjectAccess* access);

  // Brings the controls and the pad into line with the preset, pushes every value into
  // the effect and selects the preset's item.
  void postInit(TQUEXHost* host) override;
  QWidget* firstFocusControl() const override;

  long nbParams() const { return fNbParams; }
  bool isLinear(long i) const;
  float getValueFromFraction(float f, long i) const;
  float getFractionFromValue(float v, long i) const;
  QUEXRuroVudoriPreset* getPreset() const;
  void setPreset(QUEXRuroVudoriPreset* preset);
  VQUEXPlugin* plugin() const;
  bool isUserPreset() const { return fUserPreset; }

  // ---- synchronisation ----
  void syncSliderFromPreset(long i);
  void syncValueBoxFromPreset(long i);
  void syncMinValueBoxFromPreset(long i);
  void syncMaxValueBoxFromPreset(long i);
  void syncSourceBoxFromPreset(long i);
  void syncRuroVudoriFromPreset();
  void syncInterfaceFromPreset();
  void syncPluginParamFromPreset(long i);
  void syncPluginFromPreset();
  void AdjustUserPreset();

  // ---- actions (the controls' targets) ----
  void fSliderAction(QObject* sender);
  void fParamValueTextBoxAction(QObject* sender);
  void fMinValueTextBoxAction(QObject* sender);
  void fMaxValueTextBoxAction(QObject* sender);
  void fRVCursorButtonAction(QObject* sender);
  void fPresetButtonAction();
  void fByPassButtonAction();
  void fRuroVudoriAction();

  // The name of the image a row's link button shows.
  std::string linkImageName(long i) const;

  // ---- controls (outlets) ----
  std::array<QToolButton*, kMaxRows> fRVCursorButton{};
  std::array<QLineEdit*, kMaxRows> fMinValueTextBox{};
  std::array<MIContinuousSlider*, kMaxRows> fSlider{};
  std::array<QLabel*, kMaxRows> fParamText{};
  std::array<QLineEdit*, kMaxRows> fMaxValueTextBox{};
  std::array<QLineEdit*, kMaxRows> fParamValueTextBox{};
  QUEXRuroVudoriSubview* fRuroVudori = nullptr;
  QPushButton* fByPassButton = nullptr;
  QComboBox* fPresetButton = nullptr;

 private:
  QUEXRuroVudori(void* object, QUEXObjectAccess* access, const VQUEXPluginClass* pluginClass, long n);
  // A widget placed by its lower-left corner in y-up coordinates.
  void place(QWidget* widget, int x, int y, int w, int h);
  QLineEdit* numberField(long row, int x, int y);
  long rowOf(QObject* sender, const std::array<QLineEdit*, kMaxRows>& controls) const;
  void openEdit();
  void completePreset();
  void pushValue(long i, float value);

  QUEXObjectAccess* fAccess;
  TVostWSObj* fWSObject = nullptr;
  const VQUEXPluginClass* fPluginClass;
  std::array<QUEXParamInfo, kMaxRows> fParamInfo{};
  std::array<unsigned, kMaxRows> fRVLink{};
  std::array<QImage, 4> fRVLinkImages;
  long fNbParams = 0;
  int fDummyPreset = 0;
  int fUserPresetIndex = 0;
  bool fUserPreset = true;
  void* fMIObject = nullptr;
  // Stands in when the processor keeps no preset of its own.
  mutable QUEXRuroVudoriPreset fLocalPreset;
};

// Draws the link button pictures by their names ("RVNoneSmall" and the three others).
QImage MIRuroVudoriLinkImage(int source);
