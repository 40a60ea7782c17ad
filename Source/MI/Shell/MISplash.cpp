/*
 * Paints one picture window and shows it in two roles: as the splash during launching and as the
 * about box. Both go through buildWindow, which creates the view and fills in its version label.
 * The launch splash lives on the heap and ends through orderOut, called either by a timer started
 * at the end of launching or by the first modal window to appear. The about box lives on the stack
 * and blocks in a local event loop until a key or left click ends it.
 */
#include "Source/MI/Shell/MISplash.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

#include "Source/MI/Model/MIPreferencesRules.h"
#include "Source/MI/Shell/MIToolkit.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Does not own the splash. It stays set after orderOut, until the deferred deletion runs the
// destructor, so it can name a splash that is already hidden.
MISplash* gCurrentSplash = nullptr;

// Closes the about box on the first left press or key press anywhere in the application
// and keeps that event from going further.
class MIAboutDismissal final : public QObject {
 public:
  explicit MIAboutDismissal(QEventLoop& loop) : fLoop(loop) {}

  bool dismissed() const { return fDismissed; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Taken as the box's own key, so no menu shortcut fires.
        event->accept();
        return true;
      case QEvent::KeyPress:
        return dismiss();
      case QEvent::MouseButtonPress:
      // The second press of a quick pair arrives as a double click instead of a press, so both
      // types count.
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        return dismiss();
      default:
        return false;
    }
  }

 private:
  // Returns true on repeated calls too, so further presses are swallowed until aboutbox removes
  // the filter.
  bool dismiss() {
    if (!fDismissed) {
      fDismissed = true;
      fLoop.quit();
    }
    return true;
  }

  QEventLoop& fLoop;
  bool fDismissed = false;
};

}  // namespace

// ---- the picture

MISplashView::MISplashView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fSplashView"));
  setFixedSize(kWidth, kHeight);
  fBox = new QWidget(this);
  fBox->setObjectName(QStringLiteral("fBox"));
  auto* layout = new QVBoxLayout(fBox);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(0);
  const auto field = [&](const char* name) {
    auto* label = new QLabel(fBox);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: #e8ecf4;"));
    layout->addWidget(label);
    return label;
  };
  // The order of these calls is the order of the rows, top to bottom.
  fName = field("fName");
  fCompany = field("fCompany");
  fVersion = field("fVersion");
  fText = field("fText");
  // In the picture's coordinates, from its lower left corner: 288, 256, 280 by 62.
  fBox->setGeometry(288, kHeight - 256 - 62, 280, 62);
}

void MISplashView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF all = rect();
  QLinearGradient sky(all.topLeft(), all.bottomRight());
  sky.setColorAt(0.0, QColor(28, 34, 64));
  sky.setColorAt(0.55, QColor(54, 44, 96));
  sky.setColorAt(1.0, QColor(16, 20, 36));
  p.fillRect(all, sky);

  // A strip of film frames along the bottom.
  const qreal stripTop = kHeight - 86;
  p.fillRect(QRectF(0, stripTop, kWidth, 54), QColor(10, 12, 20, 220));
  p.setPen(Qt::NoPen);
  for (int x = 8; x < kWidth; x += 24) {
    p.setBrush(QColor(200, 205, 220, 120));
    p.drawRoundedRect(QRectF(x, stripTop + 5, 12, 7), 2, 2);
    p.drawRoundedRect(QRectF(x, stripTop + 42, 12, 7), 2, 2);
  }
  // Hues step by 18 degrees a frame: the left colour runs from 200 to 308, the right one from 230
  // to 338.
  for (int frame = 0; frame < 7; ++frame) {
    const QRectF cell(14 + frame * 84, stripTop + 15, 76, 24);
    QLinearGradient tint(cell.topLeft(), cell.bottomRight());
    tint.setColorAt(0.0, QColor::fromHsv((200 + frame * 18) % 360, 120, 170));
    tint.setColorAt(1.0, QColor::fromHsv((230 + frame * 18) % 360, 160, 90));
    p.setBrush(tint);
    p.drawRect(cell);
  }

  // A sound wave across the middle.
  QPainterPath wave;
  const qreal mid = 150;
  for (int x = 0; x <= kWidth; x += 2) {
    const qreal t = x / qreal(kWidth);
    // The envelope is zero at both ends and 46 at the centre, so the wave starts at the middle
    // line and stays between 104 and 196.
    const qreal envelope = std::sin(t * M_PI) * 46;
    const qreal y = mid + envelope * std::sin(t * 38.0) * std::cos(t * 7.0);
    if (x == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(120, 200, 255, 200), 2.0));
  p.drawPath(wave);
  p.setPen(QPen(QColor(255, 170, 90, 150), 1.2));
  // The same path again, 6 pixels lower; the shift is undone afterwards because the text and
  // border use the same painter.
  p.translate(0, 6);
  p.drawPath(wave);
  p.translate(0, -6);

  // The name.
  QFont title = font();
  title.setPointSizeF(34);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(240, 242, 250));
  p.drawText(QRectF(32, 26, kWidth - 64, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Strovane-AV"));
  QFont subtitle = font();
  subtitle.setPointSizeF(11);
  p.setFont(subtitle);
  p.setPen(QColor(190, 196, 220));
  p.drawText(QRectF(34, 80, kWidth - 64, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Audio and video editing"));

  p.setPen(QPen(QColor(255, 255, 255, 60), 1));
  p.setBrush(Qt::NoBrush);
  // A one-pixel pen straddles its path, so the half-pixel inset keeps the border inside the
  // widget.
  p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- the splash and the about box

MISplash::~MISplash() {
  qApp->removeEventFilter(this);
  // An about box never registers itself here, so destroying one must leave a running splash's
  // pointer alone.
  if (gCurrentSplash == this) gCurrentSplash = nullptr;
  // The view is created without a parent, so nothing else deletes it.
  delete fWindow.data();
}

MISplash* MISplash::current() { return gCurrentSplash; }

void MISplash::buildWindow(const QString& title, bool drawNow) {
  auto* view = new MISplashView;
  view->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  view->setWindowTitle(title);
  view->name()->clear();
  view->company()->clear();
  view->text()->clear();
  view->version()->setText(QString::fromLatin1(kMIVersionString));
  fWindow = view;
  if (MIMenubarScreen() != nullptr)
    MICenterOnMenubarScreen(view);
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    view->move(screen->geometry().center() - view->rect().center());
  view->show();
  view->raise();
  if (!drawNow) return;
  // Before the event loop runs: drawn now.
  view->repaint();
  // Lets the window system's events through while keys and clicks stay queued for later.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

MISplash* MISplash::splash() {
  auto* splash = new MISplash;
  splash->buildWindow(QStringLiteral("Splash"), true);
  gCurrentSplash = splash;
  qApp->installEventFilter(splash);
  return splash;
}

// Only watches: it returns false throughout, so the modal window still gets its Show event. The
// splash stays on top of other windows and would otherwise cover a dialog raised during launching.
bool MISplash::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || fGone) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (widget != nullptr && widget != fWindow && widget->isWindow() && widget->isModal()) orderOut();
  return false;
}

void MISplash::applicationWillFinishLaunching() {
  // A negative value means no close is scheduled yet, so a second call neither restarts the time
  // nor adds a timer.
  if (fPendingCloseMs >= 0 || fGone) return;
  // Two seconds from the end of launching, however long launching took.
  fPendingCloseMs = kMISplashMinimumMs;
  // Above the windows launching put up meanwhile.
  if (fWindow) fWindow->raise();
  // With this as context, the timer's call is dropped if the splash is destroyed first.
  QTimer::singleShot(int(fPendingCloseMs), this, [this] { orderOut(); });
}

void MISplash::orderOut() {
  if (fGone) return;
  fGone = true;
  qApp->removeEventFilter(this);
  if (fWindow) fWindow->hide();
  // Deferred because orderOut can run inside this object's own eventFilter.
  deleteLater();
}

void MISplash::aboutbox() {
  MISplash about;
  QEventLoop loop;
  MIAboutDismissal dismissal(loop);
  // Listening before the box shows: showing a window may already deliver events.
  qApp->installEventFilter(&dismissal);
  // Shown from a running event loop, which draws it.
  about.buildWindow(QStringLiteral("About"), false);
  LogUserCommand("About box shown");
  // A quit that comes before exec has no effect on it, so a box dismissed while being shown would
  // otherwise wait for another press.
  if (!dismissal.dismissed()) loop.exec();
  qApp->removeEventFilter(&dismissal);
  // Hidden directly, not through orderOut, whose deleteLater must not be used on a stack object.
  about.fWindow->hide();
}
