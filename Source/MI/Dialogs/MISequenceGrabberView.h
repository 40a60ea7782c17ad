#pragma once
// The live DV picture of the capture panel, and the live sound made audible. The panel's DV
// source hands every frame to receiveFrame (on the source's thread): the picture is decoded at
// the view's size (360 × 270) and shown, the sound goes into an audio monitor of the engine,
// which mixes it into the output. Without a picture the view is a blue screen with a line of
// text: "Camcorder connected" or "no input selected".

#include <QImage>
#include <QWidget>

#include <memory>
#include <mutex>

#include "Platform/Capture/DvPreviewDecoder.h"
#include "Platform/Capture/DvSource.h"

class MEAudioMonitoring;

class MISequenceGrabberView : public QWidget {
public:
  static constexpr int kPreviewWidth = 360;
  static constexpr int kPreviewHeight = 270;
  // The sound arrives a frame at a time; the ring is sized as for chunks of a quarter second.
  static constexpr double kSoundChunkSeconds = 0.25;

  explicit MISequenceGrabberView(QWidget* parent = nullptr);
  ~MISequenceGrabberView() override;

  // Makes the monitor for sound of `channels` at `soundRate` and adds it to the engine; the
  // frames handed over from now on are shown and heard.
  void startPreviewing(int channels = 2, int soundRate = 48000);
  // Removes the monitor from the engine, then deletes it; the picture goes.
  void stopPreviewing();
  bool previewing() const { return fPreviewing; }

  void setConnected(bool connected);
  bool isConnected() const { return fConnected; }
  // Shows the blue screen until the next picture arrives.
  void setShowBlueScreen(bool show);
  bool showsBlueScreen() const { return fBlueScreen; }
  void setShouldDecompressFrames(bool decompress);
  bool shouldDecompressFrames() const;

  // One frame of the source (any thread). Returns at once when frames are switched off.
  void receiveFrame(const DvSourceFrame& frame);

  // Shows the picture of one frame as a still, previewing or not (its sound is not played).
  // Main thread.
  void showStill(const uint8_t* data, size_t size);

  // What the view shows now: the last decoded picture (null before the first).
  QImage currentPicture() const;
  MEAudioMonitoring* monitor() const { return fMonitor; }
  // The text of the blue screen.
  QString blueScreenText() const;
  int64_t framesShown() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void pictureArrived();

  bool fPreviewing = false;
  bool fConnected = false;
  bool fBlueScreen = true;

  mutable std::mutex fLock; // what the source thread touches
  bool fDecompressFrames = true;
  MEAudioMonitoring* fMonitor = nullptr;
  DvPreviewDecoder fDecoder{kPreviewWidth, kPreviewHeight};
  QTImage fDecoded;
  QImage fPicture;
  int64_t fFramesShown = 0;
  bool fUpdatePending = false;
};
