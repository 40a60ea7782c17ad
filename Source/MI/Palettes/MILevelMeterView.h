#pragma once
// The segmented level meter of the mixer strips: a level from 0 to 1 lights up to 15
// segments (10 green, 2 amber, 3 red) from the bottom, or from the left when the meter is
// wider than tall. The segments are drawn once into two cached images of the meter's size,
// all lit and all dark, and each level is shown by copying the lit part of one and the
// rest of the other. A disabled meter is a grey block.

#include <QImage>
#include <QWidget>

class MIVUMeterView : public QWidget {
 public:
  explicit MIVUMeterView(QWidget* parent = nullptr);

  float level() const { return fValue; }
  bool isVertical() const { return fIsVertical; }
  // Marks the meter for repaint when the level changed.
  void setLevel(float v);
  // The meter clock's call: a changed level is repainted with the window's next paint
  // when the meter is visible, else kept for when it shows. True when the level changed.
  bool setLevelAndDisplay(float v);
  void setEnabled(bool enabled);
  bool isEnabled() const { return fIsEnabled; }

  // The colour of a disabled meter, and the segment colours from the bottom.
  static QColor disabledColor();
  static QColor segmentColor(int segment);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeCacheImages();

  QImage fColorImage;
  QImage fBlackImage;
  bool fIsVertical = true;
  float fValue = 0.0f;
  bool fIsEnabled = true;
};
