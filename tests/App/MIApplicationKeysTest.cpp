// The keyboard as a person uses it in the real application: keys typed into the document
// window's focused widget (not actions called), with a menu open, and with an alert up; and
// the Preferences window's time display flipped with and without a document.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <fstream>
#include <string>
#include <vector>

#include "App/MIApplicationShell.h"
#include "MIApplicationShellTestSupport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Model/MITransport.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/Vost/TVostWSObj.h"
#include "support/NoiseWave.h"

namespace {

class MIApplicationKeysTest : public mi_app_test::MIApplicationWindowTest {
protected:
  MITimelineWindow* Window() const { return fController->timelineWindow(); }

  // A second of noise imported at the play bar, selected alone.
  MIObject* ImportSelectedTone() {
    const std::string wave = fFolder.File("tone.wav");
    if (!WriteNoiseWaveFile(wave, 48000, 7) || !fShell->importFiles({wave})) return nullptr;
    MIObject* clip = fDocument->topLevelContainer()->getChildren().back().get();
    fController->clearSelection();
    clip->addToSelections();
    fShell->actions().validate();
    return clip;
  }
  static VostTime StartOf(const MIObject* object) { return object->WSObject()->GetAbsoluteStartTime(); }

  // The document window in front, its timeline holding the keyboard as after a click in it.
  void BringWindowForward() {
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    fView->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }
  // Where a typed key goes first: the open menu, else the window in front. The window
  // system hands it to that window, which passes it on to its focused widget.
  static QWidget* KeyWindow() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::activeWindow();
  }
  void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = KeyWindow();
    ASSERT_NE(window, nullptr) << "no window has the keyboard";
    ASSERT_NE(window->windowHandle(), nullptr);
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QApplication::processEvents();
  }
  // The same key given straight to the focused widget, as a widget test would.
  void TypeIntoFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = KeyWindow();
    ASSERT_NE(window, nullptr) << "no window has the keyboard";
    QTest::keyClick(window->focusWidget() != nullptr ? window->focusWidget() : window, key, modifiers);
    QApplication::processEvents();
  }
  // Down the open menu until the item named ID is highlighted, as a person would.
  bool HighlightFromTheKeyboard(const QMenu& menu, const char* id) {
    for (int i = 0; i <= menu.actions().size(); ++i) {
      if (menu.activeAction() != nullptr && menu.activeAction()->objectName() == QLatin1String(id)) return true;
      Type(Qt::Key_Down);
    }
    return false;
  }
  QMenu* MenuOfBar(const char* id) const {
    for (QAction* item : Window()->menuBar()->actions())
      if (item->menu() != nullptr && item->menu()->objectName() == QString::fromLatin1(id)) return item->menu();
    return nullptr;
  }
  int HScroll() const { return fView->horizontalScrollBar()->value(); }
  int VScroll() const { return fView->verticalScrollBar()->value(); }
};

// Left and Right nudge the selected clip (Arrange > Nudge Left and Right name those keys),
// Ctrl+Left and Ctrl+Right step the play position by a frame (Audio > Back and Forward One
// Frame), Option with an arrow nudges through the key table; none of them scrolls the
// timeline, which would take them first as a scroll area does.
TEST_F(MIApplicationKeysTest, ArrowKeysTypedInTheTimelineReachTheirMenuItemsAndKeyCommands) {
  MIObject* clip = ImportSelectedTone();
  ASSERT_NE(clip, nullptr);
  // Room to scroll either way, so that a scroll would show.
  fView->horizontalScrollBar()->setValue(fView->horizontalScrollBar()->maximum() / 2);
  BringWindowForward();
  if (HasFatalFailure()) return;
  ASSERT_GT(fView->horizontalScrollBar()->maximum(), 0);

  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int clipMoves;   // -1 earlier, 0 not, 1 later
    int playMoves;
  };
  const Case cases[] = {
      {"Right", Qt::Key_Right, Qt::NoModifier, 1, 0},
      {"Left", Qt::Key_Left, Qt::NoModifier, -1, 0},
      {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 0, 1},
      {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 0, -1},
      {"Alt+Right", Qt::Key_Right, Qt::AltModifier, 1, 0},
      {"Alt+Left", Qt::Key_Left, Qt::AltModifier, -1, 0},
      {"Alt+Shift+Right", Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier, 1, 0},
  };
  MIPlayerPort& player = fController->player();
  player.seek(48000);
  for (const bool throughWindow : {true, false})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (throughWindow ? " (to the window)" : " (to the focused widget)"));
    const VostTime clipBefore = StartOf(clip);
    const VostTime playBefore = player.playPos();
    const int scrollBefore = HScroll();
    if (throughWindow)
      Type(c.key, c.modifiers);
    else
      TypeIntoFocus(c.key, c.modifiers);
    const VostTime clipAfter = StartOf(clip);
    const VostTime playAfter = player.playPos();
    EXPECT_EQ((clipAfter > clipBefore) - (clipAfter < clipBefore), c.clipMoves)
        << "clip " << clipBefore << " -> " << clipAfter;
    EXPECT_EQ((playAfter > playBefore) - (playAfter < playBefore), c.playMoves)
        << "play position " << playBefore << " -> " << playAfter;
    EXPECT_EQ(HScroll(), scrollBefore) << "the timeline scrolled instead";
  }
}

// Arrange > Nudge Left and Right move the selected objects: a slice of time over a clip, or
// no selection, leaves them nothing to move, and there they are not offered (the play
// position's one-frame steps stay); Left then leaves the clip and its slice as they were.
TEST_F(MIApplicationKeysTest, TheNudgeItemsAreOfferedOnlyForSelectedObjects) {
  MIObject* clip = ImportSelectedTone();
  ASSERT_NE(clip, nullptr);
  BringWindowForward();
  if (HasFatalFailure()) return;
  auto offered = [&](const char* action) {
    fShell->actions().validate();
    QAction* item = fShell->menuActions().item(QString::fromLatin1(action));
    return item != nullptr && item->isEnabled();
  };
  EXPECT_TRUE(offered("nudgeSelectionLeft:"));
  EXPECT_TRUE(offered("nudgeSelectionRight:"));

  const VostTime start = StartOf(clip);
  fController->clearSelection();
  clip->setSelectionsFromTime(start + 4800, start + 9600);
  ASSERT_EQ(fController->selection()->type(), MIWSSelection::kTimeSliceType);
  EXPECT_FALSE(offered("nudgeSelectionLeft:"));
  EXPECT_FALSE(offered("nudgeSelectionRight:"));
  EXPECT_TRUE(offered("nudgeLeft:"));
  EXPECT_TRUE(offered("nudgeRight:"));
  Type(Qt::Key_Left);
  EXPECT_EQ(StartOf(clip), start);
  EXPECT_EQ(fController->selection()->type(), MIWSSelection::kTimeSliceType);
  EXPECT_EQ(fController->selection()->startTime(), start + 4800);

  fController->clearSelection();
  EXPECT_FALSE(offered("nudgeSelectionLeft:"));
  EXPECT_FALSE(offered("nudgeSelectionRight:"));
}

// The other keys of the key table reach it from the timeline too: Space plays and pauses,
// Return stops, Delete and Backspace delete the selection.
TEST_F(MIApplicationKeysTest, TheKeyTableTakesItsKeysBeforeTheTimeline) {
  MIObject* clip = ImportSelectedTone();
  ASSERT_NE(clip, nullptr);
  BringWindowForward();
  if (HasFatalFailure()) return;
  MITransportController& transport = fShell->transport().transport();
  Type(Qt::Key_Space);
  EXPECT_TRUE(transport.isPlaying()) << "Space did not start playback";
  Type(Qt::Key_Return);
  EXPECT_FALSE(transport.isPlaying()) << "Return did not stop playback";
  const int vscroll = VScroll();
  Type(Qt::Key_Backspace);
  EXPECT_TRUE(fDocument->topLevelContainer()->getChildren().empty()) << "Backspace did not delete the clip";
  EXPECT_EQ(VScroll(), vscroll);
}

// The daily edits by key, one after another with no menu opened in between: each key finds
// its item as the one before left the document (an undo leaves something to redo, a copy
// something to paste).
TEST_F(MIApplicationKeysTest, DailyEditKeysFollowOneAnotherWithNoMenuOpened) {
  MIObject* clip = ImportSelectedTone();
  ASSERT_NE(clip, nullptr);
  BringWindowForward();
  if (HasFatalFailure()) return;
  Type(Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(clip->isMuted()) << "Ctrl+M did not mute the clip";
  Type(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_FALSE(clip->isMuted()) << "Ctrl+Z did not undo the mute";
  Type(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(clip->isMuted()) << "Ctrl+Shift+Z did not redo the mute";
  Type(Qt::Key_Z, Qt::ControlModifier);
  Type(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(fDocument->topLevelContainer()->getChildren().empty()) << "the second Ctrl+Z did not undo the import";
  Type(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(fDocument->topLevelContainer()->getChildren().size(), 1u) << "Ctrl+Shift+Z did not redo the import";
  // A copy by key leaves something to paste at once.
  fController->clearSelection();
  fDocument->topLevelContainer()->getChildren().back()->addToSelections();
  Type(Qt::Key_C, Qt::ControlModifier);
  Type(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(fDocument->topLevelContainer()->getChildren().size(), 2u) << "Ctrl+V pasted nothing after Ctrl+C";
}

// With a menu open the arrows belong to the menu: Right opens the highlighted submenu and
// nothing behind the menu moves.
TEST_F(MIApplicationKeysTest, WithAMenuOpenRightOpensTheSubmenuAndLeavesTheClipAlone) {
  MIObject* clip = ImportSelectedTone();
  ASSERT_NE(clip, nullptr);
  BringWindowForward();
  if (HasFatalFailure()) return;
  QMenu* view = nullptr;
  for (QAction* item : Window()->menuBar()->actions())
    if (item->menu() != nullptr && item->menu()->objectName() == QString::fromLatin1(MIActionId::kViewMenu))
      view = item->menu();
  ASSERT_NE(view, nullptr) << "no View menu in the window's menu bar";
  QAction* gridItem = nullptr;
  for (QAction* item : view->actions())
    if (item->menu() != nullptr) gridItem = item;
  ASSERT_NE(gridItem, nullptr) << "the View menu has no submenu";
  const VostTime before = StartOf(clip);
  const int scroll = HScroll();

  view->popup(Window()->mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  ASSERT_EQ(QApplication::activePopupWidget(), view);
  // Down the menu to the submenu's item, as a person would.
  for (int i = 0; i < view->actions().size() && view->activeAction() != gridItem; ++i) Type(Qt::Key_Down);
  ASSERT_EQ(view->activeAction(), gridItem);
  ASSERT_FALSE(gridItem->menu()->isVisible());
  Type(Qt::Key_Right);
  EXPECT_TRUE(gridItem->menu()->isVisible()) << "Right did not open the submenu";
  EXPECT_EQ(StartOf(clip), before) << "Right nudged the clip behind the menu";
  Type(Qt::Key_Escape);
  Type(Qt::Key_Escape);
  view->hide();
  QApplication::processEvents();
  EXPECT_EQ(StartOf(clip), before);
  EXPECT_EQ(HScroll(), scroll);
}

// A menu opened from the menu bar keeps the keys the window system hands to the document
// window: Left and Right move to the neighbouring menus of the bar (Audio, Video and back;
// Edit, Audio and back), and the Nudge items whose keys they are leave the clip alone.
TEST_F(MIApplicationKeysTest, WithAMenuOfTheBarOpenLeftAndRightWalkTheBar) {
  MIObject* clip = ImportSelectedTone();
  ASSERT_NE(clip, nullptr);
  BringWindowForward();
  if (HasFatalFailure()) return;
  const VostTime before = StartOf(clip);
  // Where the window system delivers a key while a menu is open: the window in front.
  const auto typeToDocumentWindow = [&](Qt::Key key) {
    QTest::keyClick(Window()->windowHandle(), key);
    QApplication::processEvents();
  };
  struct Walk {
    Qt::Key letter;
    const char* first;
    const char* next;
  };
  for (const Walk& walk : {Walk{Qt::Key_A, MIActionId::kAudioMenu, MIActionId::kVideoMenu},
                           Walk{Qt::Key_E, MIActionId::kEditMenu, MIActionId::kAudioMenu}}) {
    SCOPED_TRACE(walk.first);
    QMenu* first = MenuOfBar(walk.first);
    QMenu* next = MenuOfBar(walk.next);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(next, nullptr);
    Type(walk.letter, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isVisible(); }, 2000)) << "Alt did not open the menu";
    typeToDocumentWindow(Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return next->isVisible(); }, 2000)) << "Right did not open the next menu";
    EXPECT_EQ(StartOf(clip), before) << "Right nudged the clip behind the open menu";
    typeToDocumentWindow(Qt::Key_Left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->isVisible(); }, 2000)) << "Left did not go back";
    EXPECT_EQ(StartOf(clip), before) << "Left nudged the clip behind the open menu";
    Type(Qt::Key_Escape);
    Type(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 2000));
  }
  // The menus closed, the arrows nudge again.
  QTest::qWait(50);
  Type(Qt::Key_Right);
  EXPECT_GT(StartOf(clip), before) << "Right did not nudge the clip once the menus were closed";
}

// Menus walked from the keyboard give the keyboard back to the timeline once they are done:
// closed with Escape, an item chosen from a menu reopened while the bar was still highlighted
// (Qt's menu bar then keeps the keyboard), and an item whose dialog is cancelled. The arrows
// then nudge the clip and the other keys reach it.
TEST_F(MIApplicationKeysTest, MenusWalkedFromTheKeyboardGiveTheKeysBackToTheTimeline) {
  MIObject* clip = ImportSelectedTone();
  ASSERT_NE(clip, nullptr);
  BringWindowForward();
  if (HasFatalFailure()) return;
  QMenu* edit = MenuOfBar(MIActionId::kEditMenu);
  QMenu* audio = MenuOfBar(MIActionId::kAudioMenu);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(audio, nullptr);
  const auto open = [&](Qt::Key letter, QMenu* menu) {
    Type(letter, Qt::AltModifier);
    return QTest::qWaitFor([&] { return menu->isVisible(); }, 2000);
  };
  const auto keyboardIsBack = [&](const char* after) {
    QTest::qWait(50);
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, static_cast<QWidget*>(fView))
        << "after " << after << " the keyboard stayed with " << (focus != nullptr ? focus->metaObject()->className() : "nothing");
    const VostTime before = StartOf(clip);
    Type(Qt::Key_Right);
    EXPECT_GT(StartOf(clip), before) << "Right did not nudge the clip after " << after;
    Type(Qt::Key_Left);
    EXPECT_EQ(StartOf(clip), before) << "Left did not nudge the clip back after " << after;
  };

  ASSERT_TRUE(open(Qt::Key_E, edit)) << "Alt+E did not open the Edit menu";
  Type(Qt::Key_Escape);
  Type(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !edit->isVisible(); }, 2000));
  keyboardIsBack("Alt+E, Escape, Escape");

  ASSERT_TRUE(open(Qt::Key_E, edit));
  Type(Qt::Key_Escape);
  ASSERT_TRUE(open(Qt::Key_E, edit)) << "Alt+E did not open the Edit menu again";
  ASSERT_TRUE(HighlightFromTheKeyboard(*edit, "edit.selectAll"));
  Type(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !edit->isVisible(); }, 2000));
  keyboardIsBack("Alt+E, Escape, Alt+E, Select All");

  ASSERT_TRUE(open(Qt::Key_E, edit));
  Type(Qt::Key_Escape);
  ASSERT_TRUE(open(Qt::Key_A, audio)) << "Alt+A did not open the Audio menu";
  ASSERT_TRUE(HighlightFromTheKeyboard(*audio, "menu.audioProcess"));
  QMenu* process = audio->activeAction()->menu();
  ASSERT_NE(process, nullptr);
  Type(Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return process->isVisible(); }, 2000)) << "Right did not open Process";
  ASSERT_TRUE(HighlightFromTheKeyboard(*process, "audio.timeStretch"));
  bool asked = false;
  WhenModalShows<QDialog>([&](QDialog& dialog) {
    asked = true;
    dialog.reject();
  });
  Type(Qt::Key_Return);
  ASSERT_TRUE(asked) << "Time Stretch... asked nothing";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !audio->isVisible(); }, 2000));
  // The window comes to the front again as a window manager brings it back.
  Window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
  keyboardIsBack("the cancelled Time Stretch dialog");

  Type(Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(clip->isMuted()) << "Ctrl+M did not reach the clip";
  Type(Qt::Key_Backspace);
  EXPECT_TRUE(fDocument->topLevelContainer()->getChildren().empty()) << "Backspace did not delete the clip";
}

// A menu closed with one Escape leaves its title highlighted and the menu bar still walked
// from the keyboard: the bar keeps the keys, and Down opens the highlighted menu again; the
// walk ended, the timeline has the keys again.
TEST_F(MIApplicationKeysTest, OneEscapeLeavesTheMenuBarWalkedFromTheKeyboard) {
  MIObject* clip = ImportSelectedTone();
  ASSERT_NE(clip, nullptr);
  BringWindowForward();
  if (HasFatalFailure()) return;
  QMenu* edit = MenuOfBar(MIActionId::kEditMenu);
  ASSERT_NE(edit, nullptr);
  QMenuBar* bar = Window()->menuBar();
  const VostTime before = StartOf(clip);

  Type(Qt::Key_E, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isVisible(); }, 2000)) << "Alt+E did not open the Edit menu";
  Type(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !edit->isVisible(); }, 2000));
  QTest::qWait(50);
  ASSERT_NE(bar->activeAction(), nullptr) << "one Escape ended the walk of the menu bar";
  EXPECT_EQ(bar->activeAction()->menu(), edit);
  const QWidget* focus = QApplication::focusWidget();
  EXPECT_EQ(focus, static_cast<QWidget*>(bar))
      << "the keyboard went to " << (focus != nullptr ? focus->metaObject()->className() : "nothing")
      << " with the Edit title still highlighted";
  Type(Qt::Key_Down);
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->isVisible(); }, 2000)) << "Down did not open the highlighted menu";

  Type(Qt::Key_Escape);
  Type(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr && bar->activeAction() == nullptr; }, 2000));
  QTest::qWait(50);
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(fView)) << "the walk ended with the keyboard elsewhere";
  Type(Qt::Key_Right);
  EXPECT_GT(StartOf(clip), before) << "Right did not nudge the clip once the walk had ended";
}

// An alert keeps the keyboard: Ctrl+Q typed while it is up (into the alert, or into the
// document window below it) neither quits nor closes the document nor brings the starting
// point up; once the alert is answered Ctrl+Q quits as before.
TEST_F(MIApplicationKeysTest, NoMenuShortcutFiresWhileAnAlertIsUp) {
  BringWindowForward();
  if (HasFatalFailure()) return;
  QWidget* timeline = Window()->focusWidget();
  ASSERT_NE(timeline, nullptr);
  struct Seen {
    bool shown = false;
    bool quitting = false;
    bool documentOpen = false;
    bool windowVisible = false;
    bool preferencesOpened = false;
    bool quitRefused = false;
  } seen;
  WhenModalShows<QDialog>([&](QDialog& alert) {
    seen.shown = true;
    // Into the alert, which has the keyboard...
    for (QWindow* to : {alert.windowHandle(), Window()->windowHandle()}) {
      if (to == nullptr) continue;
      QTest::keyClick(to, Qt::Key_Q, Qt::ControlModifier);
      QApplication::processEvents();
      QTest::keyClick(to, Qt::Key_Comma, Qt::ControlModifier);
      QApplication::processEvents();
    }
    QTest::keyClick(&alert, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    // ...and into the blocked window below it, as a window system may still send it there.
    QTest::keyClick(timeline, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    QTest::keyClick(timeline, Qt::Key_Comma, Qt::ControlModifier);
    QApplication::processEvents();
    // Quitting asked for while the alert stands is refused.
    seen.quitRefused = !MIShellApplication::instance()->terminate();
    seen.preferencesOpened = QApplication::activeModalWidget() != &alert;
    seen.quitting = MIShellApplication::instance()->isQuitting();
    seen.documentOpen = fShell->documents().currentDocument() != nullptr;
    seen.windowVisible = Window() != nullptr && Window()->isVisible();
    alert.accept();
  });
  // A file that is no sound: its import ends in an error alert.
  const std::string broken = fFolder.File("broken.wav");
  {
    std::ofstream out(broken, std::ios::binary);
    out << "RIFF\x10\0\0\0WAVEjunk that is no sound file";
  }
  fShell->importFiles({broken});
  ASSERT_TRUE(seen.shown) << "no alert came up";
  EXPECT_FALSE(seen.quitting) << "Ctrl+Q quit behind the alert";
  EXPECT_TRUE(seen.documentOpen) << "Ctrl+Q closed the document behind the alert";
  EXPECT_TRUE(seen.windowVisible);
  EXPECT_FALSE(seen.preferencesOpened) << "Ctrl+, opened Preferences over the alert";
  EXPECT_TRUE(seen.quitRefused) << "quitting went ahead under the alert";
  EXPECT_FALSE(fShell->documents().currentDocument() == nullptr);
}

// Preferences > General > Time display: every choice, flipped with a document open, after
// its window was closed, and with no document, redraws what is open and nothing else.
TEST_F(MIApplicationKeysTest, EveryTimeDisplayChoiceWorksWithAndWithoutADocument) {
  MIPreferences& prefs = MIPreferences::sharedPrefs();
  const int32_t saved = prefs.timeDisplay();
  auto flipAll = [&](bool withDocument) {
    int clicks = 0;
    std::vector<bool> musical;
    WhenModalShows<QDialog>([&](QDialog& window) {
      for (const char* name : {"timeDisplayBars", "timeDisplaySMPTE", "timeDisplayBars", "timeDisplaySMPTE"}) {
        auto* radio = window.findChild<QAbstractButton*>(QString::fromLatin1(name));
        if (radio == nullptr) break;
        radio->click();
        QApplication::processEvents();
        ++clicks;
        if (withDocument) musical.push_back(Window()->ruler()->timeFormat().musical);
      }
      window.reject();
    });
    QAction* item = fShell->menuActions().item(QStringLiteral("showPreferences:"));
    ASSERT_NE(item, nullptr);
    fShell->actions().validate();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(clicks, 4) << "the Time display choices were not all found";
    if (withDocument) EXPECT_EQ(musical, (std::vector<bool>{true, false, true, false}));
  };
  flipAll(true);
  fShell->documents().closeDocumentNow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  ASSERT_EQ(fShell->documents().currentDocument(), nullptr);
  fDocument = nullptr;
  fController = nullptr;
  fView = nullptr;
  flipAll(false);
  prefs.setTimeDisplay(saved);
}

}  // namespace
