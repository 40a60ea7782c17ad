/*
 * Runs one tool window from the first request for it until quitting. init() ties the menu item to
 * this object and registers it; window() builds the widget when first asked and restores its
 * frame, and show() and hide() keep the item's title in step. An event filter on the window
 * catches its closing and its first appearance, and only after that appearance does
 * saveUserDefaults() write.
 */
#include "Source/MI/Palettes/MIDivirizPalette.h"

#include <QAction>
#include <QMenu>
#include <QEvent>
#include <QWidget>

#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Palettes/MIScreenGeometry.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIShellApplication.h"

MIDivirizPalette::MIDivirizPalette(MIPaletteController& controller) : fController(controller) {}

MIDivirizPalette::~MIDivirizPalette() {
  // The registry was given this object's address and the menu handler captures it, so both are
  // dealt with before the object goes. The item is a QPointer and may already be null.
  fController.registry().unregisterPaletteController(this);
  if (fMenuItem != nullptr && fController.actions() != nullptr)
    fController.actions()->setHandler(fMenuItem->objectName(), {});
  delete fWindow;
}

void MIDivirizPalette::init() {
  if (fInitialised) return;
  fInitialised = true;
  const std::string key = visibleDefaultName();
  // The factory value has to be registered before registerSelf(), whose visibleDefault() reads the
  // same key.
  if (!key.empty() && registersFactoryDefault())
    fController.defaults().registerDefaults({{key, MIDefaultValue(factoryVisibleDefault())}});
  registerSelf();
  if (menuTag() != 0) fMenuItem = fController.findMenuItemWithTag(menuTag());
  if (fMenuItem != nullptr && fController.actions() != nullptr) {
    fController.actions()->setHandler(fMenuItem->objectName(), [this] { toggleShowHide(); },
                                      [this] { return validateMenuItem(fMenuItem.data()); });
    updateMenu(QStringLiteral("Show"));
  }
}

bool MIDivirizPalette::visibleDefault() const {
  const std::string key = visibleDefaultName();
  if (key.empty()) return false;
  const auto value = fController.defaults().read(key, MIDefaultKind::kBool);
  return value && std::get<bool>(*value);
}

void MIDivirizPalette::registerSelf() { fController.registerPaletteController(this, visibleDefault()); }

QWidget* MIDivirizPalette::window() {
  // setWindowFrame() below calls window() again; fWindow is set by then, so that call returns here
  // instead of building a second window.
  if (fWindow != nullptr) return fWindow;
  fWindow = buildWindow();
  fWindow->setParent(nullptr, fWindow->windowFlags() | Qt::Tool);
  fWindow->setAttribute(Qt::WA_ShowWithoutActivating, true);
  if (fWindow->objectName().isEmpty()) fWindow->setObjectName(QString::fromStdString(nibName()));
  fWindow->setProperty(kMIIgnoresUndoRedoActionsProperty, ignoresUndoRedoActions());
  fWindow->setProperty(kMIIgnoreArrowKeysProperty, ignoreArrowKeys());
  fWindow->installEventFilter(this);
  // WA_Resized is set once a size has been given explicitly, so only a window without one is
  // fitted to its contents.
  if (!fWindow->testAttribute(Qt::WA_Resized)) fWindow->adjustSize();
  // The restored frame goes through the member setWindowFrame(), so it is also kept for the first
  // show. A string that yields no frame leaves the window as built.
  if (auto saved = fController.defaults().read(MIWindowFrameKey(nibName()), MIDefaultKind::kString))
    if (auto frame = MISavedFrameFromString(std::get<std::string>(*saved))) setWindowFrame(*frame);
  windowWasLoaded();
  return fWindow;
}

void MIDivirizPalette::show(bool activate) {
  QWidget* w = window();
  w->show();
  w->raise();
  if (activate) w->activateWindow();
  updateMenu(QStringLiteral("Hide"));
}

void MIDivirizPalette::hide() {
  // Unlike show(), hiding does not build the window.
  if (fWindow != nullptr) fWindow->hide();
  updateMenu(QStringLiteral("Show"));
}

void MIDivirizPalette::toggleShowHide() {
  if (isVisible())
    hide();
  else
    show(true);
}

bool MIDivirizPalette::isVisible() const { return fWindow != nullptr && fWindow->isVisible(); }

void MIDivirizPalette::updateMenu(const QString& verb) {
  if (fMenuItem != nullptr) fMenuItem->setText(verb + QLatin1Char(' ') + menuName());
}

bool MIDivirizPalette::validateMenuItem(QAction*) { return fController.hasCurrentDocument(); }

void MIDivirizPalette::windowWillClose() { updateMenu(QStringLiteral("Show")); }

bool MIDivirizPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fWindow && event->type() == QEvent::Close) windowWillClose();
  // Later shows skip this block, so a window the user has moved reappears where it was left.
  if (watched == fWindow && event->type() == QEvent::Show && !fShownOnce) {
    fShownOnce = true;
    if (fPendingFrame) {
      const NSRect frame = *fPendingFrame;
      fPendingFrame.reset();
      MIScreenGeometry::setWindowFrame(*fWindow, frame);
    }
    // Its first appearance leaves the document's menu bar and ruler in sight.
    if (const std::optional<NSRect> head = fController.documentHead()) {
      const NSRect frame = MIScreenGeometry::windowFrame(*fWindow);
      const NSRect clear = MIFrameClearOfHead(frame, *head, MIScreenGeometry::visibleFrameOfWindowScreen(*fWindow));
      if (clear.y != frame.y) MIScreenGeometry::setWindowFrame(*fWindow, clear);
    }
  }
  return QObject::eventFilter(watched, event);
}

void MIDivirizPalette::saveUserDefaults(bool visible) {
  // A window made but never shown this run (a quit without a document) has no place worth
  // keeping: what was saved before stays.
  if (fWindow == nullptr || !fShownOnce) return;
  MIUserDefaultsPort& defaults = fController.defaults();
  const std::string key = visibleDefaultName();
  // The visibility comes from the caller, not from isVisible().
  if (!key.empty()) defaults.write(key, MIDefaultValue(visible));
  const std::string nib = nibName();
  if (!nib.empty())
    defaults.write(MIWindowFrameKey(nib),
                   MIStringWithSavedFrame(MIScreenGeometry::windowFrame(*fWindow),
                                          MIScreenGeometry::visibleFrameOfWindowScreen(*fWindow)));
}

// Asking for the frame builds the window if there is none yet.
NSRect MIDivirizPalette::windowFrame() { return MIScreenGeometry::windowFrame(*window()); }

void MIDivirizPalette::setWindowFrame(const NSRect& frame) {
  QWidget* w = window();
  MIScreenGeometry::setWindowFrame(*w, frame);
  // The frame is applied at once and again at the first show; another call before that show
  // replaces it.
  if (!fShownOnce) fPendingFrame = frame;
}
