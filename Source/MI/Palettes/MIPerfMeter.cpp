/*
 * Carries one load level from a callback to a meter bar, and holds two small widgets that do not
 * depend on it. A timer started in the constructor calls redrawMyself, which keeps the limited
 * level in fLevel even before the window exists; buildWindow then hands that level to the new
 * meter. The shared pointer follows the palette made last, and a destructor clears it only if it
 * still points to that palette.
 */
#include "Source/MI/Palettes/MIPerfMeter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Source/MI/Palettes/MILevelMeterView.h"

namespace {
MIPerfMeter* gSharedPerfMeter = nullptr;
} // namespace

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
  // The load is a float the output thread writes: anything outside 0 to 1 shows as its bound.
  const float level = load.value_or(0.0f);
  // NaN would pass through std::clamp unchanged, so a load that is not finite becomes 0 here; 1.7
  // shows as 1 and -0.2 as 0.
  fLevel = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
  if (fDSPUsageView != nullptr) fDSPUsageView->setLevelAndDisplay(fLevel);
}

MIVUMeterView* MIPerfMeter::dspUsageView() {
  window();
  return fDSPUsageView;
}

QWidget* MIPerfMeter::buildWindow() {
  auto* window = new QWidget;
  window->setWindowTitle(QStringLiteral("Performance Meter"));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(8, 8, 8, 8);
  fDSPUsageView = new MIVUMeterView(window);
  fDSPUsageView->setObjectName(QStringLiteral("fDSPUsageView"));
  fDSPUsageView->setFixedSize(200, 16);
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

// A press swallowed while checked leaves the button not down, so its release is swallowed too. If
// the program checks the button during a press, isDown() is still true and the release must reach
// QPushButton to end that press.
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
