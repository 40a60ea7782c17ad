#pragma once

#include <QSlider>
#include <QString>
#include <functional>

#include "Source/QUEX/QUEXParamInfo.h"

class QLabel;

// A horizontal slider over one parameter's range that holds the parameter's value as a
// float: a value set from a preset is kept exactly (the handle shows it as near as its
// steps allow), and moving the handle gives the value of its new position. Hertz ranges
// above zero run on a logarithmic scale. The value and its unit show in a label beside the
// slider and in the tooltip.
class ZeptorProSlider : public QSlider {
 public:
  static constexpr int kSteps = 1000;

  ZeptorProSlider(const QUEXParamInfo& info, QWidget* parent = nullptr);

  float floatValue() const { return fValue; }
  // Shows the value without reporting an edit.
  void setFloatValue(float value);
  // Called after every change made by the user (mouse, keyboard or wheel).
  void setEditedHandler(std::function<void()> edited) { fEdited = std::move(edited); }
  // The label that shows the value; the slider keeps its text up to date.
  void setValueLabel(QLabel* label);

  // The parameter's value as text with its unit ("-48.0 dB", "60 %", "52.5 Hz").
  static QString FormatValue(const QUEXParamInfo& info, float value);

 private:
  int PositionOf(float value) const;
  float ValueAt(int position) const;
  void ShowValue();

  QUEXParamInfo fInfo;
  bool fLogarithmic;
  float fValue;
  bool fSetting = false;
  QLabel* fValueLabel = nullptr;
  std::function<void()> fEdited;
};
