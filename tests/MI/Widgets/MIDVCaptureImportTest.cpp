// The capture panel's kept takes imported into a document: real take movies written by the
// take writer into files of the document's own references become clips (a picture and a
// sound clip each) that use those references, named after their place in the panel's list,
// as long as the take, each take 180 below the one before (or one after another in time),
// in one command that undoes and redoes whole. A one-hour take places the next one to the
// frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Capture/DvFrame.h"
#include "Platform/Capture/DvTakeWriter.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "Platform/Capture/QTDVSink.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MIRecordedTakesImport.h"
#include "Source/MI/_Commands/MIStructuralCommandClasses.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "support/MIPortFakes.h"
#include "support/TestFolder.h"

namespace {

constexpr int64_t kCaptureRate = 48000;

// The DV frames the encoder makes, kept in memory.
class MemorySink : public QTDVSink {
public:
  QTStatus Open(bool) override { return kQTNoErr; }
  QTStatus WriteFrame(const uint8_t* data, size_t size) override
  {
    bytes.insert(bytes.end(), data, data + size);
    return kQTNoErr;
  }
  QTStatus Close() override { return kQTNoErr; }
  std::vector<uint8_t> bytes;
};

// A take of `frames` PAL frames, written as the capture panel writes one.
bool WriteTake(const std::string& path, int frames)
{
  MemorySink sink;
  QTDVStreamEncoder encoder;
  if (encoder.Open(sink, true, 48000) != kQTNoErr)
    return false;
  for (int k = 0; k < frames; ++k) {
    std::vector<float> sound(size_t(encoder.SoundFramesForFrame(k)) * 2, 0.1f);
    if (encoder.WriteFrame(QTImage(32, 24, QTPixel{uint8_t(k * 10), 100, 50, 255}), sound.data()) != kQTNoErr)
      return false;
  }
  if (encoder.Close() != kQTNoErr)
    return false;
  DvTakeWriter writer;
  if (writer.Open(path, DvSystem::kPal, int(kCaptureRate)) != kQTNoErr)
    return false;
  const size_t size = DvFrameSize(DvSystem::kPal);
  DvSound sound;
  for (size_t at = 0; at + size <= sink.bytes.size(); at += size) {
    if (!DvDecodeSound(sink.bytes.data() + at, size, DvSystem::kPal, sound) ||
        !writer.WriteFrame(sink.bytes.data() + at, size, sound))
      return false;
  }
  return writer.Close() == kQTNoErr && writer.GetFramesWritten() == frames;
}

class MIDVCaptureImportTest : public ::testing::Test {
protected:
  MIDVCaptureImportTest()
  {
    VostRegisterDocumentModelClasses();
    MIRegisterModelClasses();
    MIRegisterStructuralCommandClasses();
    TVostMediaEngine::RegisterMediaFileHandlers();
    fDoc = std::make_unique<TVostDoc>(uint32_t(kCaptureRate), fFolder.Path().c_str());
    fDoc->GetTLC()->_SetLength(600 * kCaptureRate);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(fDoc->GetTLC()));
    fPort.fVostDoc = fDoc.get();
    fPort.fTLC = fRoot.get();
    fPort.fTimelines = {&fView};
    fRoot->setDivirizDoc(&fPort);
  }
  ~MIDVCaptureImportTest() override
  {
    fRoot.reset();
    fDoc->DeleteReleasedTransitions(true);
    fDoc.reset();
  }

  // Takes 1 to 3 of the panel (10, 5 and 25 frames) in files of new references of the
  // document, as the panel records them; the second one not kept.
  std::vector<MIDVTake> KeptTakes()
  {
    std::vector<MIDVTake> kept;
    const int frames[] = {10, 5, 25};
    for (int i = 0; i < 3; ++i) {
      VostDataFileRef* ref = MIDVNewTakeFileRef(fDoc.get());
      MIDVTake take(ref);
      ref->Release();
      EXPECT_TRUE(WriteTake(take.path(), frames[i]));
      take.frames = frames[i];
      take.number = i + 1;
      take.fSelected = i != 1;
      if (take.fSelected)
        kept.push_back(take);
    }
    return kept;
  }

  // The picture clip of a take.
  MIObject* Clip(const std::string& name) const
  {
    for (const VostObjCPtr<MIObject>& child : fRoot->getChildren())
      if (child->WSObject()->GetName() == name && child->getType() == kMITypeVideoClip)
        return child.get();
    return nullptr;
  }

  // Where a take's clips start: the vertical position of the first of them.
  MIVPos FirstRow(const std::string& name) const
  {
    MIVPos row = 1 << 30;
    for (const VostObjCPtr<MIObject>& child : fRoot->getChildren())
      if (child->WSObject()->GetName() == name)
        row = std::min(row, child->getVerticalPos());
    return row;
  }

  // What the timeline shows: each clip's name, type, place and length.
  std::string Shape() const
  {
    std::string shape;
    for (const VostObjCPtr<MIObject>& child : fRoot->getChildren())
      shape += std::string(child->WSObject()->GetName()) + " " + std::to_string(child->getType()) + " " +
               std::to_string(child->getHorizontalPos()) + " " + std::to_string(child->getVerticalPos()) + " " +
               std::to_string(child->getLength()) + "\n";
    return shape;
  }

  TestFolder fFolder{"mi-dv-capture-import"};
  mi_test::AlertRecorder fAlerts;
  mi_test::FakeAppServices fApp;
  mi_test::FakeUiServices fUi;
  mi_test::FakeTimeline fView;
  mi_test::FakeDocument fPort;
  std::unique_ptr<TVostDoc> fDoc;
  VostObjCPtr<MIObject> fRoot;
};

TEST_F(MIDVCaptureImportTest, KeptTakesBecomeClipsOneBelowTheOtherInOneUndoableCommand)
{
  const std::vector<MIDVTake> kept = KeptTakes();
  ASSERT_EQ(kept.size(), 2u);
  const long references = fDoc->GetDataFileRefCount();
  const MIPoint start{kCaptureRate, 400};
  const auto command = MIMakeTakeMediaFilesImport(&fPort, start, kMIStackingVertical,
                                                  MIDVTakeMediaFiles(kept, kCaptureRate), kMIDVTakeSpacing);
  EXPECT_EQ(command->_doIt(), kMICommandDone);
  const std::string done = Shape();
  command->_undoIt();
  EXPECT_EQ(Shape(), "");
  command->_redoIt();
  EXPECT_EQ(Shape(), done);
  // A picture clip and a sound clip for each take.
  ASSERT_EQ(fRoot->getChildren().size(), 4u);
  MIObject* first = Clip("Take_1");
  MIObject* third = Clip("Take_3");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(first->getType(), kMITypeVideoClip);
  EXPECT_EQ(first->getHorizontalPos(), kCaptureRate);
  EXPECT_EQ(FirstRow("Take_1"), 400);
  EXPECT_EQ(third->getHorizontalPos(), kCaptureRate);
  EXPECT_EQ(FirstRow("Take_3"), 400 - 180);
  EXPECT_EQ(first->getLength(), 10 * kCaptureRate / 25);
  EXPECT_EQ(third->getLength(), 25 * kCaptureRate / 25);
  EXPECT_TRUE(fAlerts.fMessages.empty());
  // Each picture plays its take's own file through the take's reference: nothing was copied
  // or referred to anew.
  EXPECT_EQ(fDoc->GetDataFileRefCount(), references);
  for (const auto& [clip, take] : {std::pair{first, &kept[0]}, std::pair{third, &kept[1]}}) {
    const auto* video = dynamic_cast<const TVideoClip*>(clip->WSObject());
    ASSERT_NE(video, nullptr);
    VostTime within = 0;
    const TVideoChunk* chunk = video->GetChunkAtClipTime(0, within);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetFile(), static_cast<VostChunkFile*>(take->movieFileRef()));
    EXPECT_FALSE(take->movieFileRef()->IsReferenceToExternalFile());
    EXPECT_GT(take->movieFileRef()->GetRefCount(), 1u);
  }
}

TEST_F(MIDVCaptureImportTest, TakesPlacedInTimeFollowEachOther)
{
  const auto command = MIMakeTakeMediaFilesImport(&fPort, {0, 300}, kMIStackingHorizontal,
                                                  MIDVTakeMediaFiles(KeptTakes(), kCaptureRate), kMIDVTakeSpacing);
  EXPECT_EQ(command->_doIt(), kMICommandDone);
  MIObject* first = Clip("Take_1");
  MIObject* third = Clip("Take_3");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->getHorizontalPos(), first->getLength());
  EXPECT_EQ(FirstRow("Take_3"), 300);
}

// A one-hour take is 172,800,000 frames at 48 kHz, far past what single precision holds to
// the frame: the take after it starts exactly there.
TEST_F(MIDVCaptureImportTest, AOneHourTakePlacesTheNextOneToTheFrame)
{
  struct Case {
    int64_t frames;
    int rateNum, rateDen;
    int64_t length;
  };
  const Case cases[] = {
      {3600 * 25, 25, 1, 172800000},           // PAL
      {107892, 30000, 1001, 172799827},        // NTSC: 107,892 × 1001 / 30000 s
      {3600 * 25 + 1, 25, 1, 172800000 + 1920}, // one frame more
  };
  for (const Case& c : cases) {
    MIDVTake hour;
    hour.frames = c.frames;
    hour.rateNum = c.rateNum;
    hour.rateDen = c.rateDen;
    hour.number = 1;
    MIDVTake next = hour;
    next.number = 2;
    const std::vector<MITakeMediaFile> files = MIDVTakeMediaFiles({hour, next}, kCaptureRate);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].duration, c.length) << c.frames;
    EXPECT_EQ(files[1].name, "Take_2");
    const MIPoint start{123, 0};
    const auto places = MIPlaceTakes(start, kMIStackingHorizontal, {{1, files[0].duration}, {1, files[1].duration}},
                                     kMIDVTakeSpacing);
    EXPECT_EQ(places[1][0].time, 123 + c.length) << c.frames;
  }
}

} // namespace
