#pragma once
// The mixer's window content: one strip per real stereo output of the device (right pane) and one
// per displayed virtual output, stereo then mono (left pane), over the mixing model of the
// current document. It follows the current document, rebuilds when the displayed virtual
// outputs grow or the output device changes, passes the engine's fader and solo
// notifications to the strips, and drives the meters from a GUI-thread clock at 24 Hz that
// runs only while the window is shown and up to date.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

#include "Source/MI/Model/MIObjCProxyListener.h"
#include "Source/MI/Palettes/MIMixerPartController.h"

class MIDivirizDocument;
class QLabel;
class QScrollArea;
class QSplitter;
class TVostDoc;

class MIMixerView : public QWidget, public MINotificationTarget {
 public:
  // The meter clock's period: 24 passes a second.
  static constexpr int kMeterPeriodMs = 1000 / 24;
  // Shown when a change of output device left no player to mix into.
  static constexpr const char* kNoPlayerReason = "No audio output device is open.";

  explicit MIMixerView(QWidget* parent = nullptr);
  ~MIMixerView() override;

  // Rebuilds the strips for the document (null empties the mixer).
  void updateContent(MIDivirizDocument* document);
  // The same for an engine document alone.
  void updateContentForVostDoc(TVostDoc* doc);
  void emptyContent();
  bool isUpToDate() const { return fUptoDate; }

  // The meter clock.
  void spawnDrawingThread();
  void terminateDrawingThread();
  bool isMeterClockRunning() const { return fMeterClock.isActive(); }
  // One pass of the clock; the number of meters that repainted.
  int meterPass();

  // Engine notifications, on the GUI thread.
  void notificationReceived(unsigned long code, void* param) override;

  void currentDocumentChanged(MIDivirizDocument* document);
  void documentRemoved(MIDivirizDocument* document);

  // Undo and Redo act on the document while the mixer is in front.
  bool ignoresUndoRedoActions() const { return true; }
  // The menu's arrow keys work unless a strip's text field is being edited.
  bool ignoreArrowKeys() const;

  const std::vector<std::unique_ptr<MIMixerPartController>>& realParts() const { return fRealMixerParts; }
  const std::vector<std::unique_ptr<MIMixerPartController>>& virtualParts() const { return fVirtualMixerParts; }
  const std::vector<std::unique_ptr<MIMixerPartController>>& virtualMonoParts() const {
    return fVirtualMonoMixerParts;
  }
  // Why the mixer is empty (empty text while it shows strips).
  QString emptyReason() const;
  QSplitter* splitView() const { return fSplitView; }
  // The split view's layout rule: neither pane narrower than a strip nor wider than its
  // strips, the divider on a strip boundary.
  void resizeSubviewsOfSplitView();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> documentEdited();
  void createRealMixerParts();
  void createVirtualMixerParts();
  void setEmptyReason(const QString& reason);
  MIMixerPartController* part(const std::vector<std::unique_ptr<MIMixerPartController>>& parts,
                              unsigned long index) const;
  void soloChanged(const std::vector<std::unique_ptr<MIMixerPartController>>& parts, long soloed);

  QSplitter* fSplitView = nullptr;
  QScrollArea* fScrollRealMixerPartView = nullptr;
  QScrollArea* fScrollVirtuelMixerPartView = nullptr;
  QWidget* fRealMixerPartContainer = nullptr;
  QWidget* fVirtualMixerPartContainer = nullptr;
  QLabel* fEmptyLabel = nullptr;
  std::vector<std::unique_ptr<MIMixerPartController>> fRealMixerParts;
  std::vector<std::unique_ptr<MIMixerPartController>> fVirtualMixerParts;
  std::vector<std::unique_ptr<MIMixerPartController>> fVirtualMonoMixerParts;
  bool fUptoDate = false;
  QTimer fMeterClock;
  std::unique_ptr<MIObjCProxyListener> fListener;
  TVostDoc* fVostDoc = nullptr;
  QPointer<MIDivirizDocument> fDocument;
  bool fLayingOut = false;
  // The last output-device change left no player.
  bool fDeviceLost = false;
};
