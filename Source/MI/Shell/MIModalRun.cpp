#include "Source/MI/Shell/MIModalRun.h"

#include "Source/MI/Shell/MIAlertBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

// Closing the window from the window manager counts as Cancel, and only while Cancel is
// enabled; the window itself stays until the job's reporter orders it out.
class MIModalRun::Window : public QWidget {
public:
  explicit Window(MIModalRun& run) : fRun(run) {}

  QProgressBar* fBar = nullptr;
  QLabel* fTitle = nullptr;
  QPushButton* fCancel = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (fCancel != nullptr && fCancel->isEnabled())
      fRun.stopModalWithCode(kRunCancelled);
  }

private:
  MIModalRun& fRun;
};

namespace {

// What a pass of a session that is no longer running answers.
constexpr long kRunAborted = -1001;

}  // namespace

MIModalRun::MIModalRun() = default;

MIModalRun::~MIModalRun() = default;

void MIModalRun::build() {
  fWindow = std::make_unique<Window>(*this);
  Window& w = *fWindow;
  w.setObjectName(QStringLiteral("MINewProgressBarDlg"));
  w.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  w.setWindowModality(Qt::ApplicationModal);
  w.fTitle = new QLabel(&w);
  w.fBar = new QProgressBar(&w);
  w.fBar->setRange(0, 100);
  w.fBar->setValue(0);
  w.fBar->setMinimumWidth(320);
  w.fCancel = new QPushButton(QStringLiteral("Cancel"), &w);
  w.fCancel->setAutoDefault(false);
  QObject::connect(w.fCancel, &QPushButton::clicked, &w, [this] { stopModalWithCode(kRunCancelled); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(w.fCancel);
  auto* layout = new QVBoxLayout(&w);
  layout->addWidget(w.fTitle);
  layout->addWidget(w.fBar);
  layout->addLayout(buttons);
  w.adjustSize();
}

QWidget* MIModalRun::window() {
  if (!fWindow)
    build();
  return fWindow.get();
}

QProgressBar* MIModalRun::progressBar() { return static_cast<Window*>(window())->fBar; }
QLabel* MIModalRun::titleLabel() { return static_cast<Window*>(window())->fTitle; }
QPushButton* MIModalRun::cancelButton() { return static_cast<Window*>(window())->fCancel; }

void* MIModalRun::KeyWindow() {
  QWidget* active = QApplication::activeWindow();
  if (active == nullptr)
    return nullptr;
  // Entries of windows that died are of no use to anyone.
  std::erase_if(fKeyWindows, [](const auto& entry) { return entry.second.isNull(); });
  fKeyWindows[active] = active;
  return active;
}

void* MIModalRun::ProgressWindow() { return window(); }

void MIModalRun::SetProgress(float whole) { progressBar()->setValue(std::clamp(PercentFor(whole), 0, 100)); }

void MIModalRun::SetTitle(const std::string& title) {
  const QString text = QString::fromStdString(title);
  window()->setWindowTitle(text);
  titleLabel()->setText(text);
}

void MIModalRun::SetCancelButtonEnabled(bool enabled) { cancelButton()->setEnabled(enabled); }

void* MIModalRun::BeginModalSession(void* handle) {
  QWidget* w = liveWindow(handle);
  fSessions.push_back(std::make_unique<Session>());
  if (w != nullptr && !w->isVisible()) {
    QWidget* anchor = fAnchor ? fAnchor() : nullptr;
    if (anchor == nullptr || !anchor->isVisible()) anchor = QApplication::activeWindow();
    if (anchor != nullptr && anchor != w && anchor->isVisible()) {
      w->adjustSize();
      w->move(anchor->frameGeometry().center() - w->rect().center());
    }
    w->show();
    w->raise();
    w->activateWindow();
  }
  return fSessions.back().get();
}

long MIModalRun::RunModalSession(void* handle) {
  const auto it = std::find_if(fSessions.begin(), fSessions.end(),
                               [handle](const auto& s) { return s.get() == handle; });
  // A session that was ended (or never begun) is over: any other code than continue.
  if (it == fSessions.end())
    return kRunAborted;
  QCoreApplication::processEvents();
  // Looked up again: an event handled in the pass may have ended sessions.
  for (const auto& s : fSessions) {
    if (s.get() == handle)
      return s->stopped ? s->code : kRunContinues;
  }
  return kRunAborted;
}

void MIModalRun::EndModalSession(void* handle) {
  std::erase_if(fSessions, [handle](const auto& s) { return s.get() == handle; });
}

void MIModalRun::OrderOut(void* handle) {
  QWidget* w = liveWindow(handle);
  if (w == nullptr)
    return;
  const bool wasActive = w->isActiveWindow();
  w->hide();
  // The keyboard goes back to the window the work was done for when the window that took it
  // first (an alert before the work, say) is gone, rather than to no window at all.
  if (!wasActive && MIKeyboardTakenElsewhere(w))
    return;
  QWidget* anchor = fAnchor ? fAnchor() : nullptr;
  if (anchor != nullptr && anchor != w && anchor->isVisible() && QApplication::activeModalWidget() == nullptr) {
    anchor->raise();
    anchor->activateWindow();
  }
}

void MIModalRun::MakeKeyWindow(void* handle) {
  QWidget* w = liveWindow(handle);
  if (w == nullptr || !w->isVisible())
    return;
  w->raise();
  w->activateWindow();
}

void MIModalRun::stopModalWithCode(long code) {
  if (fSessions.empty())
    return;
  Session& innermost = *fSessions.back();
  innermost.stopped = true;
  innermost.code = code;
}

// Handles are answered only while what they name lives: the progress window, or a window
// KeyWindow handed out that has not been destroyed since.
QWidget* MIModalRun::liveWindow(void* handle) {
  if (handle == nullptr)
    return nullptr;
  if (fWindow && handle == fWindow.get())
    return fWindow.get();
  const auto it = fKeyWindows.find(handle);
  if (it == fKeyWindows.end())
    return nullptr;
  return it->second.data();
}
