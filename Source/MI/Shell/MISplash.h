#pragma once
// The splash window shown while the application starts, and the same picture as the about
// box. The splash comes up before the engine starts and goes two seconds after launching
// has finished, counted on a timer rather than slept, so events keep flowing meanwhile. An alert or other modal window shown while launching (a
// document named on the command line that cannot be opened) takes its place: the splash
// goes as the alert comes up, instead of standing over it. The about box stays until the next left mouse press or
// key press, which closes it and goes nowhere else.
//
// Both windows are borderless: the user can neither move nor close them. The picture is
// drawn in code; a box of text fields sits at (288, 256), 280 by 62, in it and shows the
// version. Both are centred on the screen that holds the menu bar (the primary screen when
// no screen has one). GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QLabel;

// The picture with its text box.
class MISplashView final : public QWidget {
 public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 340;

  explicit MISplashView(QWidget* parent = nullptr);

  QWidget* box() const { return fBox; }
  QLabel* name() const { return fName; }
  QLabel* company() const { return fCompany; }
  QLabel* version() const { return fVersion; }
  QLabel* text() const { return fText; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* fBox = nullptr;
  QLabel* fName = nullptr;
  QLabel* fCompany = nullptr;
  QLabel* fVersion = nullptr;
  QLabel* fText = nullptr;
};

class MISplash final : public QObject {
 public:
  // Puts the splash up and answers it; it deletes itself once it has gone.
  static MISplash* splash();
  // Shows the about box and returns when the user dismissed it.
  static void aboutbox();

  ~MISplash() override;

  // Launching has finished: the splash goes two seconds from now.
  void applicationWillFinishLaunching();
  // The milliseconds until the splash goes (-1 while launching has not finished).
  int64_t pendingCloseMs() const { return fPendingCloseMs; }
  QWidget* window() const { return fWindow; }

  // The splash up now, if any.
  static MISplash* current();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MISplash() = default;
  void buildWindow(const QString& title, bool drawNow);
  void orderOut();

  QPointer<QWidget> fWindow;
  int64_t fPendingCloseMs = -1;
  bool fGone = false;
};
