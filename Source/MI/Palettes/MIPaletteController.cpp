/*
 * Connects the palette registry to the application: Tab key commands, the arrange menu action,
 * screen changes, showing at launch and saving at quit. The layout work is left to fRegistry,
 * while this object owns the palettes in fOwned and decides when the registry is called. Once
 * applicationWillTerminate has set fTerminated, delayed checks and screen changes no longer touch
 * the layout.
 */
#include "Source/MI/Palettes/MIPaletteController.h"

#include <QAction>
#include <QMenu>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "Source/MI/Palettes/MIScreenGeometry.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIShellApplication.h"

namespace {

MIPaletteController* gSharedPalette = nullptr;

// Option (Alt) and Shift as key-command flags.
constexpr uint32_t kOptionFlag = 0x80000;
constexpr uint32_t kShiftFlag = 0x20000;

} // namespace

// Tab alone toggles the palettes; with Option or Shift it shows and arranges them. The handlers
// capture this, so the destructor has to remove them. Without a screens function the registry
// reads the real screens.
MIPaletteController::MIPaletteController(MIUserDefaultsPort& defaults, MIActionRegistry* actions,
                                         std::function<bool()> hasCurrentDocument,
                                         std::function<MIScreenList()> screens, QObject* parent)
    : QObject(parent),
      fDefaults(defaults),
      fActions(actions),
      fHasCurrentDocument(std::move(hasCurrentDocument)),
      fRegistry(defaults, screens ? std::move(screens) : std::function<MIScreenList()>(&MIScreenGeometry::screens)) {
  gSharedPalette = this;
  if (MIShellApplication* app = MIShellApplication::instance()) {
    const QString tab = QStringLiteral("\t");
    app->registerKeyCommand(tab, 0, this, [this](const QString&, uint32_t) { toggleShowHideAllPalettes(); });
    app->registerKeyCommand(tab, kOptionFlag, this, [this](const QString&, uint32_t) { showAndArrangeAllPalettes(); });
    app->registerKeyCommand(tab, kShiftFlag, this, [this](const QString&, uint32_t) { showAndArrangeAllPalettes(); });
  }
  if (fActions != nullptr)
    fActions->setHandler(QString::fromLatin1(MIActionId::kArrangePalettes), [this] { showAndArrangeAllPalettes(); },
                         [this] { return this->hasCurrentDocument(); });
  watchScreens();
}

MIPaletteController::~MIPaletteController() {
  if (MIShellApplication* app = MIShellApplication::instance()) app->unregisterKeyCommandsForTarget(this);
  if (fActions != nullptr) fActions->setHandler(QString::fromLatin1(MIActionId::kArrangePalettes), {});
  // Palettes unregister themselves while the registry still exists.
  while (!fOwned.empty()) fOwned.pop_back();
  if (gSharedPalette == this) gSharedPalette = nullptr;
}

MIPaletteController* MIPaletteController::sharedPaletteController() { return gSharedPalette; }

void MIPaletteController::registerPaletteController(MIDivirizPalette* palette, bool visibleAfterLaunch) {
  fRegistry.registerPaletteController(palette, visibleAfterLaunch);
}

void MIPaletteController::showAllPalettes() {
  // Asked before the palettes are shown, so the answer reflects the state in which the call found
  // them.
  const bool relayout = fRegistry.shouldRepositionAllPalettes() && !fRegistry.dontShowPalettes();
  fRegistry.showAllPalettes();
  if (relayout) fRegistry.repositionAllPalettes();
  if (fRegistry.dontShowPalettes()) return;
  fRegistry.keepOffDocumentHead();
  // The document window that came with the palettes takes its place and lays out its menu
  // bar and ruler only once its events have run: look again then.
  QTimer::singleShot(0, this, [this] {
    if (!fTerminated) fRegistry.keepOffDocumentHead();
  });
}

void MIPaletteController::applicationWillTerminate() {
  if (fTerminated) return;
  // Set before anything is saved, so a second call returns at once and the work is done one time.
  // The palettes are told before the registry saves, so what they change in it is still written.
  fTerminated = true;
  for (const auto& palette : fOwned) palette->applicationWillTerminate();
  fRegistry.saveUserDefaults();
}

std::vector<MIDivirizPalette*> MIPaletteController::ownedPalettes() const {
  std::vector<MIDivirizPalette*> list;
  for (const auto& palette : fOwned) list.push_back(palette.get());
  return list;
}

QAction* MIPaletteController::findMenuItemWithTag(int tag) const {
  // Tag 0 is refused because an action without data also reads as 0 and would match. Submenus and
  // separators are skipped, and the first match wins.
  if (fActions == nullptr || tag == 0) return nullptr;
  for (QAction* item : fActions->actions())
    if (item->menu() == nullptr && !item->isSeparator() && item->data().toInt() == tag) return item;
  return nullptr;
}

void MIPaletteController::watchScreens() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without a GUI application there are no screens to follow.
  if (app == nullptr) return;
  auto relayout = [this] {
    if (!fTerminated) fRegistry.screenParametersChanged();
  };
  auto watch = [this, relayout](QScreen* screen) {
    connect(screen, &QScreen::availableGeometryChanged, this, relayout);
    connect(screen, &QScreen::geometryChanged, this, relayout);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  // A screen plugged in later needs its own geometry connections as well as an immediate relayout.
  // The lambdas hold copies of watch and relayout, since they run long after this method has
  // returned.
  connect(app, &QGuiApplication::screenAdded, this, [watch, relayout](QScreen* screen) {
    watch(screen);
    relayout();
  });
  connect(app, &QGuiApplication::screenRemoved, this, relayout);
  connect(app, &QGuiApplication::primaryScreenChanged, this, relayout);
}
