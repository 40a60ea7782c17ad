#pragma once
// The one boundary at which a user action's exception stops. Everything the user starts
// (a menu item, a key command, a button, a timer that runs an edit) runs through here, so
// that no exception ever unwinds through the toolkit's event loop: the foundation's
// exceptions are shown with their default catcher (a cancel shows nothing) and deleted,
// anything else is shown the same way, named after the place that ran the action.

#include <functional>

// Runs the action; true when it returned normally, false when it threw. The place is the
// caller's (the compiler's builtins, which every compiler we build with knows).
bool MIRunUserAction(const std::function<void()>& action, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE());

// Shows an exception caught at `file` and `line` that did not come from the foundation; its
// text is the message. Used by the last-resort catch of the application object too.
void MIReportForeignException(const char* message, const char* file, int line);
