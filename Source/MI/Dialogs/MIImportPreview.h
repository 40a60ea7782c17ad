#pragma once
// The import panel's preview of one file: its pictures in a view and its sound through the
// engine's output, from the start, in a loop. A worker thread opens the file (regular files
// only), decodes the picture due at each moment and feeds the sound, a little ahead, to an
// audio monitor that the engine mixes into its output; the pictures reach the view on the
// GUI thread. A file without pictures leaves the view black and plays its sound; a file
// that cannot be read shows nothing and is silent.
//
//   auto preview = std::make_unique<MIImportPreview>(path, view);   // starts at once
//   preview.reset();                                                // stops, silent again
//
// The view must outlive the preview. Created and destroyed on the GUI thread.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class MEAudioMonitoring;
class MIMovieView;
class QTImage;

class MIImportPreview : public QObject {
public:
  // How far ahead of the moment shown the sound is handed to the engine.
  static constexpr double kSoundLeadSeconds = 0.1;
  // The worker's step between two looks at the clock.
  static constexpr int kStepMilliseconds = 10;

  MIImportPreview(std::string path, MIMovieView* view);
  // Stops the worker and takes the sound out of the engine.
  ~MIImportPreview() override;
  MIImportPreview(const MIImportPreview&) = delete;
  MIImportPreview& operator=(const MIImportPreview&) = delete;

  // ---- what tests look at (any thread)
  // True once the worker has opened the file (or found it cannot be previewed).
  bool isOpen() const { return fOpen.load(); }
  bool hasPictures() const { return fHasPictures.load(); }
  bool hasSound() const { return fHasSound.load(); }
  // The place in the file, in seconds, and how many times the preview started again.
  double time() const { return fTime.load(); }
  int loops() const { return fLoops.load(); }
  // The sound frames handed to the engine so far.
  int64_t soundFramesWritten() const { return fSoundFrames.load(); }
  // The monitor the engine mixes (null when the engine has no output rate).
  const MEAudioMonitoring* monitor() const { return fMonitor.get(); }

private:
  void run();
  // Sleeps for the step, or less when asked to stop; true when asked to stop.
  bool waitStep();
  // Hands a picture to the view on the GUI thread.
  void show(const QTImage& picture);

  const std::string fPath;
  QPointer<MIMovieView> fView;
  const int fSoundRate;
  std::unique_ptr<MEAudioMonitoring> fMonitor;

  std::mutex fLock;
  std::condition_variable fWake;
  bool fStop = false;

  std::atomic<bool> fOpen{false};
  std::atomic<bool> fHasPictures{false};
  std::atomic<bool> fHasSound{false};
  std::atomic<double> fTime{0.0};
  std::atomic<int> fLoops{0};
  std::atomic<int64_t> fSoundFrames{0};
  std::thread fWorker;
};
