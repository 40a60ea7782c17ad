// The live picture of the capture panel on the offscreen platform: the blue screen and its
// line, frames decoded at 360 × 270, the sound written into the engine's monitor, and the
// monitor removed from the engine and deleted when the preview stops.

#include "Source/MI/Dialogs/MISequenceGrabberView.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioMonitoring.h"

namespace {

// A DV sink that keeps the frames in memory.
class GrabberSink : public QTDVSink {
public:
  QTStatus Open(bool) override { return kQTNoErr; }
  QTStatus WriteFrame(const uint8_t* frame, size_t size) override
  {
    frames.emplace_back(frame, frame + size);
    return kQTNoErr;
  }
  QTStatus Close() override { return kQTNoErr; }
  std::vector<std::vector<uint8_t>> frames;
};

// One green PAL frame with a quiet tone.
std::vector<uint8_t> GreenFrame(DvSound& sound)
{
  GrabberSink sink;
  QTDVStreamEncoder encoder;
  encoder.Open(sink, true, 48000);
  std::vector<float> tone(size_t(encoder.SoundFramesForFrame(0)) * 2, 0.25f);
  encoder.WriteFrame(QTImage(64, 48, QTPixel{0, 230, 0, 255}), tone.data());
  encoder.Close();
  const std::vector<uint8_t> frame = sink.frames.at(0);
  DvDecodeSound(frame.data(), frame.size(), DvSystem::kPal, sound);
  return frame;
}

using MISequenceGrabberViewTest = QtWidgetTest;

TEST_F(MISequenceGrabberViewTest, BlueScreenSaysWhetherACameraIsThereCentred)
{
  MISequenceGrabberView view;
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.size(), QSize(360, 270));
  EXPECT_EQ(view.blueScreenText(), "no input selected");
  QImage shot = view.grab().toImage();
  EXPECT_EQ(shot.pixelColor(3, 3), QColor(Qt::blue));
  // The text sits in the middle: white pixels on the middle row, none near the edges.
  const QFontMetrics metrics(view.font());
  const int left = (360 - metrics.horizontalAdvance(view.blueScreenText())) / 2;
  bool whiteInside = false;
  for (int x = left; x < 360 - left; ++x)
    for (int y = 125; y < 145; ++y)
      whiteInside = whiteInside || qGray(shot.pixel(x, y)) > 200;
  EXPECT_TRUE(whiteInside);
  for (int x = 0; x < left - 2; ++x)
    EXPECT_EQ(shot.pixelColor(x, 135), QColor(Qt::blue)) << x;
  view.setConnected(true);
  EXPECT_EQ(view.blueScreenText(), "Camcorder connected");
}

TEST_F(MISequenceGrabberViewTest, FramesAreShownAndHeardWhilePreviewing)
{
  DvSound sound;
  const std::vector<uint8_t> frame = GreenFrame(sound);
  DvSourceFrame delivered;
  delivered.data = frame.data();
  delivered.size = frame.size();
  delivered.system = DvSystem::kPal;
  delivered.sound = &sound;

  MISequenceGrabberView view;
  view.show();
  const long monitors = TVostMediaEngine::AudioMonitorArrayCountItems();
  // Not previewing: nothing is taken.
  view.receiveFrame(delivered);
  EXPECT_EQ(view.framesShown(), 0);

  view.startPreviewing(2, 48000);
  ASSERT_NE(view.monitor(), nullptr);
  EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors + 1);

  DvSourceFrame empty;
  view.receiveFrame(empty);
  EXPECT_EQ(view.framesShown(), 0);

  view.receiveFrame(delivered);
  EXPECT_EQ(view.framesShown(), 1);
  EXPECT_EQ(view.monitor()->GetWritePosition(), uint64_t(sound.frames));
  const QImage picture = view.currentPicture();
  ASSERT_EQ(picture.size(), QSize(360, 270));
  EXPECT_GT(qGreen(picture.pixel(180, 135)), 180);
  QCoreApplication::processEvents();
  EXPECT_GT(qGreen(view.grab().toImage().pixel(180, 135)), 180);

  // Frames switched off: neither picture nor sound.
  view.setShouldDecompressFrames(false);
  view.receiveFrame(delivered);
  EXPECT_EQ(view.framesShown(), 1);
  EXPECT_EQ(view.monitor()->GetWritePosition(), uint64_t(sound.frames));

  view.setShowBlueScreen(true);
  EXPECT_EQ(view.grab().toImage().pixelColor(3, 3), QColor(Qt::blue));

  view.stopPreviewing();
  EXPECT_EQ(view.monitor(), nullptr);
  EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors);
  EXPECT_FALSE(view.previewing());
}

TEST_F(MISequenceGrabberViewTest, ClosingWhilePreviewingRemovesTheMonitor)
{
  const long monitors = TVostMediaEngine::AudioMonitorArrayCountItems();
  {
    MISequenceGrabberView view;
    view.startPreviewing();
    EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors + 1);
  }
  EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors);
}

} // namespace
