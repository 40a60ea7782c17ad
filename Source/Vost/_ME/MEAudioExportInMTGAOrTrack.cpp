#include "Source/Vost/_ME/MEAudioExportInMTGAOrTrack.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

namespace {

// Where a mixed sound waits for the encoder: $TMPDIR, else /var/tmp (kept on disk, where /tmp
// may be memory), else /tmp.
std::string ExportScratchFolder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0' && ::access(tmp, W_OK | X_OK) == 0)
    return tmp;
  if (::access("/var/tmp", W_OK | X_OK) == 0) return "/var/tmp";
  return "/tmp";
}

// A float WAVE file (RF64 past 4 GiB) made for one export, written block by block.
class ExportScratchSound {
 public:
  ExportScratchSound(unsigned long rate, unsigned long channels) {
    fPath = ExportScratchFolder() + "/strovane-export-XXXXXX";
    const int fd = ::mkstemp(fPath.data());
    if (fd < 0) ZzThrowGeneric(("Could not make a file for the exported sound: " + std::string(std::strerror(errno))).c_str());
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    fFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (fFile == nullptr) {
      std::remove(fPath.c_str());
      ZzThrowGeneric(("Could not write the exported sound: " + std::string(sf_strerror(nullptr))).c_str());
    }
    // Written as plain WAVE while it stays under 4 GiB.
    sf_command(fFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  ~ExportScratchSound() {
    if (fFile != nullptr) sf_close(fFile);
  }
  const std::string& Path() const { return fPath; }

  void Write(const float* frames, long count) {
    if (sf_writef_float(fFile, frames, count) != count) Fail();
  }
  void Close() {
    SNDFILE* file = fFile;
    fFile = nullptr;
    if (sf_close(file) != 0) Fail();
  }

 private:
  [[noreturn]] void Fail() {
    ZzThrowGeneric(("Could not write the exported sound to " + fPath + ": " + std::strerror(errno)).c_str());
  }
  std::string fPath;
  SNDFILE* fFile = nullptr;
};

}  // namespace

void MEAudioExportInQTTrack(ZzArchPtrArray* objects, bool useTimeRange, VostTime start, VostTime end,
                            unsigned long channels, QTMedia* media, uint32_t descIndex,
                            MIProgressBarDlgManager* progress) {
  const QTSampleDescription* description = media->GetSampleDescription(descIndex);
  if (description == nullptr || description->channels != channels)
    ZzThrowGeneric("The sound track's sample description does not match the exported audio.");
  ExportProgress reporter(progress);
  const VostTime length = MEAudioExportLength(objects, useTimeRange, start, end);
  if (length <= 0) return;
  // The frames go to a file of the media's own rather than into the media, so that an
  // export holds a block of sound at a time whatever its length; the media removes the file
  // when it goes, after a failure too.
  const unsigned long rate = static_cast<unsigned long>(media->GetTimeScale());
  ExportScratchSound scratch(rate, channels);
  media->AdoptScratchFile(scratch.Path());
  MEAudioObjRenderer renderer(objects, useTimeRange, start, end, kExportBlockFrames, true, channels);
  RenderInBlocks(renderer, length, channels, reporter.Get(),
                 [&](const float* frames, long count) { scratch.Write(frames, count); });
  scratch.Close();
  media->SetDescriptionDataRef(descIndex, media->AddDataRef(scratch.Path()));
  QTSampleRun run;
  run.sampleDuration = 1;
  run.count = length;
  run.descIndex = descIndex;
  run.sourceStart = 0;
  run.sourceStep = 1;
  run.sourceScale = static_cast<int32_t>(rate);
  media->AddSampleRun(run);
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
