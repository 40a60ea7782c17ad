/*
 * Covers a screen with a black frameless window and lets the user pick that screen when there are
 * several. Mouse motions and the repeating timer both feed the current time to fHider, and
 * applyCursor then copies its state to the real cursor. The same motions compare the mouse with
 * fStripHeight to move the window above or below the others, with fAtTopLevel recording which. For
 * the choice, the map widget hands geometry and input to fMap, which holds the selection, and the
 * controller turns the selected index back into a QScreen when OK is clicked.
 */
#include "Source/MI/Palettes/MIFullScreenVideoWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>


namespace {

NSRect ToNSRect(const QRect& r) {
  return {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
          static_cast<float>(r.height())};
}

QRectF ToQRect(const NSRect& r) { return {r.x, r.y, r.width, r.height}; }

// The height of the strip the menu bar takes at the top of its screen.
int MenuBarHeight(const QScreen& screen) {
  // Both tops are in global coordinates, so the difference also holds for a screen that does not
  // start at 0: tops of 1105 and 1080 give 25. Where nothing is reserved at the top the difference
  // is 0 and 22 is used.
  const int height = screen.availableGeometry().top() - screen.geometry().top();
  return height > 0 ? height : 22;
}

} // namespace

// ---- MIFullScreenVideoWindow

MIFullScreenVideoWindow::MIFullScreenVideoWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("MIFullScreenVideoWindow"));
  // Qt does not erase the background under this attribute, so paintEvent has to fill the whole
  // widget.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setFocusPolicy(Qt::StrongFocus);
  resize(640, 480);
  // Started here because now() falls back on it, and an unstarted QElapsedTimer has no defined
  // elapsed time.
  fElapsed.start();
  // The delay is in seconds and QTimer takes milliseconds, so 5 becomes 5000.
  fTimer.setInterval(static_cast<int>(kMICursorHideDelay * 1000));
  QObject::connect(&fTimer, &QTimer::timeout, this, [this] { hideCursor(); });
}

MIFullScreenVideoWindow::~MIFullScreenVideoWindow() = default;

double MIFullScreenVideoWindow::now() const {
  return fClock ? fClock() : static_cast<double>(fElapsed.elapsed()) / 1000.0;
}

void MIFullScreenVideoWindow::makeKeyAndOrderFront(QScreen* screen) {
  if (screen != nullptr) {
    // windowHandle() is null until the native window exists, and setScreen needs it. The geometry
    // then puts the window on the chosen screen before showFullScreen fills the screen it is on.
    if (windowHandle() == nullptr) create();
    windowHandle()->setScreen(screen);
    setGeometry(screen->geometry());
  }
  // Undoes a lowered state left over from an earlier showing, when the mouse was last in the
  // strip.
  setAtTopLevel(true);
  showFullScreen();
  raise();
  activateWindow();
  setFocus();
  setMouseTracking(true);
  fHider.start(now());
  fTimer.start();
  applyCursor();
}

void MIFullScreenVideoWindow::orderOut() {
  setMouseTracking(false);
  fTimer.stop();
  // The hider stops before applyCursor reads it, so the cursor is set from the stopped state.
  fHider.stop();
  applyCursor();
  hide();
}

void MIFullScreenVideoWindow::hideCursor() {
  // The repeating timer fires every 5 s after the last motion: the cursor hides then.
  fHider.advanceTo(now());
  applyCursor();
}

void MIFullScreenVideoWindow::mouseMovedTo(QPoint p) {
  fHider.mouseMoved(now());
  // Starting a running QTimer restarts its interval: a motion 3 s into the wait moves the next
  // firing to a full interval after that motion. The test keeps a motion that arrives with the
  // hider stopped from re-arming the timer.
  if (fHider.running()) fTimer.start();
  applyCursor();
  if (fStripHeight <= 0) return;
  // Entering the strip lets the menu bar's windows come over the picture; leaving it
  // covers them again.
  const bool inStrip = p.y() < fStripHeight;
  // The level changes only on a crossing, not on each motion. With a strip of 22, y = 21 is inside
  // and y = 22 is outside.
  if (inStrip && fAtTopLevel)
    setAtTopLevel(false);
  else if (!inStrip && !fAtTopLevel) {
    setAtTopLevel(true);
    update();
  }
}

void MIFullScreenVideoWindow::applyCursor() {
  if (fHider.cursorHidden())
    setCursor(Qt::BlankCursor);
  else
    unsetCursor();
}

// Changes the flag on the native window, because QWidget::setWindowFlags would hide a visible
// widget. Without a native window only fAtTopLevel is recorded.
void MIFullScreenVideoWindow::setAtTopLevel(bool top) {
  fAtTopLevel = top;
  if (QWindow* handle = windowHandle()) {
    handle->setFlag(Qt::WindowStaysOnTopHint, top);
    if (top && isVisible()) raise();
    if (!top && isVisible()) lower();
  }
}

void MIFullScreenVideoWindow::showMenuBarUnderMouse(bool show) {
  if (show) {
    const QScreen* s = screen();
    // Read from the screen the window is on now, so the window must be on its target screen before
    // this call. The level itself waits for the next mouse motion.
    fStripHeight = s != nullptr ? MenuBarHeight(*s) : 22;
    return;
  }
  if (fStripHeight <= 0) return;
  fStripHeight = 0;
  // With the height at 0 mouseMovedTo returns early and could no longer bring a lowered window
  // back, so it is done here.
  setAtTopLevel(true);
}

void MIFullScreenVideoWindow::mouseMoveEvent(QMouseEvent* event) {
  mouseMovedTo(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void MIFullScreenVideoWindow::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (fKeyHandler) fKeyHandler();
}

void MIFullScreenVideoWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
}

// ---- MIScreensView

namespace {

// Falls back to 0 when the primary screen is not in the list, and also for an empty list, where 0
// is not a valid index.
size_t PrimaryIndex(const QList<QScreen*>& screens) {
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (qsizetype i = 0; i < screens.size(); ++i)
    if (screens[i] == primary) return static_cast<size_t>(i);
  return 0;
}

std::vector<NSRect> FramesOf(const QList<QScreen*>& screens) {
  std::vector<NSRect> frames;
  for (const QScreen* screen : screens) frames.push_back(ToNSRect(screen->geometry()));
  return frames;
}

} // namespace

MIScreensView::MIScreensView(QWidget* parent)
    : QWidget(parent), fMap(FramesOf(QGuiApplication::screens()), PrimaryIndex(QGuiApplication::screens())) {
  // Filled in the same order as the frames given to fMap, so one index serves both.
  // getSelectedScreen relies on this.
  for (QScreen* screen : QGuiApplication::screens()) fScreens.emplace_back(screen);
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("fScreensView"));
}

MIScreensView::MIScreensView(std::vector<NSRect> frames, size_t mainScreen, QWidget* parent)
    : QWidget(parent), fMap(std::move(frames), mainScreen) {
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("fScreensView"));
}

QScreen* MIScreensView::getSelectedScreen() const {
  const size_t i = fMap.selected();
  // The bound covers a map built from given frames, where fScreens stays empty; the QPointer reads
  // null once its screen is deleted.
  return i < fScreens.size() ? fScreens[i].data() : nullptr;
}

void MIScreensView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fMap.layOut(ToNSRect(rect()));
}

void MIScreensView::paintEvent(QPaintEvent*) {
  // Painting and clicking both lay out for the current rect first, so a click is tested against
  // the frames as drawn.
  fMap.layOut(ToNSRect(rect()));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (size_t i = 0; i < fMap.count(); ++i) {
    const QRectF r = ToQRect(fMap.mappedFrame(i));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::gray);
    painter.drawRect(ToQRect(fMap.fillRect(i)));
    painter.setBrush(Qt::NoBrush);
    if (i == fMap.selected()) {
      painter.setPen(QPen(Qt::blue, 4, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
      // A 4-wide pen reaches 2 to each side of its line. For a left edge at 10 the line runs at 12
      // and covers 10 to 14, inside the frame.
      painter.drawRect(r.adjusted(2, 2, -2, -2));
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

bool MIScreensView::event(QEvent* event) {
  // QWidget::event uses Tab to move the focus before keyPressEvent would see it, so the key is
  // passed on by hand here.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QWidget::event(event);
}

void MIScreensView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->text().startsWith(QLatin1Char('\t'))) {
    fMap.selectNext();
    update();
    event->accept();
    return;
  }
  // The base class ignores the key, which lets Return travel up to the dialog and press its
  // default button.
  QWidget::keyPressEvent(event);
}

void MIScreensView::mouseReleaseEvent(QMouseEvent* event) {
  fMap.layOut(ToNSRect(rect()));
  const QPointF p = event->position();
  if (fMap.clickAt({static_cast<float>(p.x()), static_cast<float>(p.y())})) update();
}

// ---- MIPickScreenController

MIPickScreenController& MIPickScreenController::sharedPickScreenController() {
  static MIPickScreenController shared;
  return shared;
}

MIPickScreenController::~MIPickScreenController() = default;

// Builds the dialog once. The QPointer turns null if the dialog is deleted, and the next call then
// builds another.
QDialog* MIPickScreenController::window() {
  if (fWindow != nullptr) return fWindow;
  // Top-level: the application deletes it when it ends.
  auto* dialog = new QDialog(nullptr, Qt::Dialog);
  dialog->setObjectName(QStringLiteral("MIPickScreen"));
  dialog->setWindowTitle(QStringLiteral("Full Screen"));
  auto* layout = new QVBoxLayout(dialog);
  auto* view = new MIScreensView(dialog);
  view->setMinimumSize(320, 200);
  layout->addWidget(view, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("cancel"));
  // A focused auto-default button takes over Return in a dialog; without this, Return on Cancel's
  // neighbour controls could not be told apart from OK by focus alone.
  cancel->setAutoDefault(false);
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, [this] { okClicked(); });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [this] { cancelClicked(); });
  // Escape or the close box is Cancel.
  QObject::connect(dialog, &QDialog::rejected, dialog, [this] { fScreen = nullptr; });
  fWindow = dialog;
  fScreensView = view;
  return dialog;
}

MIScreensView* MIPickScreenController::screensView() {
  window();
  return fScreensView;
}

void MIPickScreenController::okClicked() {
  // The choice is stored before done() ends the modal loop, since pickScreen returns fScreen right
  // after exec.
  fScreen = fScreensView != nullptr ? fScreensView->getSelectedScreen() : nullptr;
  if (fWindow != nullptr) fWindow->done(QDialog::Accepted);
}

void MIPickScreenController::cancelClicked() {
  fScreen = nullptr;
  if (fWindow != nullptr) fWindow->done(QDialog::Rejected);
}

QScreen* MIPickScreenController::pickScreen() {
  if (QGuiApplication::screens().size() <= 1) return QGuiApplication::primaryScreen();
  QDialog* dialog = window();
  // Clears the previous choice, as the dialog and this controller outlive a single call.
  fScreen = nullptr;
  // The map takes the keys once the dialog shows (Tab selects, Return is OK).
  QPointer<MIScreensView> view = fScreensView;
  // The zero timer fires once exec runs its event loop, after the dialog is shown. The captured
  // QPointer covers a view deleted before then.
  QTimer::singleShot(0, dialog, [view] {
    if (view != nullptr) view->setFocus(Qt::OtherFocusReason);
  });
  dialog->exec();
  dialog->hide();
  return fScreen;
}
