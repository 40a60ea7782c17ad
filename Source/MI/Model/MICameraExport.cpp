#include "Source/MI/Model/MICameraExport.h"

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

void RemoveFile(const std::string& path)
{
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Runs its action when the scope is left, by any road.
template <typename F> class ScopeExit {
public:
  explicit ScopeExit(F action) : fAction(std::move(action)) {}
  ~ScopeExit() { fAction(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

private:
  F fAction;
};

std::unique_ptr<QTMovie> WriteStream(QTMovie& movie, const std::string& path, bool pal,
                                     const MICameraExportHooks& hooks)
{
  if (hooks.progress && !hooks.progress(kPreparingStage, 0.0))
    ZzThrowCancel();
  const QTProgressProc previous = movie.GetProgressProc();
  if (hooks.progress)
    movie.SetProgressProc([&hooks](double fraction) -> QTStatus { return hooks.progress(kPreparingStage, fraction) ? 0 : 1; });
  const QTStatus written = QTMovieExporter::Export(movie, path, pal ? kPALStreamType : kNTSCStreamType);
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
  return answer == kZzMessageBoxAlternateButton;
}

void MIWaitForCamera(AvcBus* bus)
{
  while (!AvcTransport::IsCameraConnected(bus)) {
    const unsigned long answer = ZzMessageBox(ZzString("Warning"), ZzString("No Camera Detected"), ZzString("Retry"),
                                              ZzString("Cancel"), ZzString(""));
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
  const ScopeExit removeStream([&] { RemoveFile(streamPath); });

  std::unique_ptr<QTMovie> stream = WriteStream(movie, streamPath, pal, hooks);

  uint8_t clientName[sizeof kMICameraClientName] = {uint8_t(sizeof kMICameraClientName - 1)};
  std::copy(kMICameraClientName, kMICameraClientName + sizeof kMICameraClientName - 1, clientName + 1);
  vout::CVideoOutput output(clientName, pal, nullptr);
  if (output.GetError() != 0)
    ZzThrowGeneric("No camera detected");
  if (output.GetComponentWrapper()->DoSettingsDialog() != 0)
    ZzThrowGeneric("Could not select camera");
  if (output.Open() != 0)
    ZzThrowGeneric("Could not connect to camera");
  const ScopeExit closeOutput([&] {
    output.SetEchoPort(nullptr);
    output.Close();
  });

  if (hooks.showMovie)
    hooks.showMovie(stream.get());
  const ScopeExit giveViewerBack([&] {
    if (hooks.showMovie)
      hooks.showMovie(nullptr);
  });
  // The movie holds its first picture through the preroll and then plays on its own clock;
  // the output takes a picture of it at every frame the device asks for.
  stream->GetClock().Stop();
  stream->GetClock().SetValue(0);
  output.fMovie = stream.get();
  if (output.Begin(1, 0, 0, 0) != 0)
    ZzThrowGeneric("Could not start playing to camera");

  if (hooks.progress && !hooks.progress(kPlayingStage, 0.0))
    ZzThrowCancel();
  AvcTransport camera(bus);
  camera.Open();
  // The deck stops recording by any road out of here, a failure too.
  const ScopeExit stopCamera([&] { camera.DeviceControl(kAvcStop); });
  camera.DeviceControl(kAvcRecord);
  AvcClock& clock = bus ? bus->Clock() : AvcClock::System();
  clock.SleepFor(std::chrono::milliseconds(kMICameraPrerollMilliseconds));

  QTVideoOutputInstance* instance = output.GetComponentWrapper()->GetInstance();
  output.SetEchoPort(hooks.echoPort);
  const int64_t firstFrame = instance->GetClock()->GetFramesSent();
  stream->GetClock().Start();
  const double duration = double(std::max<QTTimeValue>(stream->GetDuration(), 1));
  while (!stream->IsDone()) {
    if (const QTStatus failed = instance->GetStreamStatus())
      ThrowOnOSStatus(failed);
    if (hooks.progress && !hooks.progress(kPlayingStage, double(stream->GetClock().GetValue()) / duration))
      ZzThrowCancel();
    if (hooks.idle)
      hooks.idle();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.framesPlayed = instance->GetClock()->GetFramesSent() - firstFrame;
  if (const QTStatus failed = instance->GetStreamStatus())
    ThrowOnOSStatus(failed);
  if (hooks.progress)
    hooks.progress(kPlayingStage, 1.0);
  return result;
}
