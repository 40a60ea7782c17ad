#pragma once
// The transport of the application on the widgets side: the play-bar timer (50 ms, precise)
// that runs for the whole life of the application, the Play menu item's title, and the
// host of the transport actions over the current document's window controller. The shell
// tells it which controller is current; without one every action does nothing.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "Source/MI/Model/MITransport.h"

class QAction;
class QTimer;
class MIMainViewController;

class MITransportActions : public QObject, public MITransportHost {
public:
  explicit MITransportActions(QObject* parent = nullptr);
  ~MITransportActions() override;

  MITransportController& transport() { return fTransport; }
  QTimer* playBarTimer() const { return fTimer; }

  // The current document's window controller (the application has one document with one
  // window); null for none.
  void setCurrentController(MIMainViewController* controller);
  MIMainViewController* currentController() const { return fCurrent.data(); }
  // The Play item of the menu bar (tag 32): it plays or pauses and shows the title; without
  // one the title is only kept.
  void setPlayAction(QAction* action);
  const std::string& playMenuTitle() const { return fTitle; }

  // Hooks for what lives elsewhere; each may stay empty.
  std::function<void(const char* name)> onNotification;
  std::function<void(bool on)> onTimePaletteContinualUpdate;
  std::function<void()> onRestartThumbnails;
  std::function<void(bool looping)> onLoopButton;
  std::function<void()> onOverviewNeedsDisplay;
  // Whether the application is active and not hidden; by default the GUI application's state.
  std::function<bool()> isActive;

  // ---- MITransportHost
  MIPlayerPort* currentPlayer() override;
  std::vector<MIPlayBarClient*> windowControllers() override;
  MIPlayBarClient* mainViewController() override;
  bool isApplicationActive() const override;
  void postNotification(const char* name) override;
  void setPlayMenuTitle(const std::string& title) override;
  void setTimePaletteContinualUpdate(bool on) override;
  void restartGenerationOfThumbnails() override;
  void markDocumentEdited() override;
  void updateLoopButton(bool looping) override;
  void overviewNeedsDisplay() override;

private:
  MITransportController fTransport{this};
  QTimer* fTimer;
  QPointer<MIMainViewController> fCurrent;
  QPointer<QAction> fPlayAction;
  std::string fTitle = kMIPlayMenuTitle;
};
