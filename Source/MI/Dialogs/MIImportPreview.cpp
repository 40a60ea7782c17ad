#include "Source/MI/Dialogs/MIImportPreview.h"

#include <sys/stat.h>

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "Platform/Movie/QTFrameDecoder.h"
#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTSoundReader.h"
#include "Source/MI/Palettes/MIMovieView.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioMonitoring.h"

namespace {

constexpr int kChannels = 2;
constexpr double kPicturesPerSecond = 30.0;
// Sound is read and handed over in slices of at most this many frames.
constexpr int64_t kSliceFrames = 1024;
// The monitor's ring: four times the lead at 48 kHz, so that a slow output never meets
// frames still being written.
constexpr unsigned long kMonitorLog2Frames = 15;

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The length of the file in seconds: its movie's, else its sound's; 0 when unknown.
double DurationOf(const std::string& path, const QTSoundReader* sound) {
  VostErr error{};
  if (const std::unique_ptr<QTMovie> movie = VostLoadMovie(path, &error); movie && movie->GetTimeScale() > 0)
    if (const double seconds = static_cast<double>(movie->GetDuration()) / movie->GetTimeScale(); seconds > 0)
      return seconds;
  if (sound != nullptr && sound->Rate() > 0)
    return static_cast<double>(sound->DurationFrames()) / sound->Rate();
  return 0.0;
}

}  // namespace

MIImportPreview::MIImportPreview(std::string path, MIMovieView* view)
    : fPath(std::move(path)),
      fView(view),
      fSoundRate(static_cast<int>(TVostMediaEngine::OutputDeviceInfo().frameRate)) {
  // The engine mixes what is written at its own rate: without one there is nothing to hear.
  if (fSoundRate > 0) {
    fMonitor = std::make_unique<MEAudioMonitoring>(kMonitorLog2Frames, kChannels);
    TVostMediaEngine::AddAudioMonitor(fMonitor.get());
  }
  fWorker = std::thread([this] { run(); });
}

MIImportPreview::~MIImportPreview() {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fStop = true;
  }
  fWake.notify_all();
  fWorker.join();
  // The engine only lets go of the monitor; deleting it is ours.
  if (fMonitor)
    TVostMediaEngine::RemoveAudioMonitor(fMonitor.get());
}

bool MIImportPreview::waitStep() {
  std::unique_lock<std::mutex> lock(fLock);
  return fWake.wait_for(lock, std::chrono::milliseconds(kStepMilliseconds), [this] { return fStop; });
}

void MIImportPreview::show(const QTImage& picture) {
  // Queued to this object: a preview gone before the call arrives takes it with it.
  QMetaObject::invokeMethod(
      this, [this, picture] {
        if (!fView.isNull())
          fView->setPicture(picture);
      },
      Qt::QueuedConnection);
}

void MIImportPreview::run() {
  std::unique_ptr<QTFrameDecoder> pictures;
  std::unique_ptr<QTSoundReader> sound;
  if (IsRegularFile(fPath)) {
    if (QTFrameDecoder::Open(fPath, 1, pictures) != kQTNoErr)
      pictures.reset();
    if (fMonitor && QTSoundReader::Open(fPath, 1, fSoundRate, kChannels, sound) != kQTNoErr)
      sound.reset();
  }
  const double duration = pictures || sound ? DurationOf(fPath, sound.get()) : 0.0;
  fHasPictures = pictures != nullptr;
  fHasSound = sound != nullptr;
  fOpen = true;
  if (!pictures && !sound)
    return;

  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  int64_t lastPicture = -1;
  int64_t soundWritten = 0;  // frames of this turn of the loop
  std::array<float, kSliceFrames * kChannels> slice{};
  do {
    double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (duration > 0 && t >= duration) {
      // Looping: the file starts again, its sound with it.
      start += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(duration));
      t = std::max(0.0, t - duration);
      ++fLoops;
      lastPicture = -1;
      soundWritten = 0;
      if (sound)
        sound->Seek(0);
    }
    fTime = t;
    if (pictures) {
      // A picture every thirtieth of a second, the file's own rate or finer for the movies
      // imported; without a known length the first picture stays.
      const int64_t slot = duration > 0 ? static_cast<int64_t>(t * kPicturesPerSecond) : 0;
      if (slot != lastPicture) {
        const QTImage picture = pictures->PictureAt(static_cast<int64_t>(std::llround(t * 1000.0)), 1000);
        if (!picture.IsNull())
          show(picture);
        lastPicture = slot;
      }
    }
    if (sound) {
      const double until = duration > 0 ? std::min(t + kSoundLeadSeconds, duration) : t + kSoundLeadSeconds;
      const int64_t due = static_cast<int64_t>(until * fSoundRate);
      while (soundWritten < due) {
        const int64_t read = sound->Read(slice.data(), std::min(kSliceFrames, due - soundWritten));
        if (read <= 0)
          break;
        fMonitor->WriteFrames(slice.data(), static_cast<long>(read));
        soundWritten += read;
        fSoundFrames += read;
      }
    }
  } while (!waitStep());
}
