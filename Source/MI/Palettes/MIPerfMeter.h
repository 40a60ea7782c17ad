#pragma once
// The performance meter palette: the audio output's processing load on a level meter,
// read twice a second from the engine's atomic (0 while there is no output player). The
// timer runs from the palette's creation to the end of the application, shown or not.
// Also two small views: a button that ignores clicks while it is on, and a white view.

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "Source/MI/Palettes/MIDivirizPalette.h"

class MIVUMeterView;
class QTimer;

class MIPerfMeter final : public MIDivirizPalette {
public:
  static constexpr int kRedrawMilliseconds = 500;

  // `loadLevel` answers the output player's load, nothing when there is no player.
  MIPerfMeter(MIPaletteController& controller, std::function<std::optional<float>()> loadLevel);
  ~MIPerfMeter() override;

  static MIPerfMeter* sharedPerfMeterController();

  std::string visibleDefaultName() const override { return "Perf Meter Visible"; }
  bool registersFactoryDefault() const override { return false; }
  std::string nibName() const override { return "MIPerfMeterDlg"; }
  int menuTag() const override { return 68; }
  QString menuName() const override { return QStringLiteral("Performance Meter"); }

  // One tick of the timer: the load (or 0) goes to the meter.
  void redrawMyself();
  QTimer* redrawTimer() const { return fRedrawTimer; }
  // The meter (the mixer's segmented meter, lying on its side), made with the window.
  MIVUMeterView* dspUsageView();

protected:
  QWidget* buildWindow() override;

private:
  std::function<std::optional<float>()> fLoadLevel;
  QTimer* fRedrawTimer;
  MIVUMeterView* fDSPUsageView = nullptr;
  float fLevel = 0.0f;
};

// A button that passes clicks on only while it is off: once on, only the program turns it
// off again.
class MIResetButton final : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A view that paints itself white.
class MIWhiteView final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent* event) override;
};
