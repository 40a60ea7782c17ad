/*
 * Previews DV frames in a fixed-size widget and passes their sound to a monitor registered with
 * the media engine. Between startPreviewing() and stopPreviewing(), receiveFrame() writes the
 * sound, decodes the picture, keeps a copy and queues a repaint on the widget's thread.
 * paintEvent() draws that copy, or a blue screen with a status text when there is none. fLock
 * guards the monitor pointer, decoder, picture and counters, so frames may arrive on another
 * thread.
 */
#include "Source/MI/Dialogs/MISequenceGrabberView.h"

#include <QFontMetrics>
#include <QMetaObject>
#include <QPainter>

#include <cmath>

#include "Source/MI/Model/MIDVCaptureRules.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioMonitoring.h"

MISequenceGrabberView::MISequenceGrabberView(QWidget* parent) : QWidget(parent)
{
  setFixedSize(kPreviewWidth, kPreviewHeight);
  // Qt does not erase the background first, so paintEvent() has to cover the whole rectangle on
  // both of its paths.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

MISequenceGrabberView::~MISequenceGrabberView()
{
  stopPreviewing();
}

void MISequenceGrabberView::startPreviewing(int channels, int soundRate)
{
  // A second start is ignored, even with another channel count or rate; stop first to change them.
  if (fPreviewing)
    return;
  if (channels <= 0 || soundRate <= 0) {
    // The source's sound is not known yet: what a DV camera sends.
    channels = 2;
    soundRate = 48000;
  }
  const int log2Frames = MIDVMonitorLog2Frames(kSoundChunkSeconds, soundRate);
  auto* monitor = new MEAudioMonitoring(static_cast<unsigned long>(log2Frames), static_cast<unsigned long>(channels));
  TVostMediaEngine::AddAudioMonitor(monitor);
  {
    std::lock_guard<std::mutex> lock(fLock);
    fMonitor = monitor;
    fDecompressFrames = true;
  }
  fPreviewing = true;
}

void MISequenceGrabberView::stopPreviewing()
{
  MEAudioMonitoring* monitor = nullptr;
  {
    // receiveFrame() holds this lock for its whole run, so once the pointer is taken out here no
    // frame is still writing to the monitor deleted below. If no preview was started, the pointer
    // is null and nothing is removed.
    std::lock_guard<std::mutex> lock(fLock);
    monitor = fMonitor;
    fMonitor = nullptr;
    fPicture = QImage();
    fDecoded = QTImage();
  }
  if (monitor) {
    // The engine only lets go of the monitor; deleting it is ours.
    TVostMediaEngine::RemoveAudioMonitor(monitor);
    delete monitor;
  }
  fPreviewing = false;
  update();
}

void MISequenceGrabberView::setConnected(bool connected)
{
  fConnected = connected;
  update();
}

void MISequenceGrabberView::setShowBlueScreen(bool show)
{
  fBlueScreen = show;
  if (show) {
    // The next decoded picture paints over it again.
    std::lock_guard<std::mutex> lock(fLock);
    fPicture = QImage();
  }
  update();
}

void MISequenceGrabberView::setShouldDecompressFrames(bool decompress)
{
  std::lock_guard<std::mutex> lock(fLock);
  // While this is off, receiveFrame() drops the sound as well as the picture. startPreviewing()
  // turns it on again.
  fDecompressFrames = decompress;
}

bool MISequenceGrabberView::shouldDecompressFrames() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fDecompressFrames;
}

void MISequenceGrabberView::receiveFrame(const DvSourceFrame& frame)
{
  if (!frame.data || frame.size == 0)
    return;
  std::lock_guard<std::mutex> lock(fLock);
  if (!fDecompressFrames || !fMonitor)
    return;
  const DvSound* sound = frame.sound;
  // The samples hold two channels per frame: 1920 frames need at least 3840 samples, or the sound
  // is skipped and the picture still decoded.
  if (sound && sound->frames > 0 && sound->samples.size() >= size_t(sound->frames) * 2)
    fMonitor->WriteFrames(sound->samples.data(), sound->frames);
  // A frame that fails to decode leaves the last picture showing, though its sound has already
  // been passed on.
  if (!fDecoder.Decode(frame.data, frame.size, fDecoded))
    return;
  // The picture shares the decoded pixels until the next frame replaces them.
  fPicture = QImage(fDecoded.Data(), fDecoded.Width(), fDecoded.Height(), int(fDecoded.Stride()),
                    QImage::Format_RGBA8888)
                 .copy();
  ++fFramesShown;
  // At most one repaint is queued at a time. If three frames arrive before the widget's thread
  // gets to it, the count rises by three but pictureArrived() runs once and the newest picture is
  // drawn.
  if (!fUpdatePending) {
    fUpdatePending = true;
    QMetaObject::invokeMethod(this, [this] { pictureArrived(); }, Qt::QueuedConnection);
  }
}

// Needs no running preview and leaves the frame count alone. Missing or undecodable data brings
// back the blue screen.
void MISequenceGrabberView::showStill(const uint8_t* data, size_t size)
{
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (!data || size == 0 || !fDecoder.Decode(data, size, fDecoded))
      fPicture = QImage();
    else
      fPicture = QImage(fDecoded.Data(), fDecoded.Width(), fDecoded.Height(), int(fDecoded.Stride()),
                        QImage::Format_RGBA8888)
                     .copy();
  }
  update();
}

void MISequenceGrabberView::pictureArrived()
{
  {
    std::lock_guard<std::mutex> lock(fLock);
    // Cleared before the repaint, so a frame arriving from now on queues its own.
    fUpdatePending = false;
  }
  update();
}

QImage MISequenceGrabberView::currentPicture() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fPicture;
}

int64_t MISequenceGrabberView::framesShown() const
{
  std::lock_guard<std::mutex> lock(fLock);
  return fFramesShown;
}

QString MISequenceGrabberView::blueScreenText() const
{
  return fConnected ? QStringLiteral("Camcorder connected") : QStringLiteral("no input selected");
}

void MISequenceGrabberView::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  // Working on its own QImage, the painting does not hold the lock and keep frames waiting.
  const QImage picture = currentPicture();
  if (!picture.isNull()) {
    painter.drawImage(rect(), picture);
    return;
  }
  painter.fillRect(rect(), Qt::blue);
  const QString text = blueScreenText();
  const QFontMetrics metrics(font());
  const int x = int(std::floor((width() - metrics.horizontalAdvance(text)) * 0.5));
  const int y = int(std::floor((height() - metrics.height()) * 0.5));
  painter.setPen(Qt::white);
  // drawText() takes the baseline, so the ascent is added to the top of the centred line.
  painter.drawText(x, y + metrics.ascent(), text);
}
