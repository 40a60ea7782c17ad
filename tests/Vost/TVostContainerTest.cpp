// Containers, audio processors and the top-level container: their archive records byte for
// byte through the application's handler, their slicing, and how they move.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/Vost/VostTimeRange.h"
#include "VostTreeTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_test;

namespace {

class TVostContainerTest : public EngineFixture {
protected:
  // Writes the root into an archive file and answers its bytes; then reads the file back
  // through the same handler class and checks that writing the result gives the same bytes.
  std::vector<uint8_t> WriteAndReadBack(const TVostContainer& root) {
    const std::string path = fFolder.Path() + "/project.zov";
    DivirizArchiveHandler writer;
    EXPECT_EQ(writer.WriteArchiveWithCPPHead(path.c_str(), &root), kVostArchiveWriteOK);
    const std::vector<uint8_t> bytes = TestFolder::ReadBytes(path);
    DivirizArchiveHandler reader;
    std::unique_ptr<TVostContainer> read = reader.ReadArchiveWithCPPHeadOf<TVostContainer>(path.c_str());
    EXPECT_NE(read, nullptr) << reader.GetFailureReason();
    if (read == nullptr)
      return bytes;
    const std::string again = fFolder.Path() + "/again.zov";
    EXPECT_EQ(DivirizArchiveHandler().WriteArchiveWithCPPHead(again.c_str(), read.get()), kVostArchiveWriteOK);
    EXPECT_EQ(TestFolder::ReadBytes(again), bytes);
    return bytes;
  }

  // The body of a workspace object without plug-in, parent or document, then the video part.
  static Bytes& PlainBody(Bytes& b, const std::string& name, bool muted, int32_t listID,
                          int32_t childCount) {
    return b.Name(name).Bool(muted).Object(kArrayClassID, listID).SInt32(childCount);
  }

  TestFolder fFolder;
};

TEST_F(TVostContainerTest, NamedContainerRecordIsByteExactAndReadsBack) {
  TVostContainer track("Track 1");
  track.__SetPos(TVostWSObjPos{nullptr, 2, 1000, 3});
  track._SetLength(96000);
  track.SetMuted(true);
  track.SetVAORouting(MEVAORouting{5, false});
  track.GetNameForCopy();
  track.GetNameForStillImage();
  track.GetNameForStillImage();

  Bytes expected;
  expected.Header().Object(kContainerClassID, 0);
  PlainBody(expected, "Track 1", true, 1, 0)
      .Null().SInt32(2).Time(1000).SInt32(3).Null().Time(96000)
      .SInt32(0)
      .UInt32(2).UInt32(1)
      .SInt32(5).SInt32(0)
      .Null().Bool(false).SInt32(0).Time(0).Time(0);
  EXPECT_EQ(WriteAndReadBack(track), expected.Get());
}

TEST_F(TVostContainerTest, AudioProcessorRecordCarriesSignatureAndPresetAndReadsBackItsPlugin) {
  TVostContainer processor("Gain 1");
  processor.InstallAudioPlugin(&fPluginClass);
  processor.GetPluginPreset()->SetParamValue(0, 1.5f);
  processor.SyncPluginFromPreset();
  ASSERT_EQ(processor.GetType(), VostWSObjType::kAudioProcessor);

  Bytes expected;
  expected.Header().Object(kContainerClassID, 0);
  PlainBody(expected, "Gain 1", false, 1, 0)
      .Null().SInt32(0).Time(0).SInt32(0).Null().Time(kVostWSObjDefaultLength)
      .SInt32(1);
  const VQUEXPluginClassSig sig = fPluginClass.GetSig();
  expected.SInt32(0).UInt32(0x00010000)
      .Raw(sig.manufacturer, 32).Raw(sig.pluginName, 32).Raw(sig.reserved, 32);
  std::vector<uint8_t> preset(4096);
  VostMemArchiveHandler presetWriter(preset.data(), preset.size(), true);
  ASSERT_TRUE(processor.GetPluginPreset()->WriteToArchive(&presetWriter));
  preset.resize(presetWriter.GetSizeWritten());
  expected.Append(preset)
      .UInt32(0).UInt32(0)
      .SInt32(0).SInt32(1)
      .Null().Bool(false).SInt32(0).Time(0).Time(0);
  EXPECT_EQ(WriteAndReadBack(processor), expected.Get());

  std::string reason;
  auto read = ReadRoot<TVostContainer>(WriteRoot(&processor), &reason);
  ASSERT_NE(read, nullptr) << reason;
  ASSERT_NE(read->GetRealTimePlugin(), nullptr);
  EXPECT_EQ(read->GetType(), VostWSObjType::kAudioProcessor);
  EXPECT_FLOAT_EQ(read->GetRealTimePlugin()->GetParamValue(0), 1.5f);
  EXPECT_FLOAT_EQ(read->GetRealTimePlugin()->fSampleRate, 48000.0f);
  EXPECT_EQ(read->GetRealTimePlugin()->fMaxFramesPerCall, 512);
}

TEST_F(TVostContainerTest, TreeRecordNestsChildListAndPointsBackToTheParent) {
  TVostTLC root("TopLevelContainer", nullptr);
  auto* track = new TVostContainer("Track");
  track->_SetPos(TVostWSObjPos{&root, 0, 4800, 1});

  Bytes expected;
  expected.Header().Object(kTLCClassID, 0);
  PlainBody(expected, "TopLevelContainer", false, 1, 1).Object(kContainerClassID, 2);
  PlainBody(expected, "Track", false, 3, 0)
      .Ref(0).SInt32(0).Time(4800).SInt32(1).Null().Time(kVostWSObjDefaultLength)
      .SInt32(0).UInt32(0).UInt32(0).SInt32(0).SInt32(1)
      .Null().Bool(false).SInt32(0).Time(0).Time(0);
  expected.Null().SInt32(0).Time(0).SInt32(0).Null().Time(kVostWSObjDefaultLength)
      .SInt32(0).UInt32(0).UInt32(0).SInt32(0).SInt32(1)
      .Null().Bool(false).SInt32(0).Time(0).Time(0);

  const std::string path = fFolder.Path() + "/tree.zov";
  ASSERT_EQ(DivirizArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &root), kVostArchiveWriteOK);
  EXPECT_EQ(TestFolder::ReadBytes(path), expected.Get());

  DivirizArchiveHandler reader;
  auto read = reader.ReadArchiveWithCPPHeadOf<TVostTLC>(path.c_str());
  ASSERT_NE(read, nullptr) << reader.GetFailureReason();
  ASSERT_EQ(read->GetChildrenCount(), 1);
  EXPECT_EQ(read->GetChild(0)->GetParent(), read.get());
  EXPECT_EQ(read->GetChild(0)->GetAbsoluteStartTime(), 4800);
  EXPECT_STREQ(read->GetChild(0)->GetName(), "Track");
}

TEST_F(TVostContainerTest, MissingPluginClassIsReportedOnceAndItsSignatureAndPresetSurviveASave) {
  TVostContainer processor("Gain 1");
  processor.InstallAudioPlugin(&fPluginClass);
  const std::vector<uint8_t> saved = WriteRoot(&processor);

  TQUEXHost emptyHost;
  TVostMediaEngine::SetQUEXHost(&emptyHost);
  std::string reason;
  auto read = ReadRoot<TVostContainer>(saved, &reason);
  ASSERT_NE(read, nullptr) << reason;
  ASSERT_EQ(fServices.fComplaints.size(), 1u);
  EXPECT_STREQ(fServices.fComplaints[0].pluginName, "Test Gain");
  EXPECT_EQ(read->GetRealTimePlugin(), nullptr);
  EXPECT_EQ(read->GetType(), VostWSObjType::kContainer);
  ASSERT_NE(read->GetPluginPreset(), nullptr);
  EXPECT_EQ(WriteRoot(read.get()), saved);
}

TEST_F(TVostContainerTest, ReadGainFollowsTheSavedMuteFlag) {
  for (const bool muted : {false, true}) {
    TVostContainer track("Track");
    track.SetMuted(muted);
    track.SetAudioGain(0.5f);
    auto read = ReadRoot<TVostContainer>(WriteRoot(&track));
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(read->GetAudioGain(), muted ? 0.0f : 1.0f);
    EXPECT_FLOAT_EQ(read->GetOldAudioGain(), 0.0f);
  }
}

TEST_F(TVostContainerTest, ClearingThePluginMakesAProcessorAPlainContainer) {
  TVostContainer processor("Gain 1");
  processor.InstallAudioPlugin(&fPluginClass);
  EXPECT_EQ(processor.GetType(), VostWSObjType::kAudioProcessor);
  processor.SetAudioPlugin(nullptr);
  EXPECT_EQ(processor.GetType(), VostWSObjType::kContainer);
}

// ---- slicing ----

class ContainerSlicing : public EngineFixture {
protected:
  ContainerSlicing() : fDoc(kRate), fRoot("TopLevelContainer", &fDoc) {
    fTrack = new TVostContainer("Track", &fDoc);
    fTrack->_SetPos(TVostWSObjPos{&fRoot, 0, 1000, 0});
    fTrack->_SetLength(10000);
    fFirst = AddLeaf("first", 2000);
    fSecond = AddLeaf("second", 2001);
  }

  AudioLeaf* AddLeaf(const char* name, VostTime start) {
    auto* leaf = new AudioLeaf(name, &fDoc);
    leaf->_SetPos(TVostWSObjPos{fTrack, 0, start, 0});
    return leaf;
  }

  TVostDoc fDoc;
  TVostTLC fRoot;
  TVostContainer* fTrack;
  AudioLeaf* fFirst;
  AudioLeaf* fSecond;
};

TEST_F(ContainerSlicing, InsertAtAChildsStartLeavesItAndMovesTheOneAFrameLater) {
  AudioLeaf source("source", nullptr);
  source._SetLength(500);
  const VostTime at = fFirst->GetAbsoluteStartTime();
  EXPECT_EQ(fTrack->InsertSlice(at, &source, nullptr), at + 500);
  EXPECT_EQ(fFirst->GetAbsoluteStartTime(), 3000);
  EXPECT_EQ(fSecond->GetAbsoluteStartTime(), 3001 + 500);
  EXPECT_EQ(fTrack->GetDuration(), 10500);
  EXPECT_TRUE(fTrack->HasBeenEdited());
}

TEST_F(ContainerSlicing, SliceCopyCases) {
  struct Case {
    const char* what;
    VostTime start, end;
    bool null;
    VostTime copyStart, length, absolute;
  };
  // The track spans [1000, 11000) under the root.
  const Case cases[] = {
      {"ends before the start", 100, 900, true, 0, 0, 0},
      {"ends at the start", 100, 1000, true, 0, 0, 0},
      {"covers the track", 0, 20000, false, 1000, 10000, 1000},
      {"whole object", kVostUndefinedTime, kVostUndefinedTime, false, 1000, 10000, 1000},
      {"earliest to latest", kVostEarliestTime, kVostLatestTime, false, 1000, 10000, 1000},
      {"inside", 3000, 4000, false, 0, 1000, 3000},
      {"begins before", 500, 2000, false, 500, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TVostWSObj> copy(fTrack->GetSliceCopy(c.start, c.end, "ignored", nullptr));
    if (c.null) {
      EXPECT_EQ(copy, nullptr);
      continue;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Track");
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->GetChildrenCount(), 0);
    EXPECT_EQ(copy->GetStartTime(), c.copyStart);
    EXPECT_EQ(copy->GetDuration(), c.length);
    EXPECT_EQ(copy->GetAbsoluteStartTime(), c.absolute);
  }
}

TEST_F(ContainerSlicing, DeleteSliceCases) {
  struct Case {
    const char* what;
    VostTime start, end;
    bool whole;
    VostTime startTime, length;
  };
  const Case cases[] = {
      {"covers it all", 500, 12000, true, 1000, 10000},
      {"the open slice", kVostUndefinedTime, kVostUndefinedTime, true, 1000, 10000},
      {"wholly before", 200, 700, false, 500, 10000},
      {"begins before, ends inside", 400, 3000, false, 400, 8000},
      {"inside", 3000, 4000, false, 1000, 9000},
      {"over the tail", 10000, 20000, false, 1000, 9000},
      {"wholly after", 12000, 13000, false, 1000, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fTrack->_SetPos(TVostWSObjPos{&fRoot, 0, 1000, 0});
    fTrack->_SetLength(10000);
    EXPECT_EQ(fTrack->DeleteSlice(c.start, c.end, nullptr), c.whole);
    EXPECT_EQ(fTrack->GetStartTime(), c.startTime);
    EXPECT_EQ(fTrack->GetAbsoluteStartTime(), c.startTime);
    EXPECT_EQ(fTrack->GetDuration(), c.length);
    EXPECT_EQ(fFirst->GetAbsoluteStartTime(), c.startTime + 2000);
  }
}

TEST_F(ContainerSlicing, CutCopiesTheWholeContainerAndLeavesItToTheCaller) {
  std::unique_ptr<TVostWSObj> copy(fTrack->Cut("ignored", nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDuration(), 10000);
  EXPECT_EQ(copy->GetAbsoluteStartTime(), 1000);
  EXPECT_EQ(fTrack->GetDuration(), 10000);
  EXPECT_TRUE(fTrack->DeleteSlice(kVostUndefinedTime, kVostUndefinedTime, nullptr));
  std::unique_ptr<TVostWSObj> full(fTrack->GetCopy("ignored", nullptr));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetDuration(), 10000);
}

TEST_F(ContainerSlicing, SliceCopyCarriesTheProcessorsPluginAndRouting) {
  fTrack->InstallAudioPlugin(&fPluginClass);
  fTrack->SetVAORouting(MEVAORouting{7, false});
  std::unique_ptr<TVostWSObj> copy(fTrack->GetCopy("ignored", nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetType(), VostWSObjType::kAudioProcessor);
  EXPECT_EQ(copy->GetVAORouting(), (MEVAORouting{7, false}));
  ASSERT_NE(copy->GetPluginPreset(), nullptr);
  EXPECT_NE(copy->GetPluginPreset(), fTrack->GetPluginPreset());
}

// ---- moving ----

class RecordingMovie : public TVostMasterMovie {
public:
  void AddSubMovie(TVideoObject* object) override { fEvents.push_back("add " + std::string(object->GetName())); }
  void RemoveSubMovie(TVideoObject* object) override {
    fEvents.push_back("remove " + std::string(object->GetName()));
  }
  std::vector<std::string> fEvents;
};

TEST_F(ContainerSlicing, OnlyAContainerHoldingVideoIsRoundedToAFrameAndBracketed) {
  RecordingMovie movie;
  fDoc.SetMasterMovie(&movie);
  auto* videoTrack = new TVostContainer("Video", &fDoc);
  videoTrack->_SetPos(TVostWSObjPos{&fRoot, 0, 0, 0});
  auto* clip = new VideoLeaf("clip", &fDoc);
  clip->_SetPos(TVostWSObjPos{videoTrack, 0, 0, 0});
  movie.fEvents.clear();

  // 25 frames a second at 48 kHz: one frame is 1920 audio frames.
  fTrack->SetPos(TVostWSObjPos{&fRoot, 0, 2500, 0});
  EXPECT_EQ(fTrack->GetStartTime(), 2500);
  videoTrack->SetPos(TVostWSObjPos{&fRoot, 0, 2500, 0});
  EXPECT_EQ(videoTrack->GetStartTime(), 1920);
  EXPECT_EQ(movie.fEvents, (std::vector<std::string>{"remove Video", "add Video"}));

  movie.fEvents.clear();
  fRoot.SetPos(TVostWSObjPos{nullptr, 0, 0, 0});
  EXPECT_TRUE(movie.fEvents.empty());
  fDoc.SetMasterMovie(nullptr);
}

TEST_F(ContainerSlicing, VisibleVideoSpanOfContainers) {
  TVostContainer empty("empty");
  EXPECT_EQ(empty.GetAbsoluteStartTimeOfVideoClip(true), 0);
  EXPECT_EQ(empty.GetAbsoluteEndxTimeOfVideoClip(true), 0);
  EXPECT_EQ(fTrack->GetAbsoluteStartTimeOfVideoClip(true), kVostLatestTime);
  EXPECT_EQ(fTrack->GetAbsoluteEndxTimeOfVideoClip(true), kVostEarliestTime);

  auto* clip = new VideoLeaf("clip", &fDoc);
  clip->_SetPos(TVostWSObjPos{fTrack, 0, 1920, 0});
  clip->_SetLength(3840);
  EXPECT_EQ(fTrack->GetAbsoluteStartTimeOfVideoClip(true), 1000 + 1920);
  EXPECT_EQ(fTrack->GetAbsoluteEndxTimeOfVideoClip(true), 1000 + 1920 + 3840);
  clip->SetMuted(true);
  EXPECT_EQ(fTrack->GetAbsoluteStartTimeOfVideoClip(false), kVostLatestTime);
  EXPECT_EQ(fTrack->GetAbsoluteStartTimeOfVideoClip(true), 1000 + 1920);
}

// A leaf that reports where it shows video, for the container's merge of its children.
class CoveringLeaf : public AudioLeaf {
public:
  explicit CoveringLeaf(std::vector<std::pair<VostTime, VostTime>> spans) : AudioLeaf("covering", nullptr), fSpans(std::move(spans)) {}
  VostTimeRange* GetVideoCoverage() const override {
    VostTimeRange* head = nullptr;
    for (auto it = fSpans.rbegin(); it != fSpans.rend(); ++it) {
      auto* range = new VostTimeRange(it->first, it->second);
      range->fNext = head;
      head = range;
    }
    return head;
  }
  std::vector<std::pair<VostTime, VostTime>> fSpans;
};

TEST_F(ContainerSlicing, VideoCoverageMergesTheChildrensLists) {
  TVostContainer group("group");
  EXPECT_EQ(group.GetVideoCoverage(), nullptr);
  for (auto spans : {std::vector<std::pair<VostTime, VostTime>>{{30, 40}, {60, 70}},
                     std::vector<std::pair<VostTime, VostTime>>{},
                     std::vector<std::pair<VostTime, VostTime>>{{10, 20}, {35, 65}}}) {
    auto* leaf = new CoveringLeaf(spans);
    leaf->_SetPos(TVostWSObjPos{&group, 0, 0, 0});
  }
  std::unique_ptr<VostTimeRange> coverage(group.GetVideoCoverage());
  std::vector<std::pair<VostTime, VostTime>> spans;
  for (const VostTimeRange* r = coverage.get(); r != nullptr; r = r->fNext)
    spans.emplace_back(r->fStart, r->fEnd);
  EXPECT_EQ(spans, (std::vector<std::pair<VostTime, VostTime>>{{10, 20}, {30, 70}}));
}

TEST_F(ContainerSlicing, GranulateTimeSnapsToTheBoundsOrAsksTheVideoChild) {
  auto* clip = new VideoLeaf("clip", &fDoc);
  clip->_SetPos(TVostWSObjPos{fTrack, 0, 2000, 0});
  clip->_SetLength(1000);
  EXPECT_EQ(fTrack->GranulateTime(500), 1000);
  EXPECT_EQ(fTrack->GranulateTime(1000), 1000);
  EXPECT_EQ(fTrack->GranulateTime(11000), 11000);
  EXPECT_EQ(fTrack->GranulateTime(3500), 3500);
  EXPECT_EQ(fTrack->GranulateTime(5000), 5000);
}

TEST_F(ContainerSlicing, StartTrimOfAContainerWithoutLengthEnds) {
  fTrack->_SetLength(0);
  auto* clip = new VideoLeaf("clip", &fDoc);
  clip->_SetPos(TVostWSObjPos{fTrack, 0, 0, 0});
  // The length never grows, so the trim is given up frame by frame down to none: what is
  // left is the rounding to the frame grid.
  fTrack->SetStartTrim(5 * 1920);
  fTrack->SetEndTrim(5 * 1920);
  EXPECT_LE(std::abs(fTrack->GetStartTrim()), 960);
  EXPECT_LE(std::abs(fTrack->GetEndTrim()), 960);
}

}  // namespace
