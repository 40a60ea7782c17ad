/*
 * Shows the current document's picture in a small palette window or, on request, in a separate
 * full-screen window. What it knows of the document comes through the callbacks in fHost, asked
 * anew at each use. A document change rebuilds the movie view, places the window by its top-left
 * corner, then sizes it from codec and magnification; the size items of the menu reach the same
 * sizing code. refreshPicture feeds just one view, the full-screen one while it exists, so
 * creating and clearing that pointer redirects the picture. fMovingItself is set around the
 * viewer's own placing, which keeps those moves out of the document's settings.
 */
#include "Source/MI/Palettes/MIViewerController.h"

#include <QAction>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIFullScreenRules.h"
#include "Source/MI/Model/MIViewerRules.h"
#include "Source/MI/Palettes/MIFullScreenVideoWindow.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Palettes/MIScreenGeometry.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIToolkit.h"

namespace {
MIViewerController* gSharedViewer = nullptr;
} // namespace

MIViewerController::MIViewerController(MIPaletteController& controller, MIViewerHost host)
    : MIDivirizPalette(controller), fHost(std::move(host)) {
  gSharedViewer = this;
  using namespace MIActionId;
  // The numbers are the tags the registry gives these same items; validateViewerItem picks its
  // rule by them.
  wireItem(kViewerHalfSize, 611, [this] { viewBackstageHalfx(); });
  wireItem(kViewerNormalSize, 612, [this] { viewBackstage1x(); });
  wireItem(kViewerDoubleSize, 613, [this] { viewBackstage2x(); });
  wireItem(kViewerFullScreen, 614, [this] { setFullScreen(true); });
  wireItem(kHideViewer, 615, [this] { hide(); });
}

MIViewerController::~MIViewerController() {
  // The handlers and validators capture this. An empty handler makes the registry drop its entry
  // and disable the item, so no later validation calls into a destroyed viewer.
  if (MIActionRegistry* actions = paletteController().actions())
    for (const char* id : {MIActionId::kViewerHalfSize, MIActionId::kViewerNormalSize, MIActionId::kViewerDoubleSize,
                           MIActionId::kViewerFullScreen, MIActionId::kHideViewer})
      actions->setHandler(QString::fromLatin1(id), {});
  // A viewer constructed later has taken over the pointer, and destroying the earlier one must not
  // clear it.
  if (gSharedViewer == this) gSharedViewer = nullptr;
  // The full-screen window is created without a parent, so nothing else here deletes it. The
  // pointer is null if full screen was never used, and deleting null does nothing.
  delete fFullScreenWindow.data();
}

MIViewerController* MIViewerController::sharedViewerController() { return gSharedViewer; }

void MIViewerController::wireItem(const char* id, int tag, std::function<void()> action) {
  MIActionRegistry* actions = paletteController().actions();
  if (actions == nullptr) return;
  QAction* item = actions->action(QString::fromLatin1(id));
  if (item == nullptr) return;
  item->setCheckable(tag != 615);
  // setHandler can validate at once, while the constructor is still running, so validateViewerItem
  // may rely only on fHost and fields that already have their initial values.
  actions->setHandler(QString::fromLatin1(id), std::move(action), [this, tag, item] { return validateViewerItem(tag, item); });
}

QWidget* MIViewerController::buildWindow() {
  auto* window = new QWidget;
  window->setWindowTitle(QStringLiteral("Viewer"));
  auto* layout = new QVBoxLayout(window);
  // Without margins here and in the inner layout, the movie view gets the whole content area,
  // which setMagnificationForDocument sizes to the exact picture.
  layout->setContentsMargins(0, 0, 0, 0);
  fMovieViewContainer = new QWidget(window);
  fMovieViewContainer->setObjectName(QStringLiteral("fMovieViewContainer"));
  auto* inner = new QVBoxLayout(fMovieViewContainer);
  inner->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fMovieViewContainer);
  window->resize(320, 240);
  return window;
}

void MIViewerController::registerSelf() { paletteController().registerPaletteController(this, false); }

void MIViewerController::windowWasLoaded() {
  window()->installEventFilter(this);
  window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

bool MIViewerController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && event->type() == QEvent::Move && !fMovingItself) windowDidMove();
  return MIDivirizPalette::eventFilter(watched, event);
}

MIMovieView* MIViewerController::movieView() {
  window();
  return fMovieView.data();
}

QWidget* MIViewerController::movieViewContainer() {
  window();
  return fMovieViewContainer.data();
}

void MIViewerController::setShowsMovie(bool shows) {
  window();
  // Leaving full screen comes before the views are replaced, because it restores the magnification
  // and sends the picture back to the window's own view.
  if (isFullScreen()) setFullScreen(false);
  if (fMovieView != nullptr) {
    fMovieView->setPicture(QTImage());
    fMovieView->hide();
    // Deletion waits for the event loop, so the view is emptied and hidden at once and the pointer
    // cleared by hand; a QPointer turns null by itself only when the object is really destroyed.
    fMovieView->deleteLater();
    fMovieView = nullptr;
  }
  fShowsMovie = shows;
  if (!shows) return;
  fMovieView = new MIMovieView(fMovieViewContainer);
  fMovieViewContainer->layout()->addWidget(fMovieView);
  fMovieView->show();
  refreshPicture();
}

void MIViewerController::refreshPicture() {
  if (!fHost.currentPicture) return;
  // While full screen the picture goes there; the viewer's own view shows none.
  if (fFullScreenMovieView != nullptr)
    fFullScreenMovieView->setPicture(fHost.currentPicture());
  else if (fMovieView != nullptr)
    fMovieView->setPicture(fHost.currentPicture());
}

MIFullScreenVideoWindow* MIViewerController::fullScreenWindow() {
  // Created at first use and then kept: leaving full screen only orders it out, and the next entry
  // uses it again.
  if (fFullScreenWindow == nullptr) {
    fFullScreenWindow = new MIFullScreenVideoWindow;
    fFullScreenWindow->setKeyHandler([this] { setFullScreen(false); });
  }
  return fFullScreenWindow;
}

// There is no separate flag for the mode. The window's visibility is the state, so hiding it by
// another route also counts as having left.
bool MIViewerController::isFullScreen() const { return fFullScreenWindow != nullptr && fFullScreenWindow->isVisible(); }

bool MIViewerController::canGoFullScreen() const {
  const bool hasDocument = fHost.currentDocument && fHost.currentDocument() != nullptr;
  // A negative codec type means there is no movie; zero is a valid type.
  const bool hasMovie = fHost.workingCodecType && fHost.workingCodecType() >= 0;
  return hasDocument && hasMovie && fShowsMovie && (fMovieView != nullptr || fFullScreenMovieView != nullptr);
}

void MIViewerController::setFullScreen(bool on) {
  if (on == isFullScreen()) return;
  if (on) {
    // Without a movie there is no picture to size the full screen by.
    if (!canGoFullScreen()) return;
    QScreen* screen = fScreenPicker ? fScreenPicker() : MIPickScreenController::sharedPickScreenController().pickScreen();
    // Choosing a screen can let other events run, and the document or its movie may be gone
    // afterwards, so the conditions are tested a second time.
    if (screen == nullptr || !canGoFullScreen()) return;
    MIFullScreenVideoWindow* fullScreen = fullScreenWindow();
    fullScreen->makeKeyAndOrderFront(screen);
    // Saved before the next line overwrites it. Entering at 2.0 keeps 2.0 here while
    // fMagnification and the document's setting read 1.0; leaving writes 2.0 back to both.
    fCurrentMagnification = fMagnification;
    setMagnification(1.0f);
    if (fMovieView != nullptr) fMovieView->setPicture(QTImage());
    const MIViewerPictureSize box = MIViewerPictureSizeForCodec(fHost.workingCodecType ? fHost.workingCodecType() : -1);
    const QRect screenFrame = screen->geometry();
    // Only the screen's width and height go in, not its desktop position, because the result
    // places a child view inside the full-screen window.
    const NSRect r = MIFullScreenPictureRect(static_cast<float>(box.width), static_cast<float>(box.height),
                                             static_cast<float>(screenFrame.width()), static_cast<float>(screenFrame.height()));
    fFullScreenMovieView = new MIMovieView(fullScreen);
    fFullScreenMovieView->setObjectName(QStringLiteral("fFullScreenMovieView"));
    fFullScreenMovieView->setGeometry(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                      static_cast<int>(r.height));
    fFullScreenMovieView->show();
    refreshPicture();
    fullScreen->update();
    if (screen == MIMenubarScreen()) fullScreen->showMenuBarUnderMouse(true);
    return;
  }
  setMagnification(fCurrentMagnification);
  if (fFullScreenWindow != nullptr) {
    fFullScreenWindow->showMenuBarUnderMouse(false);
    fFullScreenWindow->orderOut();
  }
  if (fFullScreenMovieView != nullptr) {
    fFullScreenMovieView->setPicture(QTImage());
    fFullScreenMovieView->hide();
    fFullScreenMovieView->deleteLater();
    // Must be null before refreshPicture below, which would otherwise send the picture to the view
    // awaiting deletion and leave the palette's own view empty.
    fFullScreenMovieView = nullptr;
  }
  refreshPicture();
}

void MIViewerController::show(bool activate) {
  if (isFullScreen()) setFullScreen(false);
  MIDivirizPalette::show(activate);
  QObject* document = fHost.currentDocument ? fHost.currentDocument() : nullptr;
  // Closing the window discards the movie view, so each show builds a new one when there is a
  // document.
  setShowsMovie(document != nullptr);
  if (document != nullptr && fHost.setPosterOnSeek) fHost.setPosterOnSeek();
}

void MIViewerController::currentDocumentChanged(QObject* document) {
  window();
  // While notifications are ignored, the old view, position and magnification all stay as they
  // are.
  if (fShouldIgnoreNotifications) return;
  setShowsMovie(document != nullptr);
  MIDocumentSettings* settings = document != nullptr && fHost.settings ? fHost.settings() : nullptr;
  // Position: the document's, else the frame saved in the user defaults, else where it is.
  std::optional<NSPoint> topLeft;
  if (settings != nullptr)
    if (auto p = settings->point(kMISettingViewerTopLeftLocation))
      topLeft = NSPoint{static_cast<float>(p->x), static_cast<float>(p->y)};
  // Frames are y-up with their origin at the bottom left, so the top edge is y plus height: y 100
  // and height 240 give 340.
  if (!topLeft)
    if (auto saved = paletteController().defaults().read(MIWindowFrameKey(nibName()), MIDefaultKind::kString))
      if (auto frame = MISavedFrameFromString(std::get<std::string>(*saved)))
        topLeft = NSPoint{frame->x, frame->y + frame->height};
  if (!topLeft) {
    const NSRect frame = windowFrame();
    topLeft = NSPoint{frame.x, frame.y + frame.height};
  }
  // Placed before it is sized, since the sizing below starts from the frame the window has by
  // then. Without a document the window is still placed, but neither sized nor shown.
  setWindowFrameTopLeftCorner(*topLeft);
  if (document != nullptr) {
    float magnification = MIViewerPictureSizeForCodec(fHost.workingCodecType ? fHost.workingCodecType() : -1).defaultMagnification;
    // A stored value replaces the codec's default only if it is a magnification the viewer
    // accepts.
    if (settings != nullptr)
      if (auto stored = settings->real(kMISettingViewerMagnification); stored && MIIsViewerMagnification(*stored))
        magnification = static_cast<float>(*stored);
    setMagnificationForDocument(magnification, document);
    // The base class's show is enough; this class's own would rebuild the movie view made above.
    MIDivirizPalette::show(false);
  }
}

void MIViewerController::documentRemoved() { setShowsMovie(false); }

void MIViewerController::windowWillClose() {
  MIDivirizPalette::windowWillClose();
  setShowsMovie(false);
}

void MIViewerController::setMagnification(float magnification) {
  setMagnificationForDocument(magnification, fHost.currentDocument ? fHost.currentDocument() : nullptr);
}

void MIViewerController::setMagnificationForDocument(float magnification, QObject* document) {
  // Without a document even fMagnification keeps its value.
  if (document == nullptr) return;
  fMagnification = magnification;
  if (MIDocumentSettings* settings = fHost.settings ? fHost.settings() : nullptr)
    settings->setReal(kMISettingViewerMagnification, magnification);
  const MIViewerPictureSize picture = MIViewerPictureSizeForCodec(fHost.workingCodecType ? fHost.workingCodecType() : -1);
  const int contentW = static_cast<int>(picture.width * magnification);
  const int contentH = static_cast<int>(picture.height * magnification);
  QWidget* w = window();
  const QRect outer = w->frameGeometry();
  const QRect inner = w->geometry();
  // The frame includes the title bar and borders, the picture size does not. A picture 480 high at
  // 0.5 needs 240 of content; with 28 of decoration the frame becomes 268 high.
  const float extraW = static_cast<float>(outer.width() - inner.width());
  const float extraH = static_cast<float>(outer.height() - inner.height());
  const NSRect frame = MIViewerFrameForSize(MIScreenGeometry::windowFrame(*w), contentW + extraW, contentH + extraH,
                                            MIScreenGeometry::visibleFrameOfWindowScreen(*w));
  // The title bar: a close box only when the window is wide enough for one.
  const bool closeBox = MIViewerNeedsCloseBox(frame.width);
  // Qt hides a window when its flags are set, so they are touched only if the close box really
  // changes, and a window that was visible is shown again.
  if (w->windowFlags().testFlag(Qt::WindowCloseButtonHint) != closeBox) {
    const bool visible = w->isVisible();
    Qt::WindowFlags flags = w->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    flags.setFlag(Qt::WindowCloseButtonHint, closeBox);
    flags.setFlag(Qt::WindowMinMaxButtonsHint, false);
    w->setWindowFlags(flags);
    if (visible) w->show();
  }
  fMovingItself = true;
  // The fixed size changes before the frame is set, as the old one would hold the window to its
  // former size.
  w->setFixedSize(contentW, contentH);
  MIScreenGeometry::setWindowFrame(*w, frame);
  fMovingItself = false;
}

bool MIViewerController::hasCloseBox() { return window()->windowFlags().testFlag(Qt::WindowCloseButtonHint); }

void MIViewerController::setWindowFrameTopLeftCorner(NSPoint topLeft) {
  QWidget* w = window();
  const NSRect frame = MIScreenGeometry::windowFrame(*w);
  fMovingItself = true;
  // The inverse of windowDidMove: a top edge at 700 with height 268 puts the origin at y 432.
  MIScreenGeometry::setWindowFrame(*w, {topLeft.x, topLeft.y - frame.height, frame.width, frame.height});
  fMovingItself = false;
}

void MIViewerController::viewBackstage(float magnification) {
  // Full screen must end before the new size is set. Entered at 2.0, with half size then chosen,
  // leaving restores 2.0 and the next line sets 0.5; in the other order show would put 2.0 back
  // over it.
  if (isFullScreen()) setFullScreen(false);
  setMagnification(magnification);
  show(false);
}

void MIViewerController::windowDidMove() {
  MIDocumentSettings* settings = fHost.settings ? fHost.settings() : nullptr;
  if (settings == nullptr) return;
  const NSRect frame = MIScreenGeometry::windowFrame(*window());
  // The top-left corner does not depend on the height, so the stored point also suits a window
  // reopened at another magnification.
  settings->setPoint(kMISettingViewerTopLeftLocation, MISettingsPoint{frame.x, frame.y + frame.height});
}

bool MIViewerController::validateViewerItem(int tag, QAction* item) {
  const bool hasDocument = fHost.currentDocument && fHost.currentDocument() != nullptr;
  if (!hasDocument) return false;
  // A checkable action flips its own mark when triggered. The registry validates after an item has
  // run, and clearing the mark here lets the lines below set it from the real state.
  item->setChecked(false);
  if (tag == 614) {
    item->setChecked(isFullScreen());
    return isFullScreen() || canGoFullScreen();
  }
  // With the viewer hidden the size items stay enabled, because choosing one also shows it; only
  // hiding makes no sense then.
  if (!isVisible()) return tag != 615;
  // Exact comparison works because 0.5, 1.0 and 2.0 are represented exactly in a float.
  if (tag == 611) item->setChecked(fMagnification == 0.5f);
  if (tag == 612) item->setChecked(fMagnification == 1.0f);
  if (tag == 613) item->setChecked(fMagnification == 2.0f);
  return true;
}
