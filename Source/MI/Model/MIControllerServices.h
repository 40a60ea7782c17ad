#pragma once
// Long jobs the edit commands hand to the application: run under the progress window, or
// blindly to their end. Main thread only.

class ZzSplitTask;

// Runs the task bit by bit under a progress window titled with its description (Cancel
// allowed) and deletes it; true when it finished without error (a null task: true). The
// user's Cancel cancels and deletes the task and goes on to the caller as the exception it
// is; the window is closed in every case.
bool MIExecuteAndDeleteSplitTask(ZzSplitTask* task);
// Runs the task to its end with no window and deletes it; always true.
bool MIBlindlyExecuteAndDeleteSplitTask(ZzSplitTask* task);
