/*
 * Keeps two lists of palette pointers it does not own: all registered ones, and those the next
 * show-all brings back. Registering fills them and may raise the re-layout flag, which the next
 * permitted show-all consumes before showing anything. Hiding moves visible palettes into the
 * second list, and whether that list is empty decides which way the toggle goes. Saving at quit
 * empties both, so it has to come last.
 */
#include "Source/MI/Model/MIPaletteRegistry.h"

#include <algorithm>

#include "Source/MI/Model/MIPreferences.h"

MIPaletteRegistry::MIPaletteRegistry(MIUserDefaultsPort& defaults, std::function<MIScreenList()> screens)
    : fDefaults(defaults), fScreens(std::move(screens)) {
  fPalettes.reserve(10);
  fHiddenPalettes.reserve(10);
  // A missing key means no earlier quit has stored it, since saveUserDefaults writes it.
  if (!fDefaults.read(kMIFirstLaunchKey, MIDefaultKind::kString)) fShouldRepositionAllPalettes = true;
}

void MIPaletteRegistry::registerPaletteController(MIPalettePort* palette, bool visibleAfterLaunch) {
  // A repeated registration is dropped whole, so a palette cannot be laid out or saved twice, and
  // its first visibleAfterLaunch stands.
  if (palette == nullptr || std::find(fPalettes.begin(), fPalettes.end(), palette) != fPalettes.end()) return;
  fPalettes.push_back(palette);
  if (visibleAfterLaunch) fHiddenPalettes.push_back(palette);
  checkPalettePosition(palette);
}

void MIPaletteRegistry::unregisterPaletteController(MIPalettePort* palette) {
  std::erase(fPalettes, palette);
  std::erase(fHiddenPalettes, palette);
}

void MIPaletteRegistry::hideAllPalettes() {
  // A set that is already filled is still waiting for show-all; adding to it here would mix two
  // rounds of hiding.
  if (!fHiddenPalettes.empty()) return;
  for (MIPalettePort* palette : fPalettes) {
    if (!palette->isVisible()) continue;
    palette->hide();
    fHiddenPalettes.push_back(palette);
  }
}

void MIPaletteRegistry::showAllPalettes() {
  if (fDontShowPalettes) return;
  // Laid out before showing, so the palettes appear in their final places. The flag is cleared
  // afterwards, which makes this happen once per request.
  if (fShouldRepositionAllPalettes) {
    repositionAllPalettes();
    fShouldRepositionAllPalettes = false;
  }
  // A palette's show may reach the registry again; work on a copy.
  const std::vector<MIPalettePort*> toShow = std::move(fHiddenPalettes);
  // Emptied before the first show call, so a nested call into the registry finds nothing left to
  // show.
  fHiddenPalettes.clear();
  for (MIPalettePort* palette : toShow) palette->show();
}

void MIPaletteRegistry::toggleShowHideAllPalettes() {
  if (fHiddenPalettes.empty())
    hideAllPalettes();
  else
    showAllPalettes();
}

void MIPaletteRegistry::showAndArrangeAllPalettes() {
  showAllPalettes();
  repositionAllPalettes();
}

bool MIPaletteRegistry::showsWithDocument(const MIPalettePort* palette) const {
  return palette->showsWithEveryDocument() || palette->isVisible() ||
         std::find(fHiddenPalettes.begin(), fHiddenPalettes.end(), palette) != fHiddenPalettes.end();
}

std::vector<MIPalettePort*> MIPaletteRegistry::layoutOrder() const {
  std::vector<MIPalettePort*> order = fPalettes;
  // The stable partition keeps registration order within both groups; a plain partition could
  // shuffle the columns between lay-outs.
  std::stable_partition(order.begin(), order.end(), [this](const MIPalettePort* p) { return showsWithDocument(p); });
  return order;
}

void MIPaletteRegistry::repositionAllPalettes() {
  const std::vector<MIPalettePort*> order = layoutOrder();
  std::vector<NSRect> sizes;
  sizes.reserve(order.size());
  for (MIPalettePort* palette : order) sizes.push_back(palette->windowFrame());
  // The head is optional twice over: no function may be set, or the function may answer that there
  // is none.
  const std::optional<NSRect> head = fDocumentHead ? fDocumentHead() : std::nullopt;
  const std::vector<NSRect> frames =
      head ? MILayOutPalettesClearOf(fScreens(), sizes, *head) : MILayOutPalettes(fScreens(), sizes);
  for (size_t i = 0; i < order.size() && i < frames.size(); ++i) order[i]->setWindowFrame(frames[i]);
}

bool MIPaletteRegistry::keepOffDocumentHead() {
  const std::optional<NSRect> head = fDocumentHead ? fDocumentHead() : std::nullopt;
  if (!head) return false;
  // Hidden palettes do not trigger a lay-out, but once one is due every registered palette is
  // moved, hidden ones included.
  const bool covered = std::any_of(fPalettes.begin(), fPalettes.end(), [&head](MIPalettePort* palette) {
    return palette->isVisible() && MIFramesOverlap(palette->windowFrame(), *head);
  });
  if (covered) repositionAllPalettes();
  return covered;
}

std::vector<NSRect> MIPaletteRegistry::framesShownWithDocument() {
  const std::vector<MIPalettePort*> order = layoutOrder();
  std::vector<NSRect> frames;
  for (MIPalettePort* palette : order) frames.push_back(palette->windowFrame());
  // Only computes where the palettes would go: no window is moved and the flag stays set for the
  // next show-all. All palettes are laid out before filtering, so the indexes of frames and order
  // still match.
  if (fShouldRepositionAllPalettes) frames = MILayOutPalettes(fScreens(), frames);
  std::vector<NSRect> shown;
  for (size_t i = 0; i < order.size() && i < frames.size(); ++i)
    if (showsWithDocument(order[i])) shown.push_back(frames[i]);
  return shown;
}

bool MIPaletteRegistry::isFrameOnScreen(const NSRect& frame) const { return MIIsFrameOnScreen(fScreens(), frame); }

void MIPaletteRegistry::checkPalettePosition(MIPalettePort* palette) {
  std::optional<NSRect> frame;
  // Both a missing key and text that does not parse leave frame empty, and either one asks for a
  // new lay-out.
  if (auto saved = fDefaults.read(MIWindowFrameKey(palette->nibName()), MIDefaultKind::kString))
    frame = MISavedFrameFromString(std::get<std::string>(*saved));
  // A palette never placed (or whose saved text is no frame) has no place of its own yet:
  // its window, built in code, would open at the desktop's corner. All are laid out anew.
  if (!frame || MIPaletteFrameNeedsRelayout(fScreens(), *frame)) fShouldRepositionAllPalettes = true;
}

void MIPaletteRegistry::saveUserDefaults() {
  fDefaults.write(kMIFirstLaunchKey, std::string("NO"));
  // With nothing hidden together, this gathers the palettes now shown, so that the loop below
  // saves them as visible.
  if (fHiddenPalettes.empty()) hideAllPalettes();
  for (MIPalettePort* palette : fHiddenPalettes) {
    palette->saveUserDefaults(true);
    // Taken out of fPalettes so that the second loop does not save the same palette again as not
    // visible.
    std::erase(fPalettes, palette);
  }
  fHiddenPalettes.clear();
  for (MIPalettePort* palette : fPalettes) palette->saveUserDefaults(false);
  fPalettes.clear();
  fDefaults.synchronize();
}
