/*
 * Builds one strip per mixer channel of a TVostDoc and keeps the strips in step with it.
 * updateContentForVostDoc() is the centre: every route, whether a changed document, an engine
 * notification or a show event, ends there, and it tears down the old strips before making new
 * ones. fVostDoc is the document whose broadcaster fListener is subscribed to, so the two must
 * change together. fUptoDate says whether the strips match the document; while it is false, the
 * next show event tries to rebuild. The meter clock walks the strip vectors, so it is stopped
 * before they change and started again only for a visible, current mixer.
 */
#include "Source/MI/Palettes/MIMixerView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "Source/MI/Model/MIEngineNotification.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIToolkit.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

namespace {

// The scroll area takes ownership of the container. It must not resize it: the container gets its
// width from the strips laid out in it, and resizeSubviewsOfSplitView() reads that width as the
// pane's limit. One scroll step moves by one strip.
QScrollArea* Pane(QWidget* container, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidget(container);
  scroll->setWidgetResizable(false);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->horizontalScrollBar()->setSingleStep(int(mi_mixer::kStripPitch));
  scroll->horizontalScrollBar()->setPageStep(0);
  return scroll;
}

}  // namespace

MIMixerView::MIMixerView(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("MIMixer"));
  setWindowTitle(QStringLiteral("Mixer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  fSplitView = new MISplitView(this);
  fSplitView->setChildrenCollapsible(false);
  fVirtualMixerPartContainer = new QWidget;
  fVirtualMixerPartContainer->setObjectName(QStringLiteral("virtualStrips"));
  fRealMixerPartContainer = new QWidget;
  fRealMixerPartContainer->setObjectName(QStringLiteral("realStrips"));
  fScrollVirtuelMixerPartView = Pane(fVirtualMixerPartContainer, fSplitView);
  fScrollRealMixerPartView = Pane(fRealMixerPartContainer, fSplitView);
  // The order counts: the virtual pane has to be index 0, because resizeSubviewsOfSplitView()
  // pairs sizes[0] with the virtual container's width.
  fSplitView->addWidget(fScrollVirtuelMixerPartView);
  fSplitView->addWidget(fScrollRealMixerPartView);
  layout->addWidget(fSplitView);
  fEmptyLabel = new QLabel(this);
  fEmptyLabel->setObjectName(QStringLiteral("emptyReason"));
  fEmptyLabel->setAlignment(Qt::AlignCenter);
  fEmptyLabel->setWordWrap(true);
  layout->addWidget(fEmptyLabel);
  fEmptyLabel->hide();
  connect(fSplitView, &QSplitter::splitterMoved, this, [this] { resizeSubviewsOfSplitView(); });

  // Vertical scroll bars are off, so the window is held at exactly the height of a strip plus a
  // horizontal scroll bar; a lower window would cut strips with no way to reach the rest.
  const int height = MIMixerPartController::kStripHeight + fScrollRealMixerPartView->horizontalScrollBar()->sizeHint().height();
  setMinimumHeight(height);
  setMaximumHeight(height);
  resize(600 + fSplitView->handleWidth(), height);

  fMeterClock.setTimerType(Qt::PreciseTimer);
  // The division is in integers: 1000 / 24 gives 41 ms, slightly quicker than 24 passes a second.
  fMeterClock.setInterval(kMeterPeriodMs);
  connect(&fMeterClock, &QTimer::timeout, this, [this] { meterPass(); });
  fListener = std::make_unique<MIObjCProxyListener>(this);

  // Without a shared controller the mixer follows no document by itself and shows what
  // updateContent() is given.
  if (auto* controller = MIDocumentController::sharedDocumentController()) {
    connect(controller, &MIDocumentController::currentDocumentChanged, this,
            [this](MIDivirizDocument* document) { currentDocumentChanged(document); });
    connect(controller, &MIDocumentController::documentRemoved, this,
            [this](MIDivirizDocument* document) { documentRemoved(document); });
  }
}

MIMixerView::~MIMixerView() {
  terminateDrawingThread();
  // The broadcaster was handed a raw pointer to fListener, so it has to let go before the
  // unique_ptr deletes the listener.
  if (fVostDoc != nullptr) fVostDoc->GetBroadcaster()->Unsubscribe(fListener.get());
  emptyContent();
}

void MIMixerView::updateContent(MIDivirizDocument* document) {
  fDocument = document;
  updateContentForVostDoc(document != nullptr ? document->vostDocument() : nullptr);
}

// Passing the document already shown is a plain rebuild: the subscription is kept, so the listener
// is never subscribed twice to one broadcaster. A null document leaves the mixer empty, with a
// reason and fUptoDate false.
void MIMixerView::updateContentForVostDoc(TVostDoc* doc) {
  terminateDrawingThread();
  if (fVostDoc != nullptr && fVostDoc != doc) {
    fVostDoc->GetBroadcaster()->Unsubscribe(fListener.get());
    fVostDoc = nullptr;
  }
  emptyContent();
  if (doc == nullptr) {
    setEmptyReason(QStringLiteral("No document is open."));
    return;
  }
  if (fVostDoc == nullptr) {
    fVostDoc = doc;
    fVostDoc->GetBroadcaster()->Subscribe(fListener.get());
  }
  if (fDeviceLost && TVostMediaEngine::CoreAudioPlayer() == nullptr) {
    // The last change of output device left no player: the strips would mix into
    // nothing, so say why instead. (Before the first playback there is no player either,
    // but the device is there and the strips stand for its outputs.)
    setEmptyReason(QString::fromLatin1(kNoPlayerReason));
    // The subscription made above stays, so the next change of device still arrives and can bring
    // the strips back.
    return;
  }
  setEmptyReason({});
  createRealMixerParts();
  createVirtualMixerParts();
  // Runs after both create calls, since the divider's limits come from the container widths they
  // set.
  resizeSubviewsOfSplitView();
  fUptoDate = true;
  if (isVisible()) spawnDrawingThread();
}

// The reason and the strips exclude each other: any text hides the split view, and an empty text
// brings it back.
void MIMixerView::setEmptyReason(const QString& reason) {
  fEmptyLabel->setText(reason);
  fEmptyLabel->setVisible(!reason.isEmpty());
  fSplitView->setVisible(reason.isEmpty());
}

QString MIMixerView::emptyReason() const { return fEmptyLabel->text(); }

// What a strip's change does to the document the mixer shows: it is left to be saved.
std::function<void()> MIMixerView::documentEdited() {
  // fDocument is read when a strip reports a change, not when the callback is made. Being a
  // QPointer it turns null with the document, and the edit is then not recorded.
  return [this] {
    if (fDocument) fDocument->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  };
}

void MIMixerView::createRealMixerParts() {
  const MEMixingInfo* m = fVostDoc->GetMixingInfo();
  const std::string device = m->GetCurrentOutputDeviceShortName().getUTF8String();
  int x = 0;
  for (long i = 0; i < m->GetMaxStereoRAOCount(); ++i) {
    auto part = std::make_unique<MIMixerPartController>(fVostDoc, MIMixerStripKind::kRealOutput, i,
                                                        fRealMixerPartContainer);
    part->setDocumentEdited(documentEdited());
    part->setTitle(QString::fromStdString(mi_mixer::StripTitle(MIMixerStripKind::kRealOutput, i, device)));
    part->view()->move(x, 0);
    // Qt doesn't show a child added to a parent that is already visible, so each strip needs its
    // own show().
    part->view()->show();
    // Neighbours overlap by one pixel so that they share a border. Strips 60 wide would stand at
    // 0, 59 and 118.
    x = part->view()->x() + part->view()->width() - 1;
    fRealMixerParts.push_back(std::move(part));
  }
  if (!fRealMixerParts.empty()) fRealMixerPartContainer->resize(x, fRealMixerParts.back()->view()->height());
}

void MIMixerView::createVirtualMixerParts() {
  const MEMixingInfo* m = fVostDoc->GetMixingInfo();
  int x = 0;
  // x is captured by reference and carries on from one call to the next, which places the mono
  // strips directly after the stereo ones.
  const auto add = [&](MIMixerStripKind kind, long i, auto& into) {
    auto part = std::make_unique<MIMixerPartController>(fVostDoc, kind, i, fVirtualMixerPartContainer);
    part->setDocumentEdited(documentEdited());
    part->setTitle(QString::fromStdString(mi_mixer::StripTitle(kind, i, {})));
    part->view()->move(x, 0);
    part->view()->show();
    x = part->view()->x() + part->view()->width() - 1;
    into.push_back(std::move(part));
  };
  for (long i = 0; i < m->GetMaxMixerDisplayStereoVAOCount(); ++i)
    add(MIMixerStripKind::kStereoVirtual, i, fVirtualMixerParts);
  // Mono strips count from 0 again and live in their own vector, matching the indexes of the mono
  // solo notification.
  for (long i = 0; i < m->GetMaxMixerDisplayMonoVAOCount(); ++i)
    add(MIMixerStripKind::kMonoVirtual, i, fVirtualMonoMixerParts);
  fVirtualMixerPartContainer->resize(x, MIMixerPartController::kStripHeight);
}

// Drops the strips but keeps fVostDoc and its subscription; callers that leave the document must
// unsubscribe themselves.
void MIMixerView::emptyContent() {
  fUptoDate = false;
  terminateDrawingThread();
  fRealMixerParts.clear();
  fVirtualMixerParts.clear();
  fVirtualMonoMixerParts.clear();
}

void MIMixerView::spawnDrawingThread() {
  // Starting a running QTimer would restart its period, so a second call leaves it alone.
  if (!fMeterClock.isActive()) fMeterClock.start();
}

void MIMixerView::terminateDrawingThread() { fMeterClock.stop(); }

int MIMixerView::meterPass() {
  int repainted = 0;
  for (auto* parts : {&fRealMixerParts, &fVirtualMixerParts, &fVirtualMonoMixerParts})
    for (const auto& part : *parts) repainted += part->updateVUMeters();
  return repainted;
}

MIMixerPartController* MIMixerView::part(const std::vector<std::unique_ptr<MIMixerPartController>>& parts,
                                               unsigned long index) const {
  // A negative number from a notification becomes a huge unsigned index and gives null here too.
  return index < parts.size() ? parts[index].get() : nullptr;
}

// soloed is a strip's index, or -1 when no strip is soloed. With four strips and soloed 2, strips
// 0, 1 and 3 get false and strip 2 is left as it is; a later -1 matches no index, so all four get
// true.
void MIMixerView::soloChanged(const std::vector<std::unique_ptr<MIMixerPartController>>& parts, long soloed) {
  for (size_t i = 0; i < parts.size(); ++i)
    if (long(i) != soloed) parts[i]->setSoloAndMuteButtonState(soloed == -1);
}

void MIMixerView::notificationReceived(unsigned long code, void* param) {
  // The pointer carries a number, not an address. The signed form keeps the -1 of the solo codes;
  // the unsigned one is for part().
  const auto p = static_cast<long>(reinterpret_cast<intptr_t>(param));
  const auto index = static_cast<unsigned long>(p);
  using N = MIEngineNotification;
  switch (static_cast<N>(code)) {
    case N::kOutputDeviceChanged:
      // Set only by a device change, so a rebuild for a new output count keeps the last finding.
      fDeviceLost = TVostMediaEngine::CoreAudioPlayer() == nullptr;
      [[fallthrough]];
    case N::kMixerVAOCountChanged:
      if (fDocument)
        updateContent(fDocument.data());
      else
        updateContentForVostDoc(fVostDoc);
      break;
    case N::kMixerStereoVAOLeftFollowed:
      if (auto* s = part(fVirtualMixerParts, index)) s->leftSliderChanged();
      break;
    case N::kMixerStereoVAORightFollowed:
      if (auto* s = part(fVirtualMixerParts, index)) s->rightSliderChanged();
      break;
    case N::kMixerRAOLeftFollowed:
      if (auto* s = part(fRealMixerParts, index)) s->leftSliderChanged();
      break;
    case N::kMixerRAORightFollowed:
      if (auto* s = part(fRealMixerParts, index)) s->rightSliderChanged();
      break;
    case N::kMixerMonoVAOSoloChanged: soloChanged(fVirtualMonoMixerParts, p); break;
    case N::kMixerStereoVAOSoloChanged: soloChanged(fVirtualMixerParts, p); break;
    case N::kMixerRAOSoloChanged: soloChanged(fRealMixerParts, p); break;
    default: break;
  }
}

void MIMixerView::currentDocumentChanged(MIDivirizDocument* document) {
  // A hidden mixer is just marked stale, which spares a rebuild for each switch; showEvent()
  // catches up.
  if (isVisible())
    updateContent(document);
  else
    fUptoDate = false;
}

void MIMixerView::documentRemoved(MIDivirizDocument* document) {
  terminateDrawingThread();
  // The document's broadcaster goes with it: leave it now, while it is still there.
  if (document != nullptr && fVostDoc != nullptr && document->vostDocument() == fVostDoc) {
    fVostDoc->GetBroadcaster()->Unsubscribe(fListener.get());
    // Cleared so that the update below doesn't unsubscribe a second time from a document on its
    // way out.
    fVostDoc = nullptr;
  }
  updateContent(nullptr);
}

bool MIMixerView::ignoreArrowKeys() const {
  QWidget* focus = QApplication::focusWidget();
  // False only while the focus is in a line edit inside this view; a text field elsewhere doesn't
  // count.
  return !(focus != nullptr && isAncestorOf(focus) && qobject_cast<QLineEdit*>(focus) != nullptr);
}

void MIMixerView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!fUptoDate) {
    auto* controller = MIDocumentController::sharedDocumentController();
    if (controller != nullptr && controller->currentDocument() != nullptr)
      updateContent(controller->currentDocument());
    else if (fVostDoc != nullptr)
      updateContentForVostDoc(fVostDoc);
  }
  // Tested again because the rebuild may have ended with a reason instead of strips, and then
  // there are no meters to drive.
  if (fUptoDate) spawnDrawingThread();
}

void MIMixerView::hideEvent(QHideEvent* event) {
  // The strips and fUptoDate survive hiding, so showing the mixer again can simply restart the
  // clock.
  terminateDrawingThread();
  QWidget::hideEvent(event);
}

void MIMixerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const long nV = long(fVirtualMixerParts.size() + fVirtualMonoMixerParts.size());
  const long nR = long(fRealMixerParts.size());
  if (nV + nR > 0) {
    const int widest = int(mi_mixer::MaxWindowWidth(width(), nV, nR, fSplitView->handleWidth()));
    // This resize sends a nested resize event with the narrower width. With no strips there is no
    // limit to apply.
    if (widest < width()) resize(widest, height());
  }
  resizeSubviewsOfSplitView();
}

void MIMixerView::resizeSubviewsOfSplitView() {
  // setSizes() can lead back here through resize events; the flag stops that recursion.
  if (fLayingOut) return;
  const QList<int> sizes = fSplitView->sizes();
  if (sizes.size() != 2) return;
  fLayingOut = true;
  const double d = fSplitView->handleWidth();
  const double bounds = fSplitView->width() - d;
  const double p = mi_mixer::SplitPosition(sizes[0], bounds, fVirtualMixerPartContainer->width(),
                                           fRealMixerPartContainer->width());
  // The panes share the width without the handle. With a 606 wide split view and a handle of 6, a
  // position of 240 gives panes of 240 and 360.
  fSplitView->setSizes({int(p), std::max(0, int(bounds - p))});
  fLayingOut = false;
}
