#pragma once
// The registry of the floating palettes: which palettes exist, which ones to show again at
// the next show-all, the Tab toggle of all of them, their lay-out on the screens and what
// is remembered at quit. It holds no window: each palette answers through MIPalettePort,
// which the widgets' palette base class implements (and tests fake), and the screens come
// from a function, so every rule runs headless.
//
// State:
//   palettes()        every registered palette, in registration order;
//   hiddenPalettes()  the palettes the next show-all shows: those hidden together by
//                     hide-all, and at start-up those whose visibility key said visible.
// A palette hidden together with the others (Tab) is remembered at quit as visible; one
// the user hid by itself is remembered as hidden; one whose window was never loaded
// writes nothing (MIPalettePort::saveUserDefaults decides that).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIPaletteLayout.h"

class MIUserDefaultsPort;

// User-default keys of the registry.
inline constexpr const char* kMIFirstLaunchKey = "First Launch";
// A palette's saved frame is under this prefix followed by its interface name.
inline constexpr const char* kMIWindowFramePrefix = "NSWindow Frame ";
inline std::string MIWindowFrameKey(const std::string& nibName) { return kMIWindowFramePrefix + nibName; }

// One palette as the registry sees it.
class MIPalettePort {
public:
  virtual ~MIPalettePort() = default;
  // The interface name: the saved frame is under MIWindowFrameKey of it.
  virtual std::string nibName() const = 0;
  // The window is loaded and shown.
  virtual bool isVisible() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Stores the visibility under the palette's key and its frame under its frame key; a
  // palette whose window was never loaded stores nothing.
  virtual void saveUserDefaults(bool visible) = 0;
  // The window's frame, y-up (loads the window).
  virtual NSRect windowFrame() = 0;
  // Moves the window; animated only while it is shown.
  virtual void setWindowFrame(const NSRect& frame) = 0;
  // Shows on every change of document whatever its visibility key holds (the viewer).
  virtual bool showsWithEveryDocument() const { return false; }
};

class MIPaletteRegistry {
public:
  // `screens` answers the attached screens at the moment it is called, main screen first.
  // "First Launch" is read here: without it, the first show-all lays everything out.
  MIPaletteRegistry(MIUserDefaultsPort& defaults, std::function<MIScreenList()> screens);

  // Appends the palette (and to the hidden set when it is to be shown after launch), then
  // checks its saved position.
  void registerPaletteController(MIPalettePort* palette, bool visibleAfterLaunch);
  // Forgets a palette that goes away before the registry.
  void unregisterPaletteController(MIPalettePort* palette);

  // Hides every visible palette into the hidden set; nothing while that set is not empty.
  void hideAllPalettes();
  // Shows the hidden set (laid out first when flagged) and empties it; nothing while
  // palettes are not to be shown (no document).
  void showAllPalettes();
  // The Tab key: hide all when nothing is hidden together, else show all.
  void toggleShowHideAllPalettes();
  // Lays every palette out anew from the top-right corner of the main screen: first those
  // that show with a document (shown, to be shown, or showing with every document), then
  // the others, each group in registration order, so that the first make the column nearest
  // the screen's edge. The columns start below the document's menu bar and ruler when they
  // would cover them.
  void repositionAllPalettes();
  // The frames the palettes that show with a document have when they next show: laid out
  // anew when a lay-out is due, else where they are.
  std::vector<NSRect> framesShownWithDocument();
  // Show all, then lay out (Alt-Tab, Shift-Tab and the Arrange Palettes item).
  void showAndArrangeAllPalettes();
  // The screen configuration changed: lays out at once.
  void screenParametersChanged() { repositionAllPalettes(); }
  // The document window's menu bar and ruler (y-up), which the lay-outs keep clear of; none
  // while no document window shows.
  void setDocumentHead(std::function<std::optional<NSRect>()> head) { fDocumentHead = std::move(head); }
  // Lays every palette out anew, clear of the document's menu bar and ruler, when a shown
  // palette covers them (a remembered frame from another window size). True when it did.
  bool keepOffDocumentHead();
  bool isFrameOnScreen(const NSRect& frame) const;
  // Sets the re-layout flag when the palette has no saved frame, or its saved frame has no
  // top corner on a screen. The palette's window is not made for this.
  void checkPalettePosition(MIPalettePort* palette);

  void setDontShowPalettes(bool dontShow) { fDontShowPalettes = dontShow; }
  bool dontShowPalettes() const { return fDontShowPalettes; }
  bool shouldRepositionAllPalettes() const { return fShouldRepositionAllPalettes; }

  // At quit: "First Launch" becomes "NO"; the palettes shown (or hidden together) save
  // themselves visible, every other one not visible. The registry is empty afterwards.
  void saveUserDefaults();

  const std::vector<MIPalettePort*>& palettes() const { return fPalettes; }
  const std::vector<MIPalettePort*>& hiddenPalettes() const { return fHiddenPalettes; }

private:
  bool showsWithDocument(const MIPalettePort* palette) const;
  // fPalettes, those that show with a document first.
  std::vector<MIPalettePort*> layoutOrder() const;

  MIUserDefaultsPort& fDefaults;
  std::function<MIScreenList()> fScreens;
  std::function<std::optional<NSRect>()> fDocumentHead;
  std::vector<MIPalettePort*> fPalettes;
  std::vector<MIPalettePort*> fHiddenPalettes;
  bool fShouldRepositionAllPalettes = false;
  bool fDontShowPalettes = false;
};
