#include "Source/Vost/_ME/MEAudioExportInMTGAOrTrack.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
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

// A formatted message: the exception keeps its own copy of the text.
[[noreturn]] void ThrowSoundError(std::string text) {
  throw ZzGenericException::WithOwnedText(std::move(text), __FILE__, __LINE__);
}

// A float WAVE file (RF64 past 4 GiB) made for one export and written block by block, hidden
// beside the file the export makes (never in a temporary folder, which may be memory).
class ExportScratchSound {
 public:
  ExportScratchSound(const std::string& beside, unsigned long rate, unsigned long channels) {
    const std::filesystem::path target(beside);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    fPath = (std::filesystem::path(folder) / ("." + target.filename().string() + ".sound-XXXXXX")).string();
    const int fd = ::mkstemp(fPath.data());
    if (fd < 0)
      ThrowSoundError("Could not make a file for the exported sound in " + folder + ": " + std::strerror(errno));
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    fFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (fFile == nullptr) {  // the descriptor is closed with it
      std::remove(fPath.c_str());
      ThrowSoundError("Could not write the exported sound: " + std::string(sf_strerror(nullptr)));
    }
    // Written as plain WAVE while it stays under 4 GiB.
    sf_command(fFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  ~ExportScratchSound() {
    if (fFile != nullptr) sf_close(fFile);
  }
  const std::string& Path() const { return fPath; }

  void Write(const float* frames, long count) {
    errno = 0;
    if (sf_writef_float(fFile, frames, count) != count) Fail();
  }
  void Close() {
    SNDFILE* file = fFile;
    fFile = nullptr;
    errno = 0;
    if (sf_close(file) != 0) Fail();
  }

 private:
  // A full disk says so rather than leaving a shorter sound behind.
  [[noreturn]] void Fail() {
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT)
      ThrowSoundError("Not enough disk space to write the exported sound to " + fPath);
    const std::string reason = error != 0 ? std::strerror(error) : sf_strerror(fFile);
    ThrowSoundError("Could not write the exported sound to " + fPath + ": " + reason);
  }
  std::string fPath;
  SNDFILE* fFile = nullptr;
};

}  // namespace

void MEAudioExportInQTTrack(ZzArchPtrArray* objects, bool useTimeRange, VostTime start, VostTime end,
                            unsigned long channels, QTMedia* media, uint32_t descIndex,
                            MIProgressBarDlgManager* progress, const std::string& besidePath) {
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
  ExportScratchSound scratch(besidePath, rate, channels);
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
