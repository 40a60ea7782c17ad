#pragma once
// Playing a movie out to a DV camera: the movie becomes a DV stream file in the project
// folder, the stream plays out through the first video output (a DV device on IEEE 1394,
// or the "DV File" output) while the camera records, and the camera is stopped again
// whatever happens. The export job builds the movie and calls this with it.
//
// Errors are thrown as ZzException pointers: the generic messages below, the cancel
// exception when the user cancels (a question or the progress), the status's own exception
// when the stream fails on its way.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class AvcBus;
class QTGraphicsPort;
class QTMovie;

inline constexpr char kMICameraStreamFileName[] = "dvStream.dv";
inline constexpr char kMICameraClientName[] = "SimpleVideoOut";
// Time given to the camera between the record command and the first picture.
inline constexpr int64_t kMICameraPrerollMilliseconds = 4000;

// The camera's standard for a working codec type: PAL for 0, NTSC for 1, none (ask) for
// the others.
std::optional<bool> MICameraStandardIsPAL(int workingCodecType);
// The standard, asking "What type of camera are you using ?" (NTSC or PAL) when the working
// codec does not tell.
bool MIChooseCameraStandard(int workingCodecType);
// While no camera is on the bus, asks "No Camera Detected" with Retry and Cancel; Cancel
// throws the cancel exception. `bus` may be null (no camera can come).
void MIWaitForCamera(AvcBus* bus);

struct MICameraExportHooks {
  // Shows the DV movie in the viewer while it plays out; null gives the viewer its working
  // movie back.
  std::function<void(QTMovie*)> showMovie;
  // Where a copy of every frame sent is shown, or null.
  QTGraphicsPort* echoPort = nullptr;
  // The stage ("Preparing Export", "Exporting to Camera") and the fraction done; false
  // cancels. The camera's preroll reports fraction 0 every 50 ms of its clock.
  std::function<bool(const char* stage, double fraction)> progress;
  // Called between two looks at the playing movie; the interface handles its events here.
  // By default the thread sleeps 5 ms.
  std::function<void()> idle;
};

struct MICameraExportResult {
  bool pal = true;
  // Frames the output had sent when the movie's last one was out.
  int64_t framesPlayed = 0;
};

// Plays `movie` out to the camera on `bus` in the given standard; the stream file
// "dvStream.dv" in `projectFolder` is replaced first and removed afterwards, also on
// failure. The caller has made sure a camera is there (MIWaitForCamera). The record command
// and the 4 s preroll run on the bus's clock; then the output starts and the device's clock
// drives the movie, frame by frame, to its end.
MICameraExportResult MIExportMovieToCamera(QTMovie& movie, const std::string& projectFolder, bool pal, AvcBus* bus,
                                           const MICameraExportHooks& hooks);
