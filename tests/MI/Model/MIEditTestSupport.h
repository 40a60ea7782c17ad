#pragma once
// The tree of the structural edit command tests: the interface mirror of a real document
// with clips of real audio, recording application and user services, an application
// clipboard, selections made in one call and the play position.

#include <initializer_list>
#include <string>

#include "ME/MEAudioTestSupport.h"
#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "support/MIUndoRoundTrip.h"

namespace mi_test {

class EditTree : public ModelTree {
protected:
  EditTree() {
    MIRegisterEditCommandClasses();
    fClipboard = VostObjCPtr<MIObject>::Adopt(new MIObject(new TVostContainer("clipboard", &fDoc)));
    fApp.fClipBoard = fClipboard.get();
  }
  ~EditTree() override { MIDestroyDetachedObject(fClipboard.get()); }

  // A mono clip of real audio: `frames` frames of a chunk file of its own, the test signal
  // unless another is given.
  MIObject* AddAudio(const char* name, MIObject* parent, VostTime start, MIVPos vpos, long long frames = 1000,
                     long channels = 1, float (*sample)(long long, long) = me_test::SampleAt) {
    auto* data = new MEAudioClipData(&fDoc, MEAudioChunkList(me_test::WriteChunkOf(&fDoc, frames, channels, sample)),
                                     channels, nullptr);
    auto* clip = new MEAudioClip(&fDoc, data);
    data->Release(nullptr);
    clip->SetNameCopy(name);
    clip->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(clip));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    parent->addChild(object.get());
    return object.get();
  }

  static VostObjCPtr<MIWSSelection> Objects(std::initializer_list<MIObject*> objects) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (MIObject* object : objects)
      selection->addObject(object, 1);
    return selection;
  }

  static VostObjCPtr<MIWSSelection> Slice(VostTime from, VostTime to, std::initializer_list<MIObject*> objects) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    selection->setTimeSliceType();
    for (MIObject* object : objects)
      selection->addObject(object, 1);
    selection->setStartTime(from);
    selection->setEndxTime(to);
    return selection;
  }

  void SetPlayPosition(VostTime t) { fDoc.GetDocPlayer()->GetPlayer(0)->Seek(t); }

  static std::string NameOf(const MIObject* object) { return object->WSObject()->GetName(); }
  static VostTime StartOf(const MIObject* object) { return MIAbsoluteStart(object); }
  static VostTime DurationOf(const MIObject* object) { return MIDuration(object); }

  AlertRecorder fAlerts;
  FakeAppServices fApp;
  FakeUiServices fUi;
  VostObjCPtr<MIObject> fClipboard;
};

}  // namespace mi_test
