#pragma once
// The viewer palette: the current document's working movie in a movie view, sized by the
// document's working codec type times a magnification of one half, one or two, at a
// position and magnification each document remembers ("viewerTopLeftLocation",
// "viewerMagnification" in its settings). It is shown whenever a document becomes current,
// not by the registry; narrower than 180 points its title bar has no close box.

#include <QPointer>

#include <functional>
#include <optional>

#include "Source/MI/Palettes/MIDivirizPalette.h"
#include "Source/MI/Palettes/MIMovieView.h"

class MIDocumentSettings;
class MIFullScreenVideoWindow;
class QScreen;

// The current document as the viewer sees it; entries may be empty (no document).
struct MIViewerHost {
  // The current document (identity only), null for none.
  std::function<QObject*()> currentDocument;
  // Its settings, null for none.
  std::function<MIDocumentSettings*()> settings;
  // Its master movie's working codec type.
  std::function<int()> workingCodecType;
  // The movie's picture at the document's current position; null outside the movie.
  std::function<QTImage()> currentPicture;
  // Lets a stopped document's seeks show their frame.
  std::function<void()> setPosterOnSeek;
};

class MIViewerController final : public MIDivirizPalette {
public:
  MIViewerController(MIPaletteController& controller, MIViewerHost host);
  ~MIViewerController() override;

  // Shown on every change of the current document (not with none).
  bool showsWithEveryDocument() const override { return true; }

  static MIViewerController* sharedViewerController();

  std::string visibleDefaultName() const override { return "ViewerVisible"; }
  bool factoryVisibleDefault() const override { return true; }
  std::string nibName() const override { return "Viewer"; }
  bool ignoresUndoRedoActions() const override { return true; }
  bool ignoreArrowKeys() const override { return true; }

  void show(bool activate) override;
  using MIDivirizPalette::show;

  // The current document changed (null: none).
  void currentDocumentChanged(QObject* document);
  void documentRemoved();
  // A movie to show, or none; the viewer never owns the document's movie.
  void setShowsMovie(bool shows);
  bool showsMovie() const { return fShowsMovie; }
  // Fetches the current picture again (the play-bar tick and seeks call it).
  void refreshPicture();

  float magnification() const { return fMagnification; }
  void setMagnification(float magnification);
  void setMagnificationForDocument(float magnification, QObject* document);
  // Moves the window so that its top-left corner is there (y-up), size unchanged.
  void setWindowFrameTopLeftCorner(NSPoint topLeft);
  void viewBackstageHalfx() { viewBackstage(0.5f); }
  void viewBackstage1x() { viewBackstage(1.0f); }
  void viewBackstage2x() { viewBackstage(2.0f); }
  bool hasCloseBox();

  // Full screen: the picture fills the chosen screen (asked first when there are several),
  // the stored magnification reads 1.0 meanwhile and comes back afterwards. Entering needs
  // a movie in the viewer; Cancel in the screen choice changes nothing.
  void setFullScreen(bool on);
  bool isFullScreen() const;
  // The screen choice; tests give their own. Null: Cancel.
  void setScreenPicker(std::function<QScreen*()> picker) { fScreenPicker = std::move(picker); }
  MIFullScreenVideoWindow* fullScreenWindow();
  MIMovieView* fullScreenMovieView() const { return fFullScreenMovieView.data(); }
  // The viewer shows a movie that full screen can take.
  bool canGoFullScreen() const;

  bool shouldIgnoreNotifications() const { return fShouldIgnoreNotifications; }
  void setShouldIgnoreNotifications(bool ignore) { fShouldIgnoreNotifications = ignore; }

  // Enables one of the viewer's items (611 to 615) and sets its check mark.
  bool validateViewerItem(int tag, QAction* item);
  MIMovieView* movieView();
  QWidget* movieViewContainer();

protected:
  QWidget* buildWindow() override;
  void windowWasLoaded() override;
  void windowWillClose() override;
  // Never shown by the registry's show-all: a document becoming current shows it.
  void registerSelf() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void viewBackstage(float magnification);
  void windowDidMove();
  void wireItem(const char* id, int tag, std::function<void()> action);

  MIViewerHost fHost;
  QPointer<MIFullScreenVideoWindow> fFullScreenWindow;
  QPointer<MIMovieView> fFullScreenMovieView;
  std::function<QScreen*()> fScreenPicker;
  float fCurrentMagnification = 1.0f;
  QPointer<QWidget> fMovieViewContainer;
  QPointer<MIMovieView> fMovieView;
  float fMagnification = 1.0f;
  bool fShowsMovie = false;
  bool fShouldIgnoreNotifications = false;
  // A move made by the viewer itself is not the user's: it stores nothing.
  bool fMovingItself = false;
};
