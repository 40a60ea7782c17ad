/*
 * Keeps a registry of video output components, describes their display modes in atoms, and plays a
 * movie or a shown picture out to a DV sink in real time. Opening a component makes its sink and
 * wraps it in an instance. Begin opens the sink and starts a thread in Pump, which takes a picture
 * and its sound for each frame period, encodes them and passes the picture on to the echo and
 * drawing ports. The client's thread and Pump share the movie and port pointers under fLock, and
 * the sound rate, clock and stream status through atomics. End joins the thread before it closes
 * the sink.
 */
#include "Platform/Capture/QTVideoOutput.h"

#include <algorithm>
#include <chrono>
#include <list>

#include "Platform/BigEndian.h"
#include "Platform/Capture/QTDVFileSink.h"
#include "Platform/Capture/QTDVFireWireSink.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTMovieSound.h"

// A registry entry, whose address is the QTComponent handle clients hold. QTOpenComponent decides
// which field supplies the sink: makeSink when set, otherwise path or device according to subType.
class QTVideoOutputComponent {
public:
  std::string name;
  QTFourCC subType = 0;
  std::string path;          // file outputs
  std::function<std::unique_ptr<QTDVSink>()> makeSink; // file outputs to a sink of their own
  QTDVFireWireDevice device; // 1394 outputs
};

namespace {

struct DisplayMode {
  int32_t id;
  int32_t width;
  int32_t height;
  uint32_t refresh; // 16.16
  QTFourCC pixelType;
  const char* name;
};

// Refresh rates are 16.16 fixed point: 0x001DF854 is 29 + 63572/65536, about 29.97.
constexpr DisplayMode kModes[] = {
    {kQTVideoOutputModePAL, 720, 576, 25u << 16, QTMakeFourCC("dvcp"), "DV PAL 720 x 576, 25 fps"},
    {kQTVideoOutputModeNTSC, 720, 480, 0x001DF854, QTMakeFourCC("dvc "), "DV NTSC 720 x 480, 29.97 fps"},
};

// Guards both the list and gProbed.
std::mutex gRegistryLock;
// Clients hold the raw pointers as handles; these stay valid while other components are added or
// removed.
std::list<std::unique_ptr<QTVideoOutputComponent>> gComponents;
bool gProbed = false;

// Lists the 1394 devices the first time the components are asked for.
void ProbeOnce()
{
  // Relies on the caller holding gRegistryLock.
  if (gProbed)
    return;
  // Set before the search and whatever it finds, so a device connected later is not added to the
  // list.
  gProbed = true;
  for (const QTDVFireWireDevice& device : QTDVFireWireSink::FindDevices()) {
    auto component = std::make_unique<QTVideoOutputComponent>();
    component->name = device.name;
    component->subType = kQTVideoOutputFireWireSubType;
    component->device = device;
    gComponents.push_back(std::move(component));
  }
}

// The type has to be 'vout' exactly, while a sub-type of 0 accepts both kinds of output.
bool Matches(const QTVideoOutputComponent& component, const QTComponentDescription& looking)
{
  if (looking.componentType != kQTVideoOutputComponentType)
    return false;
  return looking.componentSubType == 0 || looking.componentSubType == component.subType;
}

// Writes the words big-endian into one atom. An error already in status turns the call into a
// no-op, so a caller can chain several and check once at the end. The buffer has room for two
// words, the most passed here.
void InsertWords(QTAtomContainer modes, QTAtom parent, QTAtomType type, std::initializer_list<uint32_t> words,
                 QTStatus& status)
{
  uint8_t bytes[8];
  size_t at = 0;
  for (const uint32_t word : words) {
    StoreBE32(bytes + at, word);
    at += 4;
  }
  if (status == kQTNoErr)
    status = QTInsertChild(modes, parent, type, 1, 0, int32_t(at), bytes, nullptr);
}

} // namespace

QTComponent QTFindNextComponent(QTComponent after, const QTComponentDescription& looking)
{
  std::lock_guard<std::mutex> lock(gRegistryLock);
  ProbeOnce();
  auto it = gComponents.begin();
  if (after) {
    // The handle is only compared, not dereferenced, so one that has been unregistered ends the
    // search with null.
    it = std::find_if(gComponents.begin(), gComponents.end(), [after](const auto& c) { return c.get() == after; });
    if (it == gComponents.end())
      return nullptr;
    ++it;
  }
  for (; it != gComponents.end(); ++it)
    if (Matches(**it, looking))
      return it->get();
  return nullptr;
}

QTStatus QTGetComponentInfo(QTComponent component, QTComponentDescription* description, std::string* name)
{
  if (!component)
    return kQTParamErr;
  // Either result may be null when the caller does not want it.
  if (description) {
    *description = QTComponentDescription{};
    description->componentType = kQTVideoOutputComponentType;
    description->componentSubType = component->subType;
  }
  if (name)
    *name = component->name;
  return kQTNoErr;
}

// Adds one 'qdmi' atom per mode, with the mode's number as its atom ID and the properties as its
// children. The caller's pointer is written only on success; after a failure the partly built
// container is disposed of here.
QTStatus QTVideoOutputGetDisplayModeList(QTComponent component, QTAtomContainer* modes)
{
  if (!component || !modes)
    return kQTParamErr;
  QTAtomContainer list = nullptr;
  QTStatus status = QTNewAtomContainer(&list);
  for (const DisplayMode& mode : kModes) {
    QTAtom entry = 0;
    if (status == kQTNoErr)
      status = QTInsertChild(list, kParentAtomIsContainer, QTMakeFourCC("qdmi"), mode.id, 0, 0, nullptr, &entry);
    InsertWords(list, entry, QTMakeFourCC("dimn"), {uint32_t(mode.width), uint32_t(mode.height)}, status);
    InsertWords(list, entry, QTMakeFourCC("resl"), {72u << 16, 72u << 16}, status);
    InsertWords(list, entry, QTMakeFourCC("refr"), {mode.refresh}, status);
    InsertWords(list, entry, QTMakeFourCC("pixl"), {mode.pixelType}, status);
    if (status == kQTNoErr)
      status = QTInsertChild(list, entry, QTMakeFourCC("name"), 1, 0,
                             int32_t(std::char_traits<char>::length(mode.name)), mode.name, nullptr);
  }
  if (status != kQTNoErr) {
    QTDisposeAtomContainer(list);
    return status;
  }
  *modes = list;
  return kQTNoErr;
}

// Makes the sink without calling its Open, which waits until Begin, so a sink that cannot be
// opened shows up there. No lock is taken: the component has to stay registered during the call.
std::unique_ptr<QTVideoOutputInstance> QTOpenComponent(QTComponent component)
{
  if (!component)
    return nullptr;
  std::unique_ptr<QTDVSink> sink;
  if (component->makeSink)
    sink = component->makeSink();
  else if (component->subType == kQTVideoOutputFileSubType)
    sink = std::make_unique<QTDVFileSink>(component->path);
  else
    sink = std::make_unique<QTDVFireWireSink>(component->device);
  if (!sink)
    return nullptr;
  return std::make_unique<QTVideoOutputInstance>(component->name, std::move(sink));
}

QTComponent QTVideoOutputRegisterFile(const std::string& name, const std::string& path)
{
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto component = std::make_unique<QTVideoOutputComponent>();
  component->name = name;
  component->subType = kQTVideoOutputFileSubType;
  component->path = path;
  gComponents.push_back(std::move(component));
  return gComponents.back().get();
}

// The function is kept and run at each QTOpenComponent, so each instance gets the result of its
// own call; a null sink makes the opening fail.
QTComponent QTVideoOutputRegisterSink(const std::string& name, std::function<std::unique_ptr<QTDVSink>()> makeSink)
{
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto component = std::make_unique<QTVideoOutputComponent>();
  component->name = name;
  component->subType = kQTVideoOutputFileSubType;
  component->makeSink = std::move(makeSink);
  gComponents.push_back(std::move(component));
  return gComponents.back().get();
}

// Destroys the component, after which its handle must not be used. An unknown handle changes
// nothing.
void QTVideoOutputUnregister(QTComponent component)
{
  std::lock_guard<std::mutex> lock(gRegistryLock);
  gComponents.remove_if([component](const auto& c) { return c.get() == component; });
}

std::vector<uint32_t> QTVideoOutputSoundOutput::GetAvailableRates() const
{
  std::vector<uint32_t> rates;
  // The shift is done unsigned because 48000 << 16 is beyond the range of int32_t.
  for (const int rate : {32000, 44100, 48000})
    if (QTDVStreamEncoder::CarriesSoundRate(fPal.load(), rate))
      rates.push_back(uint32_t(rate) << 16);
  return rates;
}

// A fractional rate is refused, not rounded: 48000 has to arrive as 0xBB800000. While output runs,
// Pump picks the new rate up at the start of a round and reopens its encoder.
QTStatus QTVideoOutputSoundOutput::SetRate(uint32_t rate)
{
  if ((rate & 0xFFFF) != 0 || !QTDVStreamEncoder::CarriesSoundRate(fPal.load(), int(rate >> 16)))
    return kQTParamErr;
  fRate.store(rate);
  return kQTNoErr;
}

void QTVideoOutputSoundOutput::SetSystem(bool pal)
{
  fPal.store(pal);
  // 48000 is the rate both systems carry. After 44100 in PAL, a change to NTSC gives 48000, and
  // going back to PAL leaves it there.
  if (!QTDVStreamEncoder::CarriesSoundRate(pal, int(fRate.load() >> 16)))
    fRate.store(48000u << 16);
}

// Being a set, fRouted counts a track routed twice once, and unrouting a track that is not in it
// does nothing. The pointers serve only as keys here.
QTStatus QTVideoOutputSoundOutput::RouteTrack(const QTTrack* track, bool toDevice)
{
  if (!track)
    return kQTParamErr;
  std::lock_guard<std::mutex> lock(fLock);
  if (toDevice)
    fRouted.insert(track);
  else
    fRouted.erase(track);
  return kQTNoErr;
}

size_t QTVideoOutputSoundOutput::GetRoutedTrackCount() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fRouted.size();
}

void QTVideoOutputInstance::DevicePicture::ShowPicture(const QTImage& picture)
{
  std::lock_guard<std::mutex> lock(fLock);
  fPicture = picture;
}

// Hands out a copy and keeps the picture, so the last one shown goes out again each frame until
// another replaces it.
QTImage QTVideoOutputInstance::DevicePicture::Take()
{
  std::lock_guard<std::mutex> lock(fLock);
  return fPicture;
}

QTVideoOutputInstance::QTVideoOutputInstance(std::string name, std::unique_ptr<QTDVSink> sink)
    : fName(std::move(name)), fSink(std::move(sink))
{
}

QTVideoOutputInstance::~QTVideoOutputInstance()
{
  // A std::thread destroyed while still joinable terminates the program, so the output is stopped
  // first.
  End();
}

QTStatus QTVideoOutputInstance::SetClientName(const std::string& name)
{
  std::lock_guard<std::mutex> lock(fLock);
  fClientName = name;
  return kQTNoErr;
}

std::string QTVideoOutputInstance::GetClientName() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fClientName;
}

QTStatus QTVideoOutputInstance::SetDisplayMode(int32_t mode)
{
  if (mode != kQTVideoOutputModePAL && mode != kQTVideoOutputModeNTSC)
    return kQTParamErr;
  // The sink was opened for the current mode and Pump reads it once at its start, so it must hold
  // until End.
  if (fRunning)
    return kQTVideoOutputInUseErr;
  fMode = mode;
  fSoundOutput.SetSystem(mode == kQTVideoOutputModePAL);
  return kQTNoErr;
}

bool QTVideoOutputInstance::IsFunctionImplemented(int selector) const
{
  return selector == kQTVideoOutputGetIndSoundOutputSelect || selector == kQTVideoOutputGetClockSelect ||
         selector == kQTVideoOutputSetEchoPortSelect;
}

QTStatus QTVideoOutputInstance::Begin()
{
  if (fRunning)
    return kQTVideoOutputInUseErr;
  const QTStatus opened = fSink->Open(fMode == kQTVideoOutputModePAL);
  if (opened != kQTNoErr)
    return opened;
  // Reset before the thread starts, so that nothing of an earlier run shows in this one.
  fStreamStatus.store(kQTNoErr);
  fClock.fFrames.store(0);
  {
    std::lock_guard<std::mutex> lock(fLock);
    fRunning = true;
    fStopping = false;
  }
  fThread = std::thread([this] { Pump(); });
  return kQTNoErr;
}

// fRunning stays true until here even when Pump stopped early on an error, so End is needed before
// Begin can succeed again.
QTStatus QTVideoOutputInstance::End()
{
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (!fRunning)
      return kQTNoErr;
    // Set under the lock, so that Pump cannot miss it between testing the flag and going to sleep.
    fStopping = true;
  }
  fWake.notify_all();
  // Joined without holding fLock, which Pump takes in each round; holding it would deadlock. Once
  // joined, Pump's encoder is closed and its last bytes have been passed on, so the sink can
  // close.
  if (fThread.joinable())
    fThread.join();
  const QTStatus closed = fSink->Close();
  std::lock_guard<std::mutex> lock(fLock);
  fRunning = false;
  // The ports and movies given belong to the client, which may let them go once output ends.
  fEchoPort = nullptr;
  fMovie = nullptr;
  fDrawnMovie = nullptr;
  fMovieGWorld = nullptr;
  return fStreamStatus.load() != kQTNoErr ? fStreamStatus.load() : closed;
}

// Indexes start at 1, and there is a single sound output.
QTVideoOutputSoundOutput* QTVideoOutputInstance::GetIndSoundOutput(int index)
{
  return index == 1 ? &fSoundOutput : nullptr;
}

QTStatus QTVideoOutputInstance::GetGWorld(QTGraphicsPort** port)
{
  if (!port)
    return kQTParamErr;
  *port = &fDevicePicture;
  return kQTNoErr;
}

QTStatus QTVideoOutputInstance::SetEchoPort(QTGraphicsPort* port)
{
  std::lock_guard<std::mutex> lock(fLock);
  // The device's own picture counts as no echo; otherwise each sent frame would be written back
  // over what the client shows there.
  fEchoPort = port == &fDevicePicture ? nullptr : port;
  return kQTNoErr;
}

void QTVideoOutputInstance::SetMovie(QTMovie* movie)
{
  std::lock_guard<std::mutex> lock(fLock);
  fMovie = movie;
}

void QTVideoOutputInstance::SetMovieGWorld(QTMovie* movie, QTGraphicsPort* port)
{
  std::lock_guard<std::mutex> lock(fLock);
  fDrawnMovie = movie;
  fMovieGWorld = port;
}

// Runs on fThread until End sets fStopping or the stream fails; a failure is left in fStreamStatus
// for the client.
void QTVideoOutputInstance::Pump()
{
  const bool pal = fMode == kQTVideoOutputModePAL;
  // One frame lasts num/den seconds.
  const int64_t num = pal ? 1 : 1001;
  const int64_t den = pal ? 25 : 30000;
  QTDVStreamEncoder encoder;
  QTMovieRenderer renderer;
  std::unique_ptr<QTMovieSound> mixer;
  const QTMovie* mixed = nullptr;
  int mixedRate = 0;
  QTMovie* started = nullptr;
  QTTimeValue startTime = 0;
  std::vector<float> sound;
  auto begin = std::chrono::steady_clock::now();

  // Deadlines are counted from begin and not from the previous frame, so small delays do not add
  // up. In PAL, frame 0 is due after 40 ms and frame 1 after 80 ms.
  for (int64_t n = 0;; ++n) {
    // The first frame leaves the caller one frame to finish setting the output up.
    const auto deadline = begin + std::chrono::nanoseconds((n + 1) * num * 1000000000 / den);
    const int rate = int(fSoundOutput.GetRate() >> 16);
    // True in the first round as well, which is where the encoder is first opened.
    if (!encoder.IsOpen() || encoder.GetSoundRate() != rate) {
      encoder.Close();
      const QTStatus opened = encoder.Open(*fSink, pal, rate);
      if (opened != kQTNoErr) {
        fStreamStatus.store(opened);
        return;
      }
    }
    // The encoder counts from its last opening while n runs on. The two still ask for the same
    // amount after a change of rate, because PAL's count is constant for a rate: 1280, 1764 or
    // 1920.
    sound.assign(size_t(encoder.SoundFramesForFrame(n)) * 2, 0.0f);
    QTImage picture;
    QTGraphicsPort* echo = nullptr;
    QTGraphicsPort* drawn = nullptr;
    {
      std::unique_lock<std::mutex> lock(fLock);
      // A timeout means the frame is due; true means End was called. The lock is held from here
      // until the picture and sound are taken, so SetMovie returns only when Pump is not reading
      // the old movie.
      if (fWake.wait_until(lock, deadline, [this] { return fStopping; }))
        break;
      echo = fEchoPort;
      // The movie reaches the device when attached to it, or when drawn into its picture.
      QTMovie* movie = fMovie ? fMovie : (fMovieGWorld == &fDevicePicture ? fDrawnMovie : nullptr);
      drawn = fMovieGWorld != &fDevicePicture ? fMovieGWorld : nullptr;
      if (movie) {
        const bool first = movie != started;
        if (first) {
          started = movie;
          startTime = movie->GetClock().GetValue();
        }
        const QTTimeScale scale = movie->GetTimeScale();
        // Frames sent times num is a time in units of 1/den second. After 50 PAL frames a movie of
        // scale 600 stands 50 × 600 / 25 = 1200 units past startTime. Without the device clock,
        // the movie's own clock decides.
        const QTTimeValue time = fClock.DrivesMovie()
                                     ? startTime + QTRescale(fClock.GetFramesSent() * num, scale, den)
                                     : movie->GetClock().GetValue();
        picture = renderer.GetMoviePicture(*movie, time);
        // With no track routed, the buffer keeps its zeros and the frame goes out silent.
        if (fSoundOutput.GetRoutedTrackCount() > 0) {
          // A mixer is bound to one movie and one rate, so a change of either needs a new one.
          if (!mixer || mixed != movie || mixedRate != rate) {
            mixer = std::make_unique<QTMovieSound>(*movie, rate, 2);
            mixed = movie;
            mixedRate = rate;
          }
          mixer->Mix(QTRescale(time, rate, scale), int64_t(sound.size() / 2), sound.data());
        }
        // A movie's first frame also opens its decoders, which may take longer than a frame:
        // the frames after it are timed from when it was ready, so that the next one does
        // not follow it at once.
        if (first)
          begin += std::chrono::steady_clock::now() - deadline;
      } else {
        picture = fDevicePicture.Take();
      }
    }
    // Encoding runs without fLock, so a slow sink does not hold up the client's calls.
    const QTStatus written = encoder.WriteFrame(picture, sound.data());
    if (written != kQTNoErr) {
      fStreamStatus.store(written);
      break;
    }
    fClock.fFrames.fetch_add(1);
    // The port pointers were copied under fLock but are used without it, so a port must stay alive
    // until End has returned.
    if (echo)
      echo->ShowPicture(picture);
    // A port serving both purposes gets the frame once.
    if (drawn && drawn != echo)
      drawn->ShowPicture(picture);
  }
  const QTStatus closed = encoder.Close();
  // An earlier failure is the cause worth reporting, so the closing status does not overwrite it.
  if (closed != kQTNoErr && fStreamStatus.load() == kQTNoErr)
    fStreamStatus.store(closed);
}
