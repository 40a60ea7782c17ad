/*
 * Writes the movie to a DV stream file, opens a video output, sets the deck recording, then plays
 * the stream until the output has sent enough frames. What each stage takes hold of (file, output,
 * viewer, deck) is given back by a ScopeExit, so a throw unwinds in reverse: deck stopped, viewer
 * given back, output closed, file removed. The progress hook is asked throughout the preparing and
 * the playing, and a false from it becomes the cancel exception.
 */
#include "Source/MI/Model/MICameraExport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "Platform/Capture/AvcTransport.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Source/Vost/CVideoOutput.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"

namespace {

constexpr char kPreparingStage[] = "Preparing Export";
constexpr char kPlayingStage[] = "Exporting to Camera";

// The working codec types of the two DV streams.
constexpr int kPALStreamType = 0;
constexpr int kNTSCStreamType = 1;

// Takes the error_code form so that a missing file or a failed removal throws nothing; it also
// runs from a ScopeExit destructor, where a throw would end the program.
void RemoveFile(const std::string& path)
{
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Runs its action when the scope is left, by any road.
template <typename F> class ScopeExit {
public:
  explicit ScopeExit(F action) : fAction(std::move(action)) {}
  // Destructors are noexcept by default, so the action must not let an exception out.
  ~ScopeExit() { fAction(); }
  // A copy would run the action a second time.
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

private:
  F fAction;
};

// The exporter reports through the movie's own progress proc, so the hook is wrapped in one: false
// becomes status 1. An export that ends as kQTProgressProcAborted is thrown as a cancel, any other
// failure as its status.
std::unique_ptr<QTMovie> WriteStream(QTMovie& movie, const std::string& path, bool pal,
                                     const MICameraExportHooks& hooks)
{
  if (hooks.progress && !hooks.progress(kPreparingStage, 0.0))
    ZzThrowCancel();
  const QTProgressProc previous = movie.GetProgressProc();
  if (hooks.progress)
    movie.SetProgressProc([&hooks](double fraction) -> QTStatus { return hooks.progress(kPreparingStage, fraction) ? 0 : 1; });
  const QTStatus written = QTMovieExporter::Export(movie, path, pal ? kPALStreamType : kNTSCStreamType);
  // Put back before the status is acted on: the wrapper holds `hooks` by reference and must not
  // stay on the movie after this call.
  movie.SetProgressProc(previous);
  if (written == kQTProgressProcAborted)
    ZzThrowCancel();
  ThrowOnOSStatus(written);
  std::unique_ptr<QTMovie> stream;
  ThrowOnOSStatus(QTMediaFile::LoadMovie(path, stream));
  return stream;
}

} // namespace

std::optional<bool> MICameraStandardIsPAL(int workingCodecType)
{
  if (workingCodecType == kPALStreamType)
    return true;
  if (workingCodecType == kNTSCStreamType)
    return false;
  return std::nullopt;
}

bool MIChooseCameraStandard(int workingCodecType)
{
  if (const std::optional<bool> pal = MICameraStandardIsPAL(workingCodecType))
    return *pal;
  const unsigned long answer =
      ZzMessageBox(ZzString("Warning"), ZzString("What type of camera are you using ?"), ZzString("NTSC"),
                   ZzString("PAL"), ZzString(""));
  // PAL is the alternate button; any other answer counts as NTSC.
  return answer == kZzMessageBoxAlternateButton;
}

void MIWaitForCamera(AvcBus* bus)
{
  while (!AvcTransport::IsCameraConnected(bus)) {
    const unsigned long answer = ZzMessageBox(ZzString("Warning"), ZzString("No Camera Detected"), ZzString("Retry"),
                                              ZzString("Cancel"), ZzString(""));
    // Retry is the default button and looks at the bus again; any other answer cancels.
    if (answer != kZzMessageBoxDefaultButton)
      ZzThrowCancel();
  }
}

MICameraExportResult MIExportMovieToCamera(QTMovie& movie, const std::string& projectFolder, bool pal, AvcBus* bus,
                                           const MICameraExportHooks& hooks)
{
  MICameraExportResult result;
  result.pal = pal;
  const std::string streamPath = (std::filesystem::path(projectFolder) / kMICameraStreamFileName).string();
  RemoveFile(streamPath);
  // Set up before the stream is written, so that a half-written file goes too. As it is declared
  // before `stream`, the file is removed after the stream movie is destroyed.
  const ScopeExit removeStream([&] { RemoveFile(streamPath); });

  std::unique_ptr<QTMovie> stream = WriteStream(movie, streamPath, pal, hooks);

  // A length byte followed by the characters, without the closing zero: for the 14 letters of the
  // name the array has 15 bytes, the first holding 14.
  uint8_t clientName[sizeof kMICameraClientName] = {uint8_t(sizeof kMICameraClientName - 1)};
  std::copy(kMICameraClientName, kMICameraClientName + sizeof kMICameraClientName - 1, clientName + 1);
  vout::CVideoOutput output(clientName, pal, nullptr);
  if (output.GetError() != 0)
    ZzThrowGeneric("No camera detected");
  if (output.GetComponentWrapper()->DoSettingsDialog() != 0)
    ZzThrowGeneric("Could not select camera");
  if (output.Open() != 0)
    ZzThrowGeneric("Could not connect to camera");
  // Declared once Open has succeeded, so the earlier throws skip it. The echo port is detached
  // before the output closes.
  const ScopeExit closeOutput([&] {
    output.SetEchoPort(nullptr);
    output.Close();
  });

  if (hooks.showMovie)
    hooks.showMovie(stream.get());
  // Declared after `stream`, so the viewer lets go of the stream movie while it still exists.
  const ScopeExit giveViewerBack([&] {
    if (hooks.showMovie)
      hooks.showMovie(nullptr);
  });
  if (hooks.progress && !hooks.progress(kPlayingStage, 0.0))
    ZzThrowCancel();

  AvcTransport camera(bus);
  camera.Open();
  // The deck stops recording by any road out of here, a failure too.
  const ScopeExit stopCamera([&] { camera.DeviceControl(kAvcStop); });
  camera.DeviceControl(kAvcRecord);
  // The preroll, in short waits so that the progress stays live and Cancel is heard.
  AvcClock& clock = bus ? bus->Clock() : AvcClock::System();
  const auto prerollEnd = clock.Now() + std::chrono::milliseconds(kMICameraPrerollMilliseconds);
  for (auto now = clock.Now(); now < prerollEnd; now = clock.Now()) {
    if (hooks.progress && !hooks.progress(kPlayingStage, 0.0))
      ZzThrowCancel();
    // The last wait is cut to what remains: with 30 ms left it sleeps 30, not 50.
    clock.SleepFor(std::min<std::chrono::milliseconds>(prerollEnd - now, std::chrono::milliseconds(50)));
  }

  // The device's clock drives the movie from the first frame output sends: every frame of
  // the stream goes out once, at the device's pace, however long each one takes to make.
  stream->GetClock().Stop();
  stream->GetClock().SetValue(0);
  output.fMovie = stream.get();
  if (output.Begin(1, 1, 0, 0) != 0)
    ZzThrowGeneric("Could not start playing to camera");
  output.SetEchoPort(hooks.echoPort);

  QTVideoOutputInstance* instance = output.GetComponentWrapper()->GetInstance();
  const int64_t rateNum = pal ? 25 : 30000;
  const int64_t rateDen = pal ? 1 : 1001;
  // Duration in seconds times the frame rate, rounded to nearest. NTSC with duration 6000 at time
  // scale 600: (180000000 + 300300) / 600600 gives 300 frames. The minimum of 1 keeps the progress
  // division below from dividing by zero.
  const int64_t frames =
      std::max<int64_t>(1, (int64_t(stream->GetDuration()) * rateNum + stream->GetTimeScale() * rateDen / 2) /
                               (int64_t(stream->GetTimeScale()) * rateDen));
  for (;;) {
    const int64_t sent = instance->GetClock()->GetFramesSent();
    // Looked at before the count, so a stream that failed throws even when enough frames have gone
    // out.
    if (const QTStatus failed = instance->GetStreamStatus())
      ThrowOnOSStatus(failed);
    if (sent >= frames) {
      result.framesPlayed = sent;
      break;
    }
    if (hooks.progress && !hooks.progress(kPlayingStage, double(sent) / double(frames)))
      ZzThrowCancel();
    // With an idle hook there is no sleep here; the hook sets the pace of this loop.
    if (hooks.idle)
      hooks.idle();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The answer is ignored: the last frame is out and there is nothing left to cancel.
  if (hooks.progress)
    hooks.progress(kPlayingStage, 1.0);
  return result;
}
