#pragma once
// A document for the window tests: an engine document with its interface model and a new
// top-level container, a stand-in window that records what its controller asks, and a
// document side that records the edits.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MI/Model/MIModelTestSupport.h"
#include "MIDocumentTestSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MINewDocument.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/Vost/TVostDoc.h"

namespace mi_test {

class FakeWindow : public MIMainWindowPort {
public:
  NSRect windowFrame() const override { return fFrame; }
  void setWindowFrame(const NSRect& frame) override { fFrame = frame; }
  NSRect screenVisibleFrame() const override { return fScreen; }
  bool isMiniaturized() const override { return fMiniaturized; }
  void setPlayBarPosition(VostTime t) override {
    fPlayBar = t;
    ++fPlayBarUpdates;
  }
  void setLocatorPositions(VostTime left, VostTime right) override {
    fLeft = left;
    fRight = right;
  }
  void moveVisibleRectToPlayBar() override { ++fFollows; }
  NSRect visibleRect() const override { return fVisible; }
  void scrollToPoint(NSPoint p) override { fScrolledTo.push_back(p); }
  void rulerNeedsDisplay() override { ++fRulerRedraws; }
  void timelineNeedsDisplay() override { ++fTimelineRedraws; }
  void resetCursorZones() override { ++fCursorResets; }
  MITimelinePort* timeline() const override { return fTimeline; }

  NSRect fFrame;
  NSRect fScreen{0, 0, 1280, 1000};
  NSRect fVisible{0, 0, 800, 500};
  bool fMiniaturized = false;
  VostTime fPlayBar = -1;
  int fPlayBarUpdates = 0;
  VostTime fLeft = -1;
  VostTime fRight = -1;
  int fFollows = 0;
  std::vector<NSPoint> fScrolledTo;
  int fRulerRedraws = 0;
  int fTimelineRedraws = 0;
  int fCursorResets = 0;
  MITimelinePort* fTimeline = nullptr;
};

class RecordingDocumentSide : public MIMainViewDocument {
public:
  void updateDocumentChangeCount() override { ++fChanges; }
  void setWindowSetting(const std::string& key, const std::string& value) override { fSettings.emplace_back(key, value); }
  void runNudge(const MIWSSelection& selection, VostTime offset) override {
    fNudges.push_back(offset);
    fNudgedCount = selection.count();
  }
  void timePaletteReload() override { ++fPaletteReloads; }

  int fChanges = 0;
  std::vector<std::pair<std::string, std::string>> fSettings;
  std::vector<VostTime> fNudges;
  long fNudgedCount = 0;
  int fPaletteReloads = 0;
};

// A new document's model with a top-level container shown in a fake timeline view.
class WindowDocument {
public:
  WindowDocument() {
    MIRegisterModelClasses();
    fModel = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(new TVostDoc(vost_test::kRate)));
    fTLC = MIMakeNewTopLevelContainer(fModel.get(), &fPort);
    fPort.fVostDoc = fModel->vostDocument();
    fPort.fTLC = fTLC;
    fPort.fTimelines = {&fView};
    fTLC->createRepresentationInView(&fView);
  }
  ~WindowDocument() { fModel.reset(); }

  TVostDoc* doc() const { return fModel->vostDocument(); }

  // A clip under the parent, with its representation in the view.
  MIObject* AddClip(MIObject* parent, VostTime start, VostTime length, MIVPos vpos = 0) {
    auto* ws = new vost_test::AudioLeaf("clip", doc());
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    ws->_SetLength(length);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    parent->addChild(object.get());
    object->createRepresentationInView(&fView);
    return object.get();
  }
  MIObject* AddGroup(MIObject* parent, VostTime start, VostTime length, MIVPos vpos = 0) {
    auto* ws = new TVostContainer("group", doc());
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    ws->_SetLength(length);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    parent->addChild(object.get());
    object->createRepresentationInView(&fView);
    return object.get();
  }
  FakeRep* Rep(MIObject* object) { return static_cast<FakeRep*>(object->findRepresentationInTLC(&fView)); }

  FakeDocument fPort;
  // An id no real view takes (theirs count up from 1), so that a window's own view and
  // this one never answer for each other.
  FakeTimeline fView{-1};
  VostObjCPtr<MIDocumentModel> fModel;
  MIObject* fTLC = nullptr;
};

}  // namespace mi_test
