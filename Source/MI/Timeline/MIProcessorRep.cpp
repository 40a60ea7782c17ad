// Processors and video effects: the processor's parameter panel, and the title-band double
// click both kinds answer.

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MIContainerRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/Views/QUEXPluginView.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostWSObj.h"

namespace {

bool (*gEngineAlive)() = &TVostMediaEngine::IsAlive;

// Escape and Close (Ctrl+W) close the panel they are typed in, not the document behind it.
bool ClosesProcessorPanel(const QKeyEvent& event) {
  return (event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier) || event.matches(QKeySequence::Close);
}

// The floating panel of one processor's editor; tells its representation when it closes.
class MIProcessorPanel final : public QWidget {
public:
  explicit MIProcessorPanel(MIProcessorRep* rep) : QWidget(nullptr, Qt::Tool), fRep(rep) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("processorPanel"));
  }
  void forgetRepresentation() { fRep = nullptr; }

protected:
  bool event(QEvent* event) override {
    // Claimed before the menu shortcuts see it: Close is also the document's Ctrl+W.
    if (event->type() == QEvent::ShortcutOverride && ClosesProcessorPanel(*static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
    return QWidget::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!ClosesProcessorPanel(*event)) {
      QWidget::keyPressEvent(event);
      return;
    }
    event->accept();
    close();
  }
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (MIProcessorRep* rep = fRep) {
      fRep = nullptr;
      rep->windowWillClose();
    }
  }

private:
  MIProcessorRep* fRep;
};

bool InTitleBand(const MIObjectRep& rep, MIPixelPoint local) { return rep.zoneAt(local, {kMIZoneTitle, kMIZoneTitleBar}) >= 0; }

}  // namespace

void MIProcessorRep::setEngineAliveProbe(bool (*probe)()) { gEngineAlive = probe != nullptr ? probe : &TVostMediaEngine::IsAlive; }

MIProcessorRep::MIProcessorRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
    : MIContainerRep(frame, view, MIRepKind::Processor) {}

MIProcessorRep::~MIProcessorRep() { closeAndDeleteRuroVudori(); }

bool MIProcessorRep::doubleClick(MIPixelPoint local, uint32_t) {
  if (!InTitleBand(*this, local))
    return false;
  showProperties();
  return true;
}

void MIProcessorRep::showProperties() {
  if (fRuroVudori) {
    fRuroVudori->show();
    fRuroVudori->raise();
    fRuroVudori->activateWindow();
    return;
  }
  MIObject* object = representedObject();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  if (ws == nullptr || ws->GetType() != VostWSObjType::kAudioProcessor)
    return;
  TQUEXHost* host = TVostMediaEngine::QUEXHost();
  void* handle = host != nullptr ? host->CreateProcessorView(object) : nullptr;
  if (handle == nullptr)
    return;
  QUEXPluginView* view = QUEXPluginView::FromHandle(handle);
  auto* panel = new MIProcessorPanel(this);
  const bool sizedByMaker = view->testAttribute(Qt::WA_Resized);
  const QSize made = view->size();
  auto* fill = new QVBoxLayout(panel);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(view);
  // An editor sized by its maker keeps that size; one laid out by its controls takes the
  // size they ask for inside the panel (a widget never shown only has Qt's default size for a
  // window, and a window's margins). The view fills the panel either way.
  const QSize size = sizedByMaker ? made : view->sizeHint().expandedTo(view->minimumSize());
  panel->setGeometry(100, 100, size.width(), size.height());
  fRuroVudoriView = handle;
  fRuroVudori = panel;
  panel->setFixedSize(size);
  panel->setWindowTitle(QStringLiteral("Parameters of %1").arg(QString::fromStdString(object->title())));
  view->show();
  if (QWidget* first = view->firstFocusControl())
    first->setFocus();
  panel->show();
  panel->raise();
  panel->activateWindow();
}

void MIProcessorRep::windowWillClose() {
  if (fRuroVudoriView != nullptr && gEngineAlive())
    if (TQUEXHost* host = TVostMediaEngine::QUEXHost())
      host->DeleteView(fRuroVudoriView);
  fRuroVudoriView = nullptr;
  // Given up once the current event is over: the panel may be inside its own close.
  if (QWidget* panel = fRuroVudori.data()) {
    fRuroVudori = nullptr;
    panel->deleteLater();
  }
}

void MIProcessorRep::closeAndDeleteRuroVudori() {
  QWidget* panel = fRuroVudori.data();
  if (panel == nullptr)
    return;
  // Closing runs windowWillClose through the panel; a panel that is already hidden does not
  // receive a close event, so the steps are run here then.
  panel->close();
  if (fRuroVudori)
    windowWillClose();
  if (auto* p = dynamic_cast<MIProcessorPanel*>(panel))
    p->forgetRepresentation();
}

bool MIVideoEffectRep::doubleClick(MIPixelPoint local, uint32_t) {
  if (!InTitleBand(*this, local))
    return false;
  showProperties();
  return true;
}

void MIVideoEffectRep::showProperties() {
  if (fTLCRep != nullptr && fTLCRep->host() != nullptr)
    fTLCRep->host()->executeCommand("configureVideoEffect");
}
