#pragma once
// A real timeline view on the offscreen platform over a small document: a top-level
// container of the engine with groups and clips below it and their interface objects, a
// window side that records what the view asks of it, and a view that records the
// rectangles it is asked to redraw.

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "support/MIPortFakes.h"
#include "support/MISilentTimelineHost.h"

namespace mi_test {

class RecordingHost : public SilentTimelineHost {
public:
  std::optional<VostTime> readPlayPosition() override { return fPlayPosition; }
  void hZoomChanged(uint32_t index) override { fHZooms.push_back(index); }
  void vZoomChanged(uint32_t index) override { fVZooms.push_back(index); }
  void previewHZoom(std::optional<uint32_t> index) override { fPreviews.push_back(index); }
  void scrollPointChanged(MIPixelPoint origin) override { fScrollPoints.push_back(origin); }
  void positionsChanged() override { ++fPositionsChanged; }
  void selectedFrameChanged() override { ++fSelectionNotifications; }
  void rulerPressed(const MIRulerPress& press, MIPixelPoint p, Qt::KeyboardModifiers) override {
    fPresses.push_back(press);
    fPressPoints.push_back(p);
  }
  void rulerReleased(MIPixelPoint, Qt::KeyboardModifiers) override { ++fReleases; }

  std::optional<VostTime> fPlayPosition;
  std::vector<uint32_t> fHZooms;
  std::vector<uint32_t> fVZooms;
  std::vector<std::optional<uint32_t>> fPreviews;
  std::vector<MIPixelPoint> fScrollPoints;
  int fPositionsChanged = 0;
  int fSelectionNotifications = 0;
  std::vector<MIRulerPress> fPresses;
  std::vector<MIPixelPoint> fPressPoints;
  int fReleases = 0;
};

// A timeline view that keeps every rectangle it is asked to redraw.
class RecordingTimeline : public MITopLevelContainerRep {
public:
  void setNeedsDisplayInPixelRect(const MIPixelRect& r) override {
    fDirty.push_back(r);
    MITopLevelContainerRep::setNeedsDisplayInPixelRect(r);
  }
  std::vector<MIPixelRect> fDirty;
};

class TimelineTest : public QtWidgetTest {
protected:
  static constexpr uint32_t kRate = 48000;

  TimelineTest() : fDoc(kRate), fRootWS("TopLevelContainer", &fDoc) {
    VostRegisterDocumentModelClasses();
    fRootWS._SetLength(10'000'000);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(&fRootWS));
    fPort.fVostDoc = &fDoc;
    fPort.fTLC = fRoot.get();
    fRoot->setDivirizDoc(&fPort);
    fRoot->setHeight(1000);
  }

  ~TimelineTest() override {
    fView.reset();
    fRoot.reset();
  }

  // A container under `parent` with its interface object; `height` in positions.
  MIObject* AddGroup(MIObject* parent, VostTime start, MIVPos vpos, VostTime length, MIVPos height = 100) {
    auto* ws = new TVostContainer("group", &fDoc);
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    ws->_SetLength(length);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    object->setHeight(height);
    parent->addChild(object.get());
    return object.get();
  }

  // A plain timeline view of the document whose viewport is exactly `width` × `height`.
  RecordingTimeline* MakeView(int width = 600, int height = 400) {
    fView = std::make_unique<RecordingTimeline>();
    fView->setHost(&fHost);
    fView->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(fView.get()));
    const QSize chrome = fView->size() - fView->viewport()->size();
    fView->resize(width + chrome.width(), height + chrome.height());
    QApplication::processEvents();
    EXPECT_EQ(fView->viewport()->size(), QSize(width, height));
    fView->setTopLevelContainer(fRoot.get());
    return fView.get();
  }

  // The viewport as it is drawn now.
  QImage Grab() {
    fView->viewport()->repaint();
    return fView->viewport()->grab().toImage();
  }

  TVostDoc fDoc;
  TVostTLC fRootWS;
  FakeDocument fPort;
  VostObjCPtr<MIObject> fRoot;
  RecordingHost fHost;
  std::unique_ptr<RecordingTimeline> fView;
};

// Colours of a grab compared within one step of 255.
inline bool SameColour(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) <= 1 && std::abs(qGreen(a) - b.green()) <= 1 && std::abs(qBlue(a) - b.blue()) <= 1;
}

}  // namespace mi_test
