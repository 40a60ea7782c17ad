// Writes a document package of many audio clips for the end-to-end roads that open a large
// document in the application:
//   e2e-manyclips PATH COUNT [PER_ROW]      makes PATH.ZOK
// The clips share one clip data (3.5 s of a quiet sine in its own chunk file) and lie in
// rows of PER_ROW (100 by default), each clip 4 s after the one before, a row 70 positions
// above the one before: a window shows a few hundred of them whatever the count, and the
// player plays as many clips at once as there are rows.
#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

namespace {

MEAudioClipData* NewSineData(TVostDoc* doc, long long frames) {
  MEAudioChunk chunk = doc->GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  MEMTGAAudioFile file;
  if (!file.OpenSaveNewChunkFile(doc, chunk, 1).IsOK()) return nullptr;
  std::vector<float> samples(static_cast<size_t>(frames));
  for (long long f = 0; f < frames; ++f) samples[static_cast<size_t>(f)] = 0.1f * std::sin(0.05f * static_cast<float>(f));
  if (!file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames).IsOK() || !file.Close().IsOK()) return nullptr;
  chunk.SetDuration(frames);
  return new MEAudioClipData(doc, MEAudioChunkList(chunk), 1, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s PATH COUNT [PER_ROW]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const long count = std::atol(argv[2]);
  const long perRow = argc == 4 ? std::atol(argv[3]) : 100;
  if (count < 0 || perRow <= 0) {
    std::fprintf(stderr, "the count must not be negative, nor the clips per row less than one\n");
    return 2;
  }
  if (std::getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  VostRegisterDocumentModelClasses();
  MIRegisterModelClasses();
  // A new document takes the output device's rate: the same device as the roads' application
  // (the null one, STROVANE_AUDIO=null), so that it opens there with no warning of rates.
  unsigned long frames = 0;
  TVostMediaEngine::Initialize(nullptr, 1, &frames);
  std::string failure;
  std::unique_ptr<MIDivirizDocument> document = MIDivirizDocument::newDocument(path, 0, &failure);
  if (document == nullptr) {
    std::fprintf(stderr, "the document could not be made: %s\n", failure.c_str());
    return 1;
  }
  TVostDoc* doc = document->vostDocument();
  MIObject* tlc = document->topLevelContainer();
  const VostTime rate = static_cast<VostTime>(doc->GetAudioFrameRate());
  const VostTime length = rate * 7 / 2;
  const long rows = (count + perRow - 1) / perRow;
  tlc->WSObject()->_SetLength(perRow * 4 * rate + 60 * rate);
  tlc->setHeight(static_cast<MIVPos>(rows * 70 + 1200));
  MEAudioClipData* data = NewSineData(doc, length);
  if (data == nullptr) {
    std::fprintf(stderr, "the sound could not be written\n");
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    const MIVPos vpos = static_cast<MIVPos>(tlc->getHeight() - 100 - (i / perRow + 1) * 70);
    auto* ws = new MEAudioClip(doc, data);
    ws->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, (i % perRow) * 4 * rate, vpos});
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(document.get());
    object->setVerticalPos(vpos);
    object->setHeight(55);
    tlc->addChild(object.get());
  }
  data->Release(nullptr);
  if (!document->saveDocument()) {
    std::fprintf(stderr, "the package could not be saved\n");
    return 1;
  }
  std::printf("%s.ZOK: %ld clips at %lu Hz\n", path.c_str(), count, doc->GetAudioFrameRate());
  document.reset();
  TVostMediaEngine::Deinitialize();
  return 0;
}
