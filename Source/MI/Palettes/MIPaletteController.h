#pragma once
// The one palette registry of the application (MIPaletteRegistry) with its widgets side:
// it owns the palettes made through addPalette, registers the Tab key commands (Tab toggles
// every palette; Alt-Tab and Shift-Tab show them all and lay them out anew), handles the
// "Arrange Palettes" item, lays the palettes out again when screens come, go or change,
// and saves their visibility and frames at quit.
//
// The application makes it before launching finishes, adds its palettes in table order,
// calls showAllPalettes() once launching has finished, setDontShowPalettes(true) plus
// hideAllPalettes() when the last document goes and setDontShowPalettes(false) plus
// showAllPalettes() when one comes, and applicationWillTerminate() at quit.
//
//   MIPaletteController palettes(userDefaults, &actionRegistry, [&] { return hasDocument(); });
//   palettes.addPalette<MIPlayStopPauseController>(...extra constructor arguments...);
//
// Main thread only.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Source/MI/Model/MIPaletteRegistry.h"
#include "Source/MI/Palettes/MIDivirizPalette.h"

class MIActionRegistry;
class MIUserDefaultsPort;

class MIPaletteController : public QObject {
  Q_OBJECT

public:
  // `actions` (may be null) holds the palettes' menu items; `hasCurrentDocument` enables
  // them; `screens` answers the attached screens (by default the real ones).
  MIPaletteController(MIUserDefaultsPort& defaults, MIActionRegistry* actions,
                      std::function<bool()> hasCurrentDocument,
                      std::function<MIScreenList()> screens = {}, QObject* parent = nullptr);
  ~MIPaletteController() override;

  // The controller made last and still alive, or null.
  static MIPaletteController* sharedPaletteController();

  // Makes a palette (its constructor takes the controller first), runs its init() and
  // keeps it for the controller's life. Answers the palette.
  template <class T, class... Args>
  T* addPalette(Args&&... args) {
    auto palette = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T* raw = palette.get();
    fOwned.push_back(std::move(palette));
    raw->init();
    return raw;
  }

  // Called by a palette's registerSelf.
  void registerPaletteController(MIDivirizPalette* palette, bool visibleAfterLaunch);

  void hideAllPalettes() { fRegistry.hideAllPalettes(); }
  // A lay-out made before the windows were first shown did not know their borders, so it
  // runs again once they show.
  void showAllPalettes();
  void toggleShowHideAllPalettes() {
    if (fRegistry.hiddenPalettes().empty())
      hideAllPalettes();
    else
      showAllPalettes();
  }
  void repositionAllPalettes() { fRegistry.repositionAllPalettes(); }
  // Alt-Tab, Shift-Tab and "Arrange Palettes".
  void showAndArrangeAllPalettes() { fRegistry.showAndArrangeAllPalettes(); }
  void setDontShowPalettes(bool dontShow) { fRegistry.setDontShowPalettes(dontShow); }
  // Lets every palette know, then saves the registry's state; runs once.
  void applicationWillTerminate();

  // The document window's menu bar and ruler (y-up), which no palette covers when it first
  // shows, nor after a show-all (a remembered frame over them lays every palette out anew
  // below them, once the document window has settled) or an arrangement; none without a
  // document window.
  void setDocumentHead(std::function<std::optional<NSRect>()> head) {
    fDocumentHead = std::move(head);
    fRegistry.setDocumentHead(fDocumentHead);
  }
  std::optional<NSRect> documentHead() const { return fDocumentHead ? fDocumentHead() : std::nullopt; }

  MIPaletteRegistry& registry() { return fRegistry; }
  MIUserDefaultsPort& defaults() const { return fDefaults; }
  MIActionRegistry* actions() const { return fActions; }
  bool hasCurrentDocument() const { return fHasCurrentDocument && fHasCurrentDocument(); }
  // The palettes made by addPalette, in order.
  std::vector<MIDivirizPalette*> ownedPalettes() const;
  // The item of that tag among the registry's actions, or null.
  QAction* findMenuItemWithTag(int tag) const;

private:
  void watchScreens();

  MIUserDefaultsPort& fDefaults;
  std::function<std::optional<NSRect>()> fDocumentHead;
  MIActionRegistry* fActions;
  std::function<bool()> fHasCurrentDocument;
  MIPaletteRegistry fRegistry;
  std::vector<std::unique_ptr<MIDivirizPalette>> fOwned;
  bool fTerminated = false;
};
