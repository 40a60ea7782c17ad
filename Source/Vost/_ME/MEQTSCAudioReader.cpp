/*
 * Decodes one sound track into interleaved floats and drains it, step by step, into a new audio
 * file that can then become a clip. The clip function reserves a chunk index and its path, the
 * conversion function builds a reader and loops from it to the file writer, and the clip is built
 * over the finished file. The reader reports failures as VostErr values, which the conversion
 * turns into exceptions. Cleanup is split the same way: a guard deletes a partial file, while the
 * clip function removes a finished one and gives back the index.
 */
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEQTSCAudioReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Platform/MediaClaims.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTSoundReader.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"

namespace {

constexpr const char* kCannotCreateDestination =
    "Cannot open the destination file in the document folder. Please make sure your hard disk is not full.";

// The sound track at an index of the movie model, or null.
const QTMedia* SoundMedia(const QTMovie& movie, int trackIndex) {
  // Refused before the cast to size_t, which would turn -1 into a huge index.
  if (trackIndex < 1) return nullptr;
  const QTTrack* track = movie.GetIndTrack(static_cast<size_t>(trackIndex));
  const QTMedia* media = track == nullptr ? nullptr : track->GetMedia();
  return media != nullptr && media->GetType() == kQTSoundMediaType ? media : nullptr;
}

// What is thrown is a pointer, so a handler by reference to the exception class would not catch
// it.
[[noreturn]] void ThrowImport(const char* message) {
  throw new ZzAudioClipImportException(message, __FILE__, __LINE__);
}

// lstat does not follow a final symbolic link, so a dangling link counts as existing, where stat
// would report nothing there.
bool SomethingExistsAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Removes the destination unless the conversion completed.
class DestinationGuard {
public:
  DestinationGuard(MEMTGAAudioFile& file, std::string path) : fFile(file), fPath(std::move(path)) {}
  DestinationGuard(const DestinationGuard&) = delete;
  DestinationGuard& operator=(const DestinationGuard&) = delete;
  // Runs on each exit by exception, including one after the conversion's own Close has failed, so
  // the writer's Close must accept a second call. Its result is ignored because the file is about
  // to go.
  ~DestinationGuard() {
    if (fKept) return;
    fFile.Close();
    ::unlink(fPath.c_str());
  }
  void Keep() { fKept = true; }

private:
  MEMTGAAudioFile& fFile;
  std::string fPath;
  bool fKept = false;
};

}  // namespace

MEQTSCAudioReader::MEQTSCAudioReader(const ZzString& moviePath, int trackIndex, unsigned long rate,
                                     unsigned long framesPerRead, VostErr* err)
    : fFramesPerRead(framesPerRead) {
  VostErr result{kVostOK, 0};
  std::unique_ptr<QTMovie> movie;
  const QTStatus status = QTMediaFile::LoadMovie(moviePath.getStdString(), movie);
  const QTMedia* media = status == kQTNoErr && movie != nullptr ? SoundMedia(*movie, trackIndex) : nullptr;
  const QTSampleDescription* description = media == nullptr ? nullptr : media->GetSampleDescription(1);
  // The load failure is tested first: it also leaves the media null, and would otherwise be
  // reported as a missing sound track.
  if (status != kQTNoErr || movie == nullptr) {
    result = VostErr{kVostQuickTimeError, status};
  } else if (media == nullptr) {
    result = VostErr{kVostQuickTimeErrorNoMedia, 0};
  } else if (description == nullptr || media->GetDuration() <= 0) {
    // A sound track without samples: nothing to decode.
    fMediaDuration = 0;
  } else {
    fMediaDuration = media->GetDuration();
    result = StartDecoder(moviePath, description->streamOrdinal,
                          rate == 0 ? static_cast<unsigned long>(description->sampleRate) : rate);
  }
  // A failed start can leave the first, one-channel decoder open. Dropping it makes
  // ReadFloatFrames report the end at once instead of delivering audio from a reader whose
  // construction failed.
  if (!result.IsOK()) {
    fReader.reset();
    fChannels = 0;
  }
  if (err != nullptr) *err = result;
}

VostErr MEQTSCAudioReader::StartDecoder(const ZzString& moviePath, int ordinal, unsigned long outputRate) {
  const VostErr cannotStart{kVostErrCantStartSoundConverter, 0};
  // The rate is checked before it is narrowed to int below. Zero frames per read is refused
  // because no read could then count as short, and the end of the track would never be reported.
  if (double(outputRate) < kMediaLowestRate || double(outputRate) > kMediaHighestRate || fFramesPerRead == 0)
    return cannotStart;
  const std::string path = moviePath.getStdString();
  // The first open asks for one channel just to learn the source's count. A mono track keeps this
  // decoder; a six-channel track clamps to 2 and is opened again in stereo.
  if (QTSoundReader::Open(path, ordinal, static_cast<int>(outputRate), 1, fReader) != kQTNoErr) return cannotStart;
  // Opened again with the channel count the track's own decides.
  fChannels = std::clamp<long>(fReader->SourceChannels(), 1, kMaxChannels);
  if (fChannels != 1 &&
      QTSoundReader::Open(path, ordinal, static_cast<int>(outputRate), static_cast<int>(fChannels), fReader) != kQTNoErr)
    return cannotStart;
  // Set on success only, so the output rate stays 0 when the decoder did not start.
  fOutputRate = outputRate;
  fExpectedFrames = fReader->DurationFrames();
  return VostErr{kVostOK, 0};
}

MEQTSCAudioReader::~MEQTSCAudioReader() = default;

// Progress is worked out before the read. With 100000 frames expected and 65536 per read, the
// first call reports 0 and the second about 0.66 while delivering the last 34464 frames. The cap
// at 1 covers a track that decodes longer than expected.
VostErr MEQTSCAudioReader::ReadFloatFrames(bool* done, float* buffer, long* frames, float* progress) {
  *done = false;
  *frames = 0;
  *progress = fExpectedFrames > 0 ? static_cast<float>(std::min(1.0, double(fDelivered) / double(fExpectedFrames)))
                                  : 0.0f;
  if (buffer == nullptr) return VostErr{kVostErrCantStartSoundConverter, 0};
  if (fReader == nullptr) {
    // A track without samples, or a reader that did not start: there is nothing to read.
    *done = true;
    return VostErr{kVostOK, 0};
  }
  const int64_t read = fReader->Read(buffer, static_cast<int64_t>(fFramesPerRead));
  *frames = static_cast<long>(read);
  fDelivered += read;
  // A short read is the only sign of the end here. A track of exactly two full reads therefore
  // needs a third call, which delivers 0 frames and sets done.
  if (read < static_cast<int64_t>(fFramesPerRead)) *done = true;
  return VostErr{kVostOK, 0};
}

void ME_ConvertQTAudioTrackToMTGAFile(const ZzString& moviePath, int trackIndex, const ZzString& destination,
                                      unsigned long rate, MIProgressBarDlgManager* progress) {
  const std::string target = destination.getStdString();
  if (SomethingExistsAt(target)) {
    const std::string warning = "Sorry, but file " + target + " already exists. An exception will be thrown";
    ZzWarningMessageBox(warning.c_str());
    ThrowImport("Target internal file already exists");
  }
  VostErr err{kVostOK, 0};
  MEQTSCAudioReader reader(moviePath, trackIndex, rate, MEQTSCAudioReader::kConversionFramesPerRead, &err);
  if (!err.IsOK()) ThrowImport(VostGetStringFromError(err));
  // Must come before the file is opened: a track without samples has no decoder, so its rate and
  // channel count are both 0.
  if (reader.GetDuration() == 0) ThrowImport("The audio track being imported is empty");
  // Sized for the widest case, 65536 x 2 = 131072 floats, so a full step fits in mono and in
  // stereo.
  std::vector<float> buffer(MEQTSCAudioReader::kConversionFramesPerRead * MEQTSCAudioReader::kMaxChannels);

  MEMTGAAudioFile file;
  // The writer claims the name: made here and now, never an existing file or link.
  if (!file.OpenSaveMTGA(target.c_str(), reader.GetOutputRate(), static_cast<unsigned long>(reader.GetNbChannels()),
                         kMEMTGAAudioFileFmtFloat32)
           .IsOK())
    ThrowImport(kCannotCreateDestination);
  // Armed only once the writer has made the file, so an earlier throw cannot delete something that
  // was already at this path. Declared after the file, it is also destroyed before it.
  DestinationGuard guard(file, target);
  long long written = 0;
  for (bool done = false; !done;) {
    long frames = 0;
    float fraction = 0.0f;
    if (!reader.ReadFloatFrames(&done, buffer.data(), &frames, &fraction).IsOK())
      ThrowImport("Error reading data from the audio track.");
    // A cancel is thrown from here, and the guard then removes the partial file.
    if (progress != nullptr) progress->Update(fraction);
    if (frames == 0) break;
    if (!file.WriteFloat32Frames(buffer.data(), frames).IsOK()) ThrowImport("Error writing in the imported file.");
    written += frames;
  }
  // Catches a track that has a duration but from which the decoder delivered nothing.
  if (written == 0) ThrowImport("The audio track being imported is empty");
  // Closing comes before Keep so that a failure to finish the file still deletes it.
  if (!file.Close().IsOK()) ThrowImport("Error writing in the imported file.");
  guard.Keep();
}

MEAudioClip* ME_NewAudioClipFromQTAudioTrack(const ZzString& name, const ZzString& moviePath, int trackIndex,
                                            TVostDoc* doc, MIProgressBarDlgManager* progress) {
  MEAudioChunkFileManager* files = doc->GetAudioChunkFileManager();
  // The index comes first because the destination path is derived from it. From here on a failure
  // has to give it back.
  const MEAudioChunkFileIndex index = files->AllocateNewZeroRefMTGAChunkIndex();
  const std::string path = files->GetMTGAPath(index);
  VostNoteDocumentFileOrigin(doc, path, VostFileOrigin::kImport);
  bool converted = false;
  try {
    if (progress != nullptr) {
      // One subtask is the conversion, the other the building of the clip.
      progress->SetNbSubTasks(2);
      progress->EnterSubTask();
    }
    ME_ConvertQTAudioTrackToMTGAFile(moviePath, trackIndex, ZzString(path.c_str()), doc->GetAudioFrameRate(),
                                     progress);
    converted = true;
    long channels = 0;
    long long frames = 0;
    // The conversion returns neither length nor channel count, so both are read back from the
    // finished file. The chunk then covers all of it, from frame 0.
    MEMTGAAudioFile::GetFileInfo(path.c_str(), &channels, &frames);
    MEAudioChunk chunk(doc);
    chunk.SetFileIndex(index);
    chunk.SetStart(0);
    chunk.SetDuration(frames);
    if (progress != nullptr) {
      progress->LeaveSubTask();
      progress->EnterSubTask();
    }
    // Leaving the step may end in a Cancel: the clip is not the caller's until it returns.
    auto clip = std::make_unique<MEAudioClip>(chunk, channels, progress);
    if (progress != nullptr) progress->LeaveSubTask();
    clip->SetNameCopy(name.getUTF8String());
    return clip.release();
  } catch (...) {
    // The conversion removes what it wrote when it fails; a file it completed is ours.
    if (converted) doc->RemoveOwnFile(path);
    // Done whether or not the conversion completed, and after the file is removed, since the index
    // was reserved before either.
    files->DiscardUnusedEntry(index);
    throw;
  }
}
