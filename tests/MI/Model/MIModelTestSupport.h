#pragma once
// A small workspace tree in a real document with its interface mirror: the engine of the
// tree tests, a top-level container, and helpers that add workspace objects and their
// interface objects together.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Vost/VostTreeTestSupport.h"
#include "support/MIPortFakes.h"
#include "support/TestFolder.h"

namespace mi_test {

// A transition stand-in: the hit test and the log only read its type.
class TransitionLeaf : public TVostWSObj {
public:
  TransitionLeaf(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return VostWSObjType::kTransition; }
};

// A text clip stand-in.
class TextLeaf : public TVostWSObj {
public:
  TextLeaf(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return VostWSObjType::kTextClip; }
};

class ModelTree : public vost_test::EngineFixture {
protected:
  ModelTree() : fDoc(vost_test::kRate, fFolder.Path().c_str()), fRootWS("TopLevelContainer", &fDoc) {
    fRootWS._SetLength(10'000'000);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(&fRootWS));
    fPort.fVostDoc = &fDoc;
    fPort.fTLC = fRoot.get();
    fPort.fTimelines = {&fView};
    fRoot->setDivirizDoc(&fPort);
  }

  ~ModelTree() override {
    fRoot.reset();
    EXPECT_EQ(MIObject::LiveCount(), fLiveAtStart);
  }

  // A workspace object of type T under the parent's, with its interface object under the
  // parent's interface object.
  template <class T>
  MIObject* Add(const char* name, MIObject* parent, VostTime start, MIVPos vpos, VostTime length = 1000) {
    auto* ws = new T(name, &fDoc);
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    ws->_SetLength(length);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    parent->addChild(object.get());
    return object.get();
  }

  MIObject* AddGroup(const char* name, MIObject* parent, VostTime start, MIVPos vpos, VostTime length = 1000) {
    return Add<TVostContainer>(name, parent, start, vpos, length);
  }
  MIObject* AddClip(const char* name, MIObject* parent, VostTime start, MIVPos vpos, VostTime length = 1000) {
    return Add<vost_test::AudioLeaf>(name, parent, start, vpos, length);
  }

  long fLiveAtStart = MIObject::LiveCount();
  // The project folder: clips of real audio write their chunk files there.
  TestFolder fFolder{"mimodel"};
  TVostDoc fDoc;
  TVostTLC fRootWS;
  FakeTimeline fView;
  FakeDocument fPort;
  VostObjCPtr<MIObject> fRoot;
};

}  // namespace mi_test
