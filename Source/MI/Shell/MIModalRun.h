#pragma once
// The shared progress window and the modal sessions run on it, as the progress reporter
// (MIProgressBarDlgManager) drives them: a window with a progress bar (0 to 100), the
// job's title and a Cancel button. Beginning a session shows the window application-modal;
// one pass of a session handles the pending events once (timers, repaints, bridge packets
// and the clicks the window itself receives; input to other windows stays blocked) and
// answers kRunContinues, kRunCancelled after Cancel, or the code another part stopped the
// session with; ending the last session leaves the window to OrderOut. Sessions nest on
// the one window: a stop reaches the innermost. GUI thread only.

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Zz/MIProgressBarDlgManager.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class MIModalRun : public MIProgressBarDlgPresenter {
public:
  MIModalRun();
  ~MIModalRun() override;
  MIModalRun(const MIModalRun&) = delete;
  MIModalRun& operator=(const MIModalRun&) = delete;

  void* KeyWindow() override;
  void* ProgressWindow() override;
  void SetProgress(float whole) override;
  void SetTitle(const std::string& title) override;
  void SetCancelButtonEnabled(bool enabled) override;
  void* BeginModalSession(void* window) override;
  long RunModalSession(void* session) override;
  void EndModalSession(void* session) override;
  void OrderOut(void* window) override;
  void MakeKeyWindow(void* window) override;

  // Stops the innermost session: its next pass answers the code. Nothing when no session
  // runs. Cancel stops with kRunCancelled.
  void stopModalWithCode(long code);
  // The window the progress window is centred on when it shows (the document's); none, or
  // none given, centres it on the window that was active.
  void setAnchorWindow(std::function<QWidget*()> anchor) { fAnchor = std::move(anchor); }

  // Sessions begun and not ended.
  int sessionCount() const { return static_cast<int>(fSessions.size()); }

  // The window and its parts; the window is built on first use.
  QWidget* window();
  QProgressBar* progressBar();
  QLabel* titleLabel();
  QPushButton* cancelButton();

private:
  struct Session {
    bool stopped = false;
    long code = kRunContinues;
  };
  class Window;

  void build();
  QWidget* liveWindow(void* handle);

  std::unique_ptr<Window> fWindow;
  std::vector<std::unique_ptr<Session>> fSessions;
  // Windows handed out by KeyWindow, held weakly: one may close while a job runs, and is
  // then never touched again.
  std::map<void*, QPointer<QWidget>> fKeyWindows;
  std::function<QWidget*()> fAnchor;
};
