#pragma once
// A progress window for tests: records what the reporter asks of it and answers the Nth
// run of a modal session with a chosen code (Cancel by default).

#include "Zz/MIProgressBarDlgManager.h"

#include <string>
#include <vector>

class MIScriptedProgressPresenter : public MIProgressBarDlgPresenter {
public:
  MIScriptedProgressPresenter() { fPrevious = MIProgressBarDlgManager::SetPresenter(this); }
  ~MIScriptedProgressPresenter() override { MIProgressBarDlgManager::SetPresenter(fPrevious); }

  // The run (counted from 1) that answers `code` instead of continuing; 0 for none.
  void AnswerAtRun(int run, long code = kRunCancelled) {
    fAnswerRun = run;
    fAnswerCode = code;
  }

  void* KeyWindow() override { return fKeyWindow; }
  void* ProgressWindow() override { return &fWindowToken; }
  void SetProgress(float whole) override { bars.push_back(PercentFor(whole)); }
  void SetTitle(const std::string& text) override { title = text; }
  void SetCancelButtonEnabled(bool enabled) override { cancelEnabled = enabled; }
  void* BeginModalSession(void* window) override {
    ++sessionsBegun;
    ++openSessions;
    visible = window == &fWindowToken;
    return &fSessionTokens[sessionsBegun % 8];
  }
  long RunModalSession(void*) override {
    ++runs;
    return runs == fAnswerRun ? fAnswerCode : kRunContinues;
  }
  void EndModalSession(void*) override { --openSessions; }
  void OrderOut(void*) override { visible = false; }
  void MakeKeyWindow(void* window) override { fKeyWindow = window; }

  // The window that is key before a job starts.
  void SetKeyWindow(void* window) { fKeyWindow = window; }
  void* CurrentKeyWindow() const { return fKeyWindow; }

  std::vector<int> bars;
  std::string title;
  bool cancelEnabled = false;
  bool visible = false;
  int sessionsBegun = 0;
  int openSessions = 0;
  int runs = 0;

private:
  MIProgressBarDlgPresenter* fPrevious = nullptr;
  void* fKeyWindow = nullptr;
  int fWindowToken = 0;
  int fSessionTokens[8] = {};
  int fAnswerRun = 0;
  long fAnswerCode = kRunCancelled;
};
