#include "Source/MI/Palettes/MIPerfMeter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
MIPerfMeter* gSharedPerfMeter = nullptr;
} // namespace

MIPerfLevelView::MIPerfLevelView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fDSPUsageView"));
  setFixedSize(200, 16);
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void MIPerfLevelView::setLevelAndDisplay(float level) {
  if (!std::isfinite(level)) level = 0.0f;
  level = std::clamp(level, 0.0f, 1.0f);
  if (level == fLevel) return;
  fLevel = level;
  update();
}

void MIPerfLevelView::paintEvent(QPaintEvent*) {
  ++fPaints;
  QPainter painter(this);
  painter.fillRect(rect(), QColor(40, 40, 40));
  const int lit = static_cast<int>(std::lround(fLevel * width()));
  const QColor colour = fLevel < 0.7f ? QColor(60, 200, 60) : (fLevel < 0.9f ? QColor(230, 200, 40) : QColor(220, 50, 40));
  painter.fillRect(QRect(0, 0, lit, height()), colour);
}

MIPerfMeter::MIPerfMeter(MIPaletteController& controller, std::function<std::optional<float>()> loadLevel)
    : MIDivirizPalette(controller), fLoadLevel(std::move(loadLevel)), fRedrawTimer(new QTimer(this)) {
  gSharedPerfMeter = this;
  fRedrawTimer->setInterval(kRedrawMilliseconds);
  connect(fRedrawTimer, &QTimer::timeout, this, [this] { redrawMyself(); });
  fRedrawTimer->start();
}

MIPerfMeter::~MIPerfMeter() {
  if (gSharedPerfMeter == this) gSharedPerfMeter = nullptr;
}

MIPerfMeter* MIPerfMeter::sharedPerfMeterController() { return gSharedPerfMeter; }

void MIPerfMeter::redrawMyself() {
  const std::optional<float> load = fLoadLevel ? fLoadLevel() : std::nullopt;
  fLevel = load.value_or(0.0f);
  if (fDSPUsageView != nullptr) fDSPUsageView->setLevelAndDisplay(fLevel);
}

MIPerfLevelView* MIPerfMeter::dspUsageView() {
  window();
  return fDSPUsageView;
}

QWidget* MIPerfMeter::buildWindow() {
  auto* window = new QWidget;
  window->setWindowTitle(QStringLiteral("Performance Meter"));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(8, 8, 8, 8);
  fDSPUsageView = new MIPerfLevelView(window);
  fDSPUsageView->setLevelAndDisplay(fLevel);
  layout->addWidget(fDSPUsageView);
  window->setFixedSize(window->sizeHint());
  return window;
}

void MIResetButton::mousePressEvent(QMouseEvent* event) {
  if (isChecked()) {
    event->accept();
    return;
  }
  QPushButton::mousePressEvent(event);
}

void MIResetButton::mouseReleaseEvent(QMouseEvent* event) {
  if (isChecked() && !isDown()) {
    event->accept();
    return;
  }
  QPushButton::mouseReleaseEvent(event);
}

void MIWhiteView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::white);
}
