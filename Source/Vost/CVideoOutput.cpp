/*
 * Plays a movie through a video output component: it opens the component, starts the output, and
 * directs the movie's picture, sound tracks and clock to the device. The calls go Open, Begin,
 * End, Close; Close ends a running output itself, and the destructor calls Close. fRunning marks
 * the time between Begin and End, and the sound and echo calls are refused outside it. fError
 * keeps the latest result, which most calls return through Status.
 */
#include "Source/Vost/CVideoOutput.h"

#include <string>

#include "Platform/Movie/QTMovie.h"

namespace vout {

namespace {

// The movie is attached to the output only by versions above this one.
constexpr uint16_t kAttachingVersion = 0x0500;

} // namespace

CVideoOutput::CVideoOutput(const uint8_t* clientName, bool firstModeFlag, QTMovie* movie) : fMovie(movie)
{
  try {
    fComponentWrapper = std::make_unique<CVideoOutputComponent>(firstModeFlag);
  } catch (...) {
    // The failure is kept instead of thrown: the object exists without a component, and Open then
    // reports the error.
    fError = kQTNoVideoOutputErr;
    return;
  }
  const uint32_t response = kQTVersionResponse;
  fQuickTimeVersion = uint16_t(response >> 16);
  if (clientName)
    std::copy(clientName, clientName + 1 + clientName[0], fClientName.begin());
  fSoundMediaCount = 0;
}

CVideoOutput::~CVideoOutput()
{
  Close();
}

QTVideoOutputInstance* CVideoOutput::Instance() const
{
  return fComponentWrapper ? fComponentWrapper->GetInstance() : nullptr;
}

int16_t CVideoOutput::Open()
{
  if (fRunning) {
    fError = kQTVideoOutputInUseErr;
    return Status();
  }
  if (!fComponentWrapper) {
    fError = kQTNoVideoOutputErr;
    return Status();
  }
  fComponentWrapper->OpenComponent();
  QTVideoOutputInstance* instance = Instance();
  if (!instance) {
    fError = kVideoOutputNoInstanceErr;
    return Status();
  }
  instance->SetClientName(std::string(reinterpret_cast<const char*>(fClientName.data() + 1), fClientName[0]));
  fError = instance->SetDisplayMode(fComponentWrapper->GetSelectedDisplayMode());
  if (fError != 0) {
    const int32_t failed = fError;
    Close();
    fError = failed;
  }
  return Status();
}

void CVideoOutput::Close()
{
  if (!fComponentWrapper)
    return;
  if (fRunning)
    End();
  fComponentWrapper->CloseComponent();
}

// Collects the movie's sound tracks, up to kMaxSoundMedia, for SetSoundDevice to route. A rate of
// 0 on entry asks for the highest rate among them and is replaced by it; any other rate stays as
// it is.
void CVideoOutput::RecordSoundMedia(AudioRate& rate)
{
  const bool highest = rate == 0;
  for (size_t i = 1; i <= fMovie->GetTrackCount() && fSoundMediaCount < kMaxSoundMedia; ++i) {
    const QTTrack* track = fMovie->GetIndTrack(i);
    const QTMedia* media = track->GetMedia();
    if (!media || media->GetType() != kQTSoundMediaType)
      continue;
    fSoundMedia[fSoundMediaCount++] = track;
    const QTSampleDescription* description = media->GetSampleDescription(1);
    // The rate goes into the upper 16 bits, so 22050 becomes 0x56220000; a rate above 0xFFFF would
    // not fit and is passed over.
    if (!highest || !description || description->sampleRate > 0xFFFF)
      continue;
    const AudioRate trackRate = description->sampleRate << 16;
    if (trackRate > rate)
      rate = trackRate;
  }
}

// Returns true also when the device has no sound output, since the picture can go on without one.
// False means that setting the rate failed and the whole output has been closed.
bool CVideoOutput::SetUpSound(AudioRate rate)
{
  fSoundOutput = Instance()->GetIndSoundOutput(1);
  if (!fSoundOutput)
    return true;
  fSoundSupported = true;
  // The wanted rate when the device takes it, else the last rate it lists.
  AudioRate chosen = rate;
  // With 32, 44.1 and 48 kHz listed, a wish for 44.1 stops at the second, while 22.05 runs to the
  // end and takes 48. An empty list leaves the wanted rate.
  for (const uint32_t available : fSoundOutput->GetAvailableRates()) {
    chosen = available;
    if (available == rate)
      break;
  }
  fError = fSoundOutput->SetRate(chosen);
  if (fError == 0)
    return true;
  // Close goes through End here, which may overwrite fError, so the cause is put aside first.
  const int32_t failed = fError;
  Close();
  fError = failed;
  return false;
}

int16_t CVideoOutput::Begin(uint8_t soundToDevice, uint8_t clockFromDevice, AudioRate rate, uint8_t switchGWorld)
{
  if (!fMovie) {
    fError = kVideoOutputNoMovieErr;
    return Status();
  }
  if (fRunning) {
    fError = kQTVideoOutputInUseErr;
    return Status();
  }
  QTVideoOutputInstance* instance = Instance();
  if (!instance) {
    fError = kVideoOutputNoInstanceErr;
    return Status();
  }
  RecordSoundMedia(rate);
  fError = instance->Begin();
  if (fError != 0)
    return Status();
  // Set before the steps below, because SetSoundDevice and SetEchoPort refuse to work, and Close
  // does not call End, while it is false.
  fRunning = true;
  fEchoSupported = instance->IsFunctionImplemented(kQTVideoOutputSetEchoPortSelect);
  if (instance->IsFunctionImplemented(kQTVideoOutputGetIndSoundOutputSelect) && !SetUpSound(rate))
    return Status();
  if (instance->IsFunctionImplemented(kQTVideoOutputGetClockSelect)) {
    fClock = instance->GetClock();
    fClockAvailable = fClock != nullptr;
  }
  if (fQuickTimeVersion > kAttachingVersion)
    instance->SetMovie(fMovie);
  fError = instance->GetGWorld(&fOutputGWorld);
  if (fError != 0)
    return Status();
  SetSoundDevice(soundToDevice);
  SetClock(clockFromDevice);
  // A null port sends the movie to the output's own GWorld, which must therefore have been fetched
  // above.
  if (switchGWorld != 0)
    SetEchoPort(nullptr);
  return Status();
}

void CVideoOutput::End()
{
  QTVideoOutputInstance* instance = Instance();
  if (fRunning && instance) {
    // Sound, clock and movie are detached while fRunning is still true and the pointers are still
    // set; SetSoundDevice would do nothing after the reset below.
    SetSoundDevice(0);
    SetClock(0);
    if (fQuickTimeVersion > kAttachingVersion)
      instance->SetMovie(nullptr);
    // A stream that failed on its way (a full disk, a device gone) is reported here.
    const QTStatus ended = instance->End();
    if (ended != 0)
      fError = ended;
    fRunning = false;
  }
  fOutputGWorld = nullptr;
  fSoundOutput = nullptr;
  fClock = nullptr;
  fSoundMedia.fill(nullptr);
  fSoundMediaCount = 0;
  fEchoSupported = false;
  fSoundSupported = false;
  fClockAvailable = false;
}

int16_t CVideoOutput::SetEchoPort(QTGraphicsPort* port)
{
  if (!fRunning)
    return int16_t(kQTVideoOutputInUseErr);
  QTVideoOutputInstance* instance = Instance();
  if (!instance) {
    fError = kVideoOutputNoInstanceErr;
    return Status();
  }
  // Where the device can echo, the movie is redirected only after it has accepted the port;
  // otherwise the movie is simply drawn into the port, or into the output for null.
  if (fEchoSupported) {
    fError = instance->SetEchoPort(port);
    if (fError == 0 && fRunning)
      instance->SetMovieGWorld(fMovie, port ? port : fOutputGWorld);
    return Status();
  }
  instance->SetMovieGWorld(fMovie, port ? port : fOutputGWorld);
  return Status();
}

int16_t CVideoOutput::SetSoundDevice(uint8_t useDevice)
{
  if (!fRunning)
    return int16_t(kQTVideoOutputInUseErr);
  if (!fSoundSupported)
    return Status();
  // Stops at the first track that fails; the tracks before it keep their new routing. Only the
  // value 1 selects the device.
  for (uint8_t i = 0; i < fSoundMediaCount; ++i) {
    fError = fSoundOutput->RouteTrack(fSoundMedia[i], useDevice == 1);
    if (fError != 0)
      break;
  }
  return Status();
}

void CVideoOutput::SetClock(uint8_t useDevice)
{
  // fClockAvailable is set in Begin only for a clock that is not null, so this test also guards
  // the pointer.
  if (!fClockAvailable)
    return;
  fClock->SetDrivesMovie(useDevice == 1);
}

} // namespace vout
