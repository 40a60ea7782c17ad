#pragma once
// Video output components: the routes for playing a movie out to an external device. Each
// installed output is a component of type 'vout' with a list of display modes (atoms
// 'qdmi' holding 'dimn', 'resl', 'refr', 'pixl' and 'name'); an open instance of it sends
// the movie it is given, as DV, to its device while output runs.
//
// The outputs are the DV devices found on IEEE 1394 (looked for once, when the components
// are first listed) and the file outputs the application registers, which write the same
// DV stream into a file. Display mode 1 is PAL (720×576, 25 frames a second), mode 2 NTSC
// (720×480, 30000/1001).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTTypes.h"

class QTMovie;
class QTTrack;
class QTDVSink;
class QTVideoOutputComponent;

using QTComponent = QTVideoOutputComponent*;

struct QTComponentDescription {
  QTFourCC componentType = 0;
  QTFourCC componentSubType = 0;
  QTFourCC componentManufacturer = 0;
  uint32_t componentFlags = 0;
  uint32_t componentFlagsMask = 0;
};

inline constexpr QTFourCC kQTVideoOutputComponentType = QTMakeFourCC("vout");
inline constexpr QTFourCC kQTVideoOutputFireWireSubType = QTMakeFourCC("dvfw");
inline constexpr QTFourCC kQTVideoOutputFileSubType = QTMakeFourCC("dvfl");
inline constexpr int32_t kQTVideoOutputModePAL = 1;
inline constexpr int32_t kQTVideoOutputModeNTSC = 2;

// Component calls an instance may implement.
inline constexpr int kQTVideoOutputGetIndSoundOutputSelect = 0x0E;
inline constexpr int kQTVideoOutputGetClockSelect = 0x0F;
inline constexpr int kQTVideoOutputSetEchoPortSelect = 0x10;

inline constexpr QTStatus kQTNoVideoOutputErr = -2005;
inline constexpr QTStatus kQTVideoOutputInUseErr = -2090;

// The QuickTime version word this layer stands for (Gestalt 'qtim').
inline constexpr uint32_t kQTVersionResponse = 0x07608000;

// Where pictures can be shown: a device's own picture or a window of the interface.
class QTGraphicsPort {
public:
  virtual ~QTGraphicsPort() = default;
  // Called from the output's thread.
  virtual void ShowPicture(const QTImage& picture) = 0;
};

// The device's sound input. Sound tracks routed to it play through the device; their
// mixed sound goes into the DV stream at the chosen rate.
class QTVideoOutputSoundOutput {
public:
  // The rates the device takes in the current display mode ('srav'), unsigned 16.16: PAL
  // 32000, 44100 and 48000, NTSC 48000.
  std::vector<uint32_t> GetAvailableRates() const;
  // One of the available rates ('srat'); anything else answers kQTParamErr.
  QTStatus SetRate(uint32_t rate);
  // The display mode changes what the device takes; a rate it no longer takes becomes 48000.
  void SetSystem(bool pal);
  uint32_t GetRate() const { return fRate.load(); }
  // Routes (or unroutes) a sound track of the movie to the device.
  QTStatus RouteTrack(const QTTrack* track, bool toDevice);
  size_t GetRoutedTrackCount() const;

private:
  std::atomic<uint32_t> fRate{48000u << 16};
  std::atomic<bool> fPal{true};
  mutable std::mutex fLock;
  std::set<const QTTrack*> fRouted;
};

// The device's frame clock: the time of the frames sent since output began. A movie it
// drives plays from where it stood when output began, frame by frame with the device.
class QTVideoOutputClock {
public:
  int64_t GetFramesSent() const { return fFrames.load(); }
  void SetDrivesMovie(bool drives) { fDrivesMovie.store(drives); }
  bool DrivesMovie() const { return fDrivesMovie.load(); }

private:
  friend class QTVideoOutputInstance;
  std::atomic<int64_t> fFrames{0};
  std::atomic<bool> fDrivesMovie{false};
};

class QTVideoOutputInstance {
public:
  QTVideoOutputInstance(std::string name, std::unique_ptr<QTDVSink> sink);
  ~QTVideoOutputInstance();
  QTVideoOutputInstance(const QTVideoOutputInstance&) = delete;
  QTVideoOutputInstance& operator=(const QTVideoOutputInstance&) = delete;

  const std::string& GetName() const { return fName; }
  QTStatus SetClientName(const std::string& name);
  std::string GetClientName() const;
  // kQTVideoOutputModePAL or kQTVideoOutputModeNTSC; not while output runs.
  QTStatus SetDisplayMode(int32_t mode);
  int32_t GetDisplayMode() const { return fMode; }
  bool IsFunctionImplemented(int selector) const;

  // Starts sending frames to the device at its rate; kQTVideoOutputInUseErr while running.
  QTStatus Begin();
  // Stops the frames and forgets the movie and the ports given. Answers the status that
  // ended the stream early, if any.
  QTStatus End();
  bool IsRunning() const { return fRunning; }

  QTVideoOutputSoundOutput* GetIndSoundOutput(int index);
  QTVideoOutputClock* GetClock() { return &fClock; }
  // The device's picture: what is shown there goes out as the next frames.
  QTStatus GetGWorld(QTGraphicsPort** port);
  // A port that shows a copy of every frame sent, or null for none.
  QTStatus SetEchoPort(QTGraphicsPort* port);
  // The movie played out through the device while output runs; null for none. The output
  // reads the movie (its pictures, sound and clock) from its own thread: the movie must
  // not change while it is attached.
  void SetMovie(QTMovie* movie);
  // Where the movie is drawn on this side: the device's own picture, or another port that
  // also gets each frame.
  void SetMovieGWorld(QTMovie* movie, QTGraphicsPort* port);
  // The status that ended the stream early (a full disk, a device gone), or 0.
  QTStatus GetStreamStatus() const { return fStreamStatus.load(); }

private:
  class DevicePicture : public QTGraphicsPort {
  public:
    void ShowPicture(const QTImage& picture) override;
    QTImage Take();

  private:
    std::mutex fLock;
    QTImage fPicture;
  };

  void Pump();
  QTImage NextPicture(QTMovie* movie, int64_t frame, std::vector<float>& sound, int rate, bool pal);

  std::string fName;
  std::unique_ptr<QTDVSink> fSink;
  std::string fClientName;
  int32_t fMode = kQTVideoOutputModePAL;
  QTVideoOutputSoundOutput fSoundOutput;
  QTVideoOutputClock fClock;
  DevicePicture fDevicePicture;

  mutable std::mutex fLock;
  std::condition_variable fWake;
  bool fRunning = false;
  bool fStopping = false;
  QTMovie* fMovie = nullptr;
  QTMovie* fDrawnMovie = nullptr;
  QTGraphicsPort* fMovieGWorld = nullptr;
  QTGraphicsPort* fEchoPort = nullptr;
  std::atomic<QTStatus> fStreamStatus{kQTNoErr};
  std::thread fThread;
};

// The next component after `after` (null: the first) that matches `looking`: type, and
// sub-type and manufacturer where not 0. Null when there is none.
QTComponent QTFindNextComponent(QTComponent after, const QTComponentDescription& looking);
QTStatus QTGetComponentInfo(QTComponent component, QTComponentDescription* description, std::string* name);
// A new atom container of the component's display modes; the caller disposes of it.
QTStatus QTVideoOutputGetDisplayModeList(QTComponent component, QTAtomContainer* modes);
// An open instance, or null when the device cannot be reached.
std::unique_ptr<QTVideoOutputInstance> QTOpenComponent(QTComponent component);

// A file output under `name` writing to `path`; valid until unregistered.
QTComponent QTVideoOutputRegisterFile(const std::string& name, const std::string& path);
// A file output under `name` whose instances send their frames to sinks made by `makeSink`
// (a sink that records what reaches the device, for tests and benchmarks); valid until
// unregistered.
QTComponent QTVideoOutputRegisterSink(const std::string& name, std::function<std::unique_ptr<QTDVSink>()> makeSink);
void QTVideoOutputUnregister(QTComponent component);
