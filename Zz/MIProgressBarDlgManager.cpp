/*
 * Reports a job's progress and keeps its modal window responsive. The first report or sub-task
 * opens the window through the installed presenter; each later Update stores the fraction, shows
 * the whole progress and pumps the session once, which is where a cancel surfaces as an exception.
 * Delete closes the window once for good.
 */
#include "Zz/MIProgressBarDlgManager.h"

#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"

#include <cmath>

MIProgressBarDlgPresenter* MIProgressBarDlgManager::fsProgressBarDlgCtrller = nullptr;

int MIProgressBarDlgPresenter::PercentFor(float whole) {
  // Halves round away from zero: 0.125 gives 13.
  return static_cast<int>(std::lround(static_cast<double>(whole) * 100.0));
}

MIProgressBarDlgManager::MIProgressBarDlgManager(const char* title, bool noCancel)
    : fNoCancel(noCancel), fTitle(title != nullptr ? title : "") {}

MIProgressBarDlgManager::~MIProgressBarDlgManager() {
  Delete();
}

MIProgressBarDlgPresenter* MIProgressBarDlgManager::SetPresenter(MIProgressBarDlgPresenter* presenter) {
  MIProgressBarDlgPresenter* previous = fsProgressBarDlgCtrller;
  fsProgressBarDlgCtrller = presenter;
  return previous;
}

void MIProgressBarDlgManager::SetNbSubTasks(long n) {
  if (n < 1)
    return;
  ZzProgressMngrLogic2::SetNbSubTasks(n);
}

void MIProgressBarDlgManager::EnterSubTask() {
  fHidden = false;
  if (!fDisplayed)
    DisplayDlg();
  ZzProgressMngrLogic2::EnterSubTask();
}

void MIProgressBarDlgManager::LeaveSubTask() {
  // The full fraction belongs to the sub-task being left, so it is reported first; if Update
  // throws, the base class never leaves the sub-task.
  Update(1.0f);
  ZzProgressMngrLogic2::LeaveSubTask();
}

void MIProgressBarDlgManager::Hide() {
  fHidden = true;
}

void MIProgressBarDlgManager::DisplayDlg() {
  fPresenter = fsProgressBarDlgCtrller;
  fDisplayed = true;
  if (fPresenter == nullptr)
    return;
  // Asked before the session shows the progress window, so that Delete can give the keyboard back.
  fPrevKeyWindow = fPresenter->KeyWindow();
  fWindow = fPresenter->ProgressWindow();
  fPresenter->SetProgress(0.0f);
  fPresenter->SetTitle(fTitle);
  fPresenter->SetCancelButtonEnabled(!fNoCancel);
  fModalSession = fPresenter->BeginModalSession(fWindow);
}

void MIProgressBarDlgManager::Update(float p) {
  if (!fHidden && !fDisplayed)
    DisplayDlg();
  SetProgress(p);
  // There is no session without a presenter, while hidden before the first display, or after
  // Delete; progress is still recorded.
  if (fModalSession == nullptr || fPresenter == nullptr)
    return;
  fPresenter->SetProgress(static_cast<float>(GetWholeProgress()));
  const long answer = fPresenter->RunModalSession(fModalSession);
  if (answer == MIProgressBarDlgPresenter::kRunContinues)
    return;
  if (answer == MIProgressBarDlgPresenter::kRunCancelled) {
    LogUserCommand("Cancelled");
    Delete();
    throw new ZzExceptionCancel(__FILE__, __LINE__);
  }
  // The session stays open here until Delete, which the destructor also calls, ends it.
  throw new ZzException(__FILE__, __LINE__);
}

void MIProgressBarDlgManager::Delete() {
  if (fDeleted || !fDisplayed)
    return;
  fDeleted = true;
  if (fPresenter == nullptr)
    return;
  if (fModalSession != nullptr) {
    fPresenter->EndModalSession(fModalSession);
    fModalSession = nullptr;
  }
  fPresenter->OrderOut(fWindow);
  if (fPrevKeyWindow != nullptr)
    fPresenter->MakeKeyWindow(fPrevKeyWindow);
}
