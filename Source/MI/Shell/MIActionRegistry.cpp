#include "Source/MI/Shell/MIActionRegistry.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QStyleHints>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "Source/MI/Dialogs/MIErrorPanel.h"
#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIRunUserAction.h"
#include "Source/MI/Shell/MIShellApplication.h"

namespace {

// A key command's key as a key sequence's text ("Alt+Left"), for the menu log.
QString KeyCommandText(const MIKeyCommand& command) {
  int key = 0;
  if (command.key.size() == 1) {
    switch (command.key.at(0).unicode()) {
      case u' ': key = Qt::Key_Space; break;
      case u'\r': key = Qt::Key_Return; break;
      case u'\t': key = Qt::Key_Tab; break;
      case u'\x1b': key = Qt::Key_Escape; break;
      case kMIDeleteCharacter: key = Qt::Key_Backspace; break;
      case kMIUpArrowCharacter: key = Qt::Key_Up; break;
      case kMIDownArrowCharacter: key = Qt::Key_Down; break;
      case kMILeftArrowCharacter: key = Qt::Key_Left; break;
      case kMIRightArrowCharacter: key = Qt::Key_Right; break;
      default: key = command.key.at(0).toUpper().unicode(); break;
    }
  }
  if (key == 0) return QStringLiteral("?");
  int modifiers = 0;
  if (command.modifiers & kMIShiftKeyMask) modifiers |= Qt::SHIFT;
  if (command.modifiers & kMIControlKeyMask) modifiers |= Qt::META;
  if (command.modifiers & kMIOptionKeyMask) modifiers |= Qt::ALT;
  if (command.modifiers & kMICommandKeyMask) modifiers |= Qt::CTRL;
  return QKeySequence(key | modifiers).toString(QKeySequence::PortableText);
}

// For scripts that drive the application: a menu's items as it opens ("[x]" before the
// enabled ones), then their names and keys ("id=Ctrl+X", "id>" for a submenu), then the
// key commands of the application as they stand.
void LogMenu(const QMenu& menu) {
  QStringList items, keys;
  for (const QAction* item : menu.actions()) {
    if (item->isSeparator()) continue;
    items << (item->isEnabled() ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + item->text();
    QString key = item->objectName();
    if (item->menu() != nullptr) key += QLatin1Char('>');
    else if (!item->shortcut().isEmpty()) key += QLatin1Char('=') + item->shortcut().toString(QKeySequence::PortableText);
    keys << key;
  }
  std::fprintf(stderr, "menu %s: %s\n", qPrintable(menu.objectName()), qPrintable(items.join(QStringLiteral(" | "))));
  std::fprintf(stderr, "menu keys %s \"%s\": %s\n", qPrintable(menu.objectName()), qPrintable(menu.title()),
               qPrintable(keys.join(QStringLiteral(" | "))));
  if (const MIShellApplication* app = MIShellApplication::instance()) {
    QStringList commands;
    for (const MIKeyCommand& command : app->keyCommands()) commands << KeyCommandText(command);
    std::fprintf(stderr, "key commands: %s\n", qPrintable(commands.join(QStringLiteral(" | "))));
  }
}

// For scripts that drive the application, what tells them it has done with their input:
// each top-level window as it is shown and hidden (menus, lists and tool tips apart), and
// each key once the application has handled it (a line posted when its release arrives,
// so that it comes after everything the key press did, or from inside the modal window
// the press opened).
// After each key and each release of a mouse button, the line of what the application then
// holds (MIActionRegistry::setScriptStateLog), so that a script reads the state its input left
// without opening a menu. A window shown is also logged once it has been painted for the first
// time ("window painted"): the line is posted from its first paint, so it comes after the
// picture went to the window system, and a script looks at the window only then.
class MIScriptEventLog final : public QObject {
 public:
  using QObject::QObject;
  std::function<void()> logState;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide: logWindow(watched, event->type() == QEvent::Show); break;
      case QEvent::Paint: logFirstPaint(watched); break;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate: logActivation(watched, event->type() == QEvent::WindowActivate); break;
      case QEvent::KeyRelease: logKey(watched, *static_cast<const QKeyEvent*>(event)); break;
      case QEvent::MouseButtonRelease: logMouse(watched); break;
      default: break;
    }
    return false;
  }

 private:
  // Which window has the keyboard: the window shortcuts (Ctrl+S) work in that one alone.
  void logActivation(QObject* watched, bool active) {
    if (isLoggedWindow(watched)) logWindowLine(static_cast<const QWidget*>(watched), active ? "activated" : "deactivated");
  }

  // "window <what> <class> "<object name>" "<title>"".
  static void logWindowLine(const QWidget* widget, const char* what) {
    std::fprintf(stderr, "window %s %s \"%s\" \"%s\"\n", what, widget->metaObject()->className(),
                 qPrintable(widget->objectName()), qPrintable(widget->windowTitle()));
  }

  // Windows of their own: menus, tool tips and the desktop are not.
  static bool isLoggedWindow(QObject* watched) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (widget == nullptr || !widget->isWindow()) return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
  }

  void logWindow(QObject* watched, bool shown) {
    if (!isLoggedWindow(watched)) return;
    const auto* widget = static_cast<const QWidget*>(watched);
    logWindowLine(widget, shown ? "shown" : "hidden");
    // An alert's text follows, its details after it, on one line: rich text as plain text,
    // each line break as " / ".
    if (const auto* box = qobject_cast<const QMessageBox*>(widget); box != nullptr && shown) {
      const auto plain = [](const QString& part) {
        return Qt::mightBeRichText(part) ? QTextDocumentFragment::fromHtml(part).toPlainText() : part;
      };
      QString text = plain(box->text());
      if (!box->informativeText().isEmpty()) text += QStringLiteral("\n") + plain(box->informativeText());
      text.replace(QChar::LineSeparator, QLatin1Char('\n'));
      text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
      text = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral(" / "));
      std::fprintf(stderr, "alert text: %s\n", qPrintable(text));
    }
    // The error panel's four texts in their order, the two behind its disclosure button too.
    if (const auto* panel = dynamic_cast<const MIErrorPanel*>(widget); panel != nullptr && shown) {
      const QStringList parts{panel->titleText(), panel->nonTechnicalReasonText(), panel->errorNumberText(),
                              panel->technicalReasonText()};
      std::fprintf(stderr, "error panel text: %s\n", qPrintable(parts.join(QStringLiteral(" / "))));
    }
    if (shown) fUnpainted.insert(widget);
    else fUnpainted.remove(widget);
  }

  // The paint of a window's widgets goes to the window system once all have painted: the line
  // is posted, so that it comes after that.
  void logFirstPaint(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !widget->isWindow() || !fUnpainted.remove(widget)) return;
    QTimer::singleShot(0, this, [widget = QPointer<QWidget>(widget)] {
      if (widget == nullptr || !widget->isVisible()) return;
      // The title as the window system shows it ("[*]" read as the window's modified mark).
      const QWindow* window = widget->windowHandle();
      std::fprintf(stderr, "window painted %s \"%s\" \"%s\"\n", widget->metaObject()->className(),
                   qPrintable(widget->objectName()), qPrintable(window != nullptr ? window->title() : widget->windowTitle()));
    });
  }

  // Windows shown and not painted since.
  QSet<const QWidget*> fUnpainted;

  // The line, then the state's, once what the event started has run.
  void postDone(const QString& line) {
    QTimer::singleShot(0, this, [this, line] {
      std::fprintf(stderr, "%s\n", qPrintable(line));
      if (logState) logState();
    });
  }

  void logMouse(QObject* watched) {
    if (qobject_cast<QWindow*>(watched) != nullptr) postDone(QStringLiteral("mouse done"));
  }

  void logKey(QObject* watched, const QKeyEvent& event) {
    // A key event is handed to a window first, then climbs through its widgets: logged once.
    if (qobject_cast<QWindow*>(watched) == nullptr || event.isAutoRepeat()) return;
    switch (event.key()) {
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Meta:
      case Qt::Key_Alt:
      case Qt::Key_AltGr:
      case Qt::Key_unknown: return;
      default: break;
    }
    const QString name = QKeySequence(event.key()).toString(QKeySequence::PortableText);
    postDone(QStringLiteral("key done ") + name);
  }
};

QAction* ItemWithTag(const QList<QAction*>& items, int tag) {
  for (QAction* item : items)
    if (!item->isSeparator() && item->data().toInt() == tag) return item;
  return nullptr;
}

} // namespace

void MIActionRegistry::runItem(const QString& id, const std::function<void()>& run) {
  // For scripts: a modal window the item opens shows between these two lines.
  if (fLogMenus) std::fprintf(stderr, "action %s begins\n", qPrintable(id));
  const int outerLoopLevel = fItemLoopLevel;
  fItemLoopLevel = QThread::currentThread()->loopLevel();
  ++fItemsRunning;
  MIRunUserAction(run);
  --fItemsRunning;
  fItemLoopLevel = outerLoopLevel;
  validate();
  if (fLogMenus) std::fprintf(stderr, "action %s returned\n", qPrintable(id));
}

void MIActionRegistry::setScriptStateLog(std::function<void()> log) {
  if (fScriptEventLog) static_cast<MIScriptEventLog*>(fScriptEventLog.get())->logState = std::move(log);
}

MIActionRegistry::MIActionRegistry() : fLogMenus(qEnvironmentVariableIsSet("STROVANE_LOG_MENUS")) {
  using namespace MIActionId;
  // With the menus, the focus as it moves: its class, its name, its parent's and its
  // window's names (and a tab bar's current tab), so that a script knows what it drives;
  // and the windows and keys (MIScriptEventLog).
  if (fLogMenus && qApp != nullptr) {
    fScriptEventLog = std::make_unique<MIScriptEventLog>();
    qApp->installEventFilter(fScriptEventLog.get());
    // A script compares pictures of the windows: a text cursor that blinks would make two
    // pictures of one window differ.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
  }
  if (fLogMenus && qApp != nullptr)
    fFocusLog = QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
      if (now == nullptr) return;
      QString tab;
      if (const auto* bar = qobject_cast<const QTabBar*>(now))
        tab = QStringLiteral(" tab %1 of %2").arg(bar->currentIndex() + 1).arg(bar->count());
      std::fprintf(stderr, "focus %s \"%s\" in \"%s\" of \"%s\"%s\n", now->metaObject()->className(),
                   qPrintable(now->objectName()), qPrintable(now->parentWidget() != nullptr ? now->parentWidget()->objectName() : QString()),
                   qPrintable(now->window()->objectName()), qPrintable(tab));
    });
  QMenu* file = addMenu(nullptr, kFileMenu, QStringLiteral("&File"));
  addItem(file, kNewDocument, QStringLiteral("New Document..."), kMINewDocumentTag, QKeySequence::New);
  addItem(file, kOpen, QStringLiteral("Open..."), 0, QKeySequence::Open);
  addItem(file, kImport, QStringLiteral("Import..."), 0, {});
  addItem(file, kStartingPoint, QStringLiteral("Starting Point"), kMIStartingPointTag, {});
  file->addSeparator();
  addItem(file, kClose, QStringLiteral("Close"), 0, QKeySequence::Close);
  addItem(file, kSave, QStringLiteral("Save"), 0, QKeySequence::Save);
  addItem(file, kSaveAs, QStringLiteral("Save As..."), 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  addItem(file, kSaveTo, QStringLiteral("Save To..."), 0, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
  addItem(file, kRevert, QStringLiteral("Revert"), 0, {});
  file->addSeparator();
  addItem(file, kQuit, QStringLiteral("Quit Strovane-AV"), 0, QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* edit = addMenu(nullptr, kEditMenu, QStringLiteral("&Edit"));
  addItem(edit, kUndo, QStringLiteral("Undo"), 0, QKeySequence::Undo);
  addItem(edit, kRedo, QStringLiteral("Redo"), 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit->addSeparator();
  // The Mac delete key is Backspace here: Delete alone, and with Command.
  addItem(edit, kDelete, QStringLiteral("Delete"), kMIDeleteTag, QKeySequence(Qt::Key_Backspace));
  addItem(edit, kDeleteContainer, QStringLiteral("Delete Container"), kMIDeleteContainerTag,
          QKeySequence(Qt::CTRL | Qt::Key_Backspace));

  QMenu* audio = addMenu(nullptr, kAudioMenu, QStringLiteral("&Audio"));
  // Space plays through the key table, so the title only shows it.
  addItem(audio, kPlay, QStringLiteral("Play\tSpace"), kMIPlayTag, {});
  audio->addSeparator();
  addMenu(audio, kProcessorMenu, QStringLiteral("Effect"));
  addMenu(audio, kVirtualOutputMenu1, QStringLiteral("Virtual Output"));
  audio->addSeparator();
  QMenu* process = addMenu(audio, kProcessMenu, QStringLiteral("Process"));
  for (const MIProcessingActionItem& item : kMIProcessingActionItems)
    addItem(process, item.id, QString::fromLatin1(item.title), 0, {});
  addItem(audio, kRenderClip, QStringLiteral("Render Clip"), 0, {});
  addItem(audio, kMerge, QStringLiteral("Merge"), 0, {});
  QMenu* video = addMenu(nullptr, kVideoMenu, QStringLiteral("&Video"));
  addMenu(video, kVideoProcessorMenu, QStringLiteral("Video Effect"));
  QMenu* arrange = addMenu(nullptr, kArrangeMenu, QStringLiteral("A&rrange"));
  (void)arrange;
  QMenu* view = addMenu(nullptr, kViewMenu, QStringLiteral("V&iew"));
  addMenu(view, kGridMenu, QStringLiteral("Grid"));
  addMenu(nullptr, kHelpMenu, QStringLiteral("&Help"));
  QMenu* debug = addMenu(nullptr, kDebugMenu, QStringLiteral("&Debug"));
  addItem(debug, kDebugErrorPanel, QStringLiteral("Error Panel..."), 0, {});
  addItem(debug, kDebugDuplicateMany, QStringLiteral("Duplicate Many..."), 0, {});
  addItem(debug, kDebugStacking, QStringLiteral("Choose Stacking..."), 0, {});
  addItem(debug, kDebugRouting, QStringLiteral("Change Internal Audio Routing..."), 0, {});
  addItem(debug, kDebugRename, QStringLiteral("Rename..."), 0, {});
  addItem(debug, kDebugInsertSilence, QStringLiteral("Insert Silence..."), 0, {});
  addItem(debug, kDebugDockBar, QStringLiteral("Dock Bar"), 0, {});

  // The palettes retitle their items ("Show Time", "Hide Time") by tag.
  QMenu* window = addMenu(nullptr, kWindowMenu, QStringLiteral("&Window"));
  addItem(window, kViewerHalfSize, QStringLiteral("Half Size"), 611, {});
  addItem(window, kViewerNormalSize, QStringLiteral("Normal Size"), 612, {});
  addItem(window, kViewerDoubleSize, QStringLiteral("Double Size"), 613, {});
  addItem(window, kViewerFullScreen, QStringLiteral("Full Screen"), 614, {});
  addItem(window, kHideViewer, QStringLiteral("Hide Viewer"), 615, {});
  window->addSeparator();
  addItem(window, kShowPlayback, QStringLiteral("Show Playback"), 69, {});
  addItem(window, kShowOverview, QStringLiteral("Show Overview"), 64, {});
  addItem(window, kShowTime, QStringLiteral("Show Time"), 65, {});
  addItem(window, kShowInfoPalette, QStringLiteral("Show Info"), 67, {});
  addItem(window, kShowMixer, QStringLiteral("Show Mixer"), 66, {});
  addItem(window, kShowPerformanceMeter, QStringLiteral("Show Performance Meter"), 68, {});
  window->addSeparator();
  addItem(window, kArrangePalettes, QStringLiteral("Arrange Palettes"), 0, {});

  fLocalEditMenu = std::make_unique<QMenu>(QStringLiteral("Edit"));
  fLocalEditMenu->setObjectName(QStringLiteral("menu.localEdit"));
  addItem(fLocalEditMenu.get(), kShowInfo, QStringLiteral("Show Info"), kMIShowInfoTag, {});
  addMenu(fLocalEditMenu.get(), kVirtualOutputMenu2, QStringLiteral("Virtual Output"));
  addItem(fMenusById.at(QString::fromLatin1(kVideoMenu)), kTextClip, QStringLiteral("Create Text Clip..."), 0, {});
}

MIActionRegistry::~MIActionRegistry() { QObject::disconnect(fFocusLog); }

QMenu* MIActionRegistry::addMenu(QMenu* parent, const char* id, const QString& title) {
  QMenu* menu = nullptr;
  if (parent == nullptr) {
    fTopMenus.push_back(std::make_unique<QMenu>(title));
    menu = fTopMenus.back().get();
  } else {
    menu = parent->addMenu(title);
  }
  menu->setObjectName(QString::fromLatin1(id));
  QAction* own = menu->menuAction();
  own->setObjectName(QString::fromLatin1(id));
  own->setData(0);
  fActions.push_back(own);
  fById[own->objectName()] = own;
  fMenusById[own->objectName()] = menu;
  QObject::connect(menu, &QMenu::aboutToShow, [this, menu] {
    validateNow();
    if (fLogMenus) LogMenu(*menu);
  });
  return menu;
}

QAction* MIActionRegistry::addItem(QMenu* menu, const char* id, const QString& title, int tag,
                                   const QKeySequence& shortcut) {
  QAction* item = menu->addAction(title);
  item->setObjectName(QString::fromLatin1(id));
  item->setData(tag);
  item->setShortcut(shortcut);
  // Menu shortcuts work from every window, palettes included, as a menu bar shared by all
  // windows would.
  item->setShortcutContext(Qt::ApplicationShortcut);
  item->setEnabled(false);
  QObject::connect(item, &QAction::triggered, [this, item] {
    const auto it = fHandled.find(item);
    if (it == fHandled.end() || !it->second.handler) return;
    // A handler may replace itself while it runs.
    const std::function<void()> handler = it->second.handler;
    runItem(item->objectName(), handler);
  });
  fActions.push_back(item);
  fById[item->objectName()] = item;
  return item;
}

QAction* MIActionRegistry::addMenuItem(const QString& menuId, const QString& id, const QString& title, int tag,
                                      const QKeySequence& shortcut) {
  QMenu* target = menu(menuId);
  if (target == nullptr || id.isEmpty() || fById.count(id) != 0) return nullptr;
  const QByteArray latin = id.toLatin1();
  return addItem(target, latin.constData(), title, tag, shortcut);
}

QMenu* MIActionRegistry::addSubmenu(const QString& parentMenuId, const QString& id, const QString& title) {
  QMenu* parent = menu(parentMenuId);
  if (parent == nullptr || id.isEmpty() || fById.count(id) != 0) return nullptr;
  const QByteArray latin = id.toLatin1();
  return addMenu(parent, latin.constData(), title);
}

QAction* MIActionRegistry::action(const QString& id) const {
  const auto it = fById.find(id);
  return it != fById.end() ? it->second : nullptr;
}

QMenu* MIActionRegistry::menu(const QString& id) const {
  const auto it = fMenusById.find(id);
  return it != fMenusById.end() ? it->second : nullptr;
}

QMenu* MIActionRegistry::localEditMenu() const { return fLocalEditMenu.get(); }

void MIActionRegistry::setHandler(const QString& id, std::function<void()> handler, std::function<bool()> enabled) {
  QAction* item = action(id);
  if (item == nullptr || item->menu() != nullptr) return;
  if (!handler) {
    fHandled.erase(item);
    item->setEnabled(false);
    return;
  }
  fHandled[item] = Handled{std::move(handler), std::move(enabled)};
  validate();
}

void MIActionRegistry::validate() {
  if (fItemsRunning > 0 && QThread::currentThread()->loopLevel() == fItemLoopLevel) return;
  validateNow();
}

void MIActionRegistry::validateNow() {
  ++fValidations;
  if (fPrologue) MIRunUserAction([&] { fPrologue(); });
  for (auto& entry : fHandled) {
    const Handled& handled = entry.second;
    bool on = true;
    if (handled.enabled) MIRunUserAction([&] { on = handled.enabled(); });
    entry.first->setEnabled(on);
  }
  // A menu with nothing in it (yet) is not offered as an empty list.
  for (const auto& [id, menu] : fMenusById)
    menu->menuAction()->setVisible(!menu->actions().isEmpty());
}

void MIActionRegistry::fillMenuBar(QMenuBar& bar) const {
  for (const auto& menu : fTopMenus) bar.addMenu(menu.get());
}

QAction* MIActionRegistry::searchForMenuItemWithTag(const QMenuBar& bar, int tag) {
  const QList<QAction*> top = bar.actions();
  if (QAction* found = ItemWithTag(top, tag)) return found;
  for (QAction* item : top) {
    const QMenu* menu = item->menu();
    if (menu == nullptr) continue;
    if (QAction* found = ItemWithTag(menu->actions(), tag)) return found;
    for (QAction* inner : menu->actions()) {
      if (inner->menu() == nullptr) continue;
      if (QAction* found = ItemWithTag(inner->menu()->actions(), tag)) return found;
    }
  }
  return nullptr;
}
