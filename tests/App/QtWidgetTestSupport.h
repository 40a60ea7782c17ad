#pragma once
// A fixture for suites that show real Qt widgets (offscreen): one application for the suite,
// and a way to answer a modal window from inside its own event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

class QtWidgetTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "AppTests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
      sApplication = std::make_unique<QApplication>(argc, argv);
  }
  // The application goes before the program's exit: destroyed among the static objects,
  // after the widget library's own, it crashes.
  static void TearDownTestSuite() { sApplication.reset(); }

  // Waits for a modal `Window` to be on screen, then lets `answer` work with it.
  template <class Window>
  static void WhenModalShows(std::function<void(Window&)> answer) {
    QTimer::singleShot(0, [answer]() { AnswerWhenShown<Window>(answer); });
  }

private:
  // Each look that finds no window yet schedules the next one; nothing refers to itself, so
  // nothing is left behind once the window is answered.
  template <class Window>
  static void AnswerWhenShown(const std::function<void(Window&)>& answer) {
    auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
    if (window == nullptr) {
      QTimer::singleShot(5, [answer]() { AnswerWhenShown<Window>(answer); });
      return;
    }
    answer(*window);
  }

  static inline std::unique_ptr<QApplication> sApplication;
};
