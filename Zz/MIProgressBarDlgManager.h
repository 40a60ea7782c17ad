#pragma once
// The progress reporter of long jobs. A job tells it how its work divides into sub-tasks
// and what fraction is done; the reporter shows the whole fraction in the one shared modal
// progress window and turns a press of Cancel into a ZzExceptionCancel thrown out of the
// report. The engine links no interface toolkit, so the window is reached through a
// presenter that the application installs; with none installed nothing is shown and a
// report never throws.

#include "Zz/ZzProgressMngrLogic2.h"

#include <string>

// The shared progress window as the reporter drives it. Window and session handles are
// the presenter's own, passed back to it untouched.
class MIProgressBarDlgPresenter {
public:
  // What RunModalSession answers.
  static constexpr long kRunContinues = -1002;
  static constexpr long kRunCancelled = 0;

  virtual ~MIProgressBarDlgPresenter() = default;

  // The window that has the keyboard now, or null.
  virtual void* KeyWindow() = 0;
  // The shared progress window, built the first time it is asked for.
  virtual void* ProgressWindow() = 0;
  // Shows the whole progress (0 to 1) on the bar, as whole percentages (PercentFor).
  virtual void SetProgress(float whole) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetCancelButtonEnabled(bool enabled) = 0;
  // Begins a modal session on the window and shows it; a second session may run on the
  // same window while the first goes on.
  virtual void* BeginModalSession(void* window) = 0;
  // Handles the pending events once and returns at once: kRunContinues, kRunCancelled
  // when Cancel was pressed, or another code when the session was stopped otherwise.
  virtual long RunModalSession(void* session) = 0;
  virtual void EndModalSession(void* session) = 0;
  virtual void OrderOut(void* window) = 0;
  virtual void MakeKeyWindow(void* window) = 0;

  // The bar's value for a whole progress: round(whole x 100).
  static int PercentFor(float whole);
};

class MIProgressBarDlgManager : public ZzProgressMngrLogic2 {
public:
  MIProgressBarDlgManager(const char* title, bool noCancel);
  ~MIProgressBarDlgManager();
  MIProgressBarDlgManager(const MIProgressBarDlgManager&) = delete;
  MIProgressBarDlgManager& operator=(const MIProgressBarDlgManager&) = delete;

  // Installs the presenter of the progress window (not owned; null for none) and returns
  // the one installed before. Main thread only.
  static MIProgressBarDlgPresenter* SetPresenter(MIProgressBarDlgPresenter* presenter);
  static MIProgressBarDlgPresenter* GetPresenter() { return fsProgressBarDlgCtrller; }

  void SetNbSubTasks(long n);
  void EnterSubTask();
  // p is the fraction done of the current sub-task. Throws a new ZzExceptionCancel when
  // the user pressed Cancel (the window is closed first), and a new plain ZzException
  // when the modal session was ended by someone else.
  void Update(float p);
  void LeaveSubTask();
  void DisplayDlg();
  // Keeps reports from showing the window until the next EnterSubTask.
  void Hide();
  void Delete();

  bool IsDisplayed() const { return fDisplayed; }
  bool IsDeleted() const { return fDeleted; }
  const std::string& GetTitle() const { return fTitle; }

private:
  static MIProgressBarDlgPresenter* fsProgressBarDlgCtrller;

  bool fDeleted = false;
  bool fDisplayed = false;
  void* fPrevKeyWindow = nullptr;
  bool fNoCancel;
  bool fHidden = false;
  void* fModalSession = nullptr;
  void* fWindow = nullptr;
  std::string fTitle;
  // The presenter that showed the window closes it, even if another was installed since.
  MIProgressBarDlgPresenter* fPresenter = nullptr;
};
