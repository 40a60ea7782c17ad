#include "Source/Vost/_ME/MEAudioExportInMTGAOrTrack.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTMedia.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioObjRenderer.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEVAORouting.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"

namespace {

constexpr long kExportBlockFrames = MEAudioObjRenderer::kMaxBlockFrames;

// The caller's reporter, or one of the export's own for as long as it runs.
class ExportProgress {
 public:
  explicit ExportProgress(MIProgressBarDlgManager* given) : fReporter(given) {
    if (fReporter != nullptr) return;
    fOwned = std::make_unique<MIProgressBarDlgManager>("Preparing audio export", false);
    fReporter = fOwned.get();
  }
  MIProgressBarDlgManager* Get() const { return fReporter; }

 private:
  std::unique_ptr<MIProgressBarDlgManager> fOwned;
  MIProgressBarDlgManager* fReporter;
};

// Renders `length` frames block by block, reporting progress before each block, and hands
// each block to `store` with its frame count.
template <class Store>
void RenderInBlocks(MEAudioObjRenderer& renderer, VostTime length, unsigned long channels,
                    MIProgressBarDlgManager* progress, Store&& store) {
  std::vector<float> buffer(static_cast<size_t>(kExportBlockFrames) * channels);
  for (VostTime pos = 0; pos < length;) {
    const long frames = static_cast<long>(std::min<VostTime>(length - pos, kExportBlockFrames));
    pos += frames;
    progress->Update(static_cast<float>(static_cast<double>(pos) / static_cast<double>(length)));
    renderer.ReadNextFloatFrames(buffer.data(), frames);
    store(buffer.data(), frames);
  }
}

}  // namespace

VostTime MEAudioExportLength(ZzArchPtrArray* objects, bool useTimeRange, VostTime start, VostTime end) {
  if (!useTimeRange) MEAudioObjRenderer::GetObjectSetTimeSpan(objects, &start, &end);
  return std::max<VostTime>(0, end - start);
}

void MEAudioExportInQTTrack(ZzArchPtrArray* objects, bool useTimeRange, VostTime start, VostTime end,
                            unsigned long channels, QTMedia* media, uint32_t descIndex,
                            MIProgressBarDlgManager* progress) {
  const QTSampleDescription* description = media->GetSampleDescription(descIndex);
  if (description == nullptr || description->channels != channels)
    ZzThrowGeneric("The sound track's sample description does not match the exported audio.");
  ExportProgress reporter(progress);
  const VostTime length = MEAudioExportLength(objects, useTimeRange, start, end);
  MEAudioObjRenderer renderer(objects, useTimeRange, start, end, kExportBlockFrames, true, channels);
  RenderInBlocks(renderer, length, channels, reporter.Get(), [&](const float* frames, long count) {
    const size_t samples = static_cast<size_t>(count) * channels;
    std::vector<uint8_t> bytes(samples * sizeof(float));
    for (size_t i = 0; i < samples; ++i) StoreBEFloat(bytes.data() + i * sizeof(float), frames[i]);
    media->AddMediaSample(std::move(bytes), 1, descIndex, count);
  });
}

void MEAudioExportInMTGAFile(const char* path, ZzArchPtrArray* objects, bool useTimeRange, VostTime start,
                             VostTime end, MEVAORouting* routing, MIProgressBarDlgManager* progress) {
  if (objects->CountItems() == 0) ZzThrowGeneric("There are no objects to export.");
  const TVostWSObj* first = MEWSObjAt(objects, 0);
  const TVostDoc* doc = first->GetDoc();
  if (doc == nullptr) ZzThrowGeneric("The objects to export belong to no document.");
  const MEVAORouting firstRouting = first->GetTopParentVAORouting();
  for (long i = 1; i < objects->CountItems(); ++i) {
    if (MEWSObjAt(objects, i)->GetTopParentVAORouting().bStereo != firstRouting.bStereo)
      ZzThrowGeneric("You can only export, merge or render objects routed to the same Virtual Output.");
  }
  const unsigned long channels = firstRouting.bStereo ? 2 : 1;
  ExportProgress reporter(progress);
  const VostTime length = MEAudioExportLength(objects, useTimeRange, start, end);

  MEMTGAAudioFile file;
  ThrowOnVostErr(file.OpenSaveMTGA(path, doc->GetAudioFrameRate(), channels, kMEMTGAAudioFileFmtFloat32));
  try {
    MEAudioObjRenderer renderer(objects, useTimeRange, start, end, kExportBlockFrames, false, channels);
    RenderInBlocks(renderer, length, channels, reporter.Get(), [&](const float* frames, long count) {
      ThrowOnVostErr(file.WriteFloat32Frames(frames, count));
    });
    ThrowOnVostErr(file.Close());
  } catch (...) {
    file.Close();
    std::remove(path);
    throw;
  }
  *routing = firstRouting;
}
