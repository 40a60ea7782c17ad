// The mixing model: its new state, counts, faders with their stereo locks, names, routing
// queries, solos, mutes, notifications and its archive record.
#include "Source/Vost/_ME/MEMixingInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "MEMixingTestSupport.h"
#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/VostNotifications.h"
#include "VostTreeTestSupport.h"

namespace {

using mixing_test::MixDoc;
using mixing_test::Recorder;
using mixing_test::UseDevice;

constexpr float kZeroDBPosition = 77.7777f;

class MixingModel : public ::testing::Test {
 protected:
  MixingModel() {
    UseDevice(48000, 2, 512, "Desk");
    fMix = std::make_unique<MEMixingInfo>(&fDoc);
    fDoc.fBroadcaster.Subscribe(&fHeard);
  }
  ~MixingModel() override { fDoc.fBroadcaster.Unsubscribe(&fHeard); }

  void Route(bool stereo, long v) {
    fDoc.fBroadcaster.Notify(stereo ? kVostNotifyStereoVAORoutingChanged
                                    : kVostNotifyMonoVAORoutingChanged,
                             reinterpret_cast<void*>(static_cast<intptr_t>(v)));
  }
  // What the model itself sent (the routing notifications sent by the test are left out).
  std::vector<std::pair<unsigned long, long>> Sent() const {
    std::vector<std::pair<unsigned long, long>> sent;
    for (const auto& n : fHeard.fReceived) {
      if (n.first != kVostNotifyStereoVAORoutingChanged && n.first != kVostNotifyMonoVAORoutingChanged)
        sent.push_back(n);
    }
    return sent;
  }

  MixDoc fDoc;
  Recorder fHeard;
  std::unique_ptr<MEMixingInfo> fMix;
};

TEST_F(MixingModel, ANewMixerShowsFourStripsOfEachKindWithNothingUsed) {
  EXPECT_EQ(fMix->GetMaxStereoVAOCount(), 0);
  EXPECT_EQ(fMix->GetMaxMonoVAOCount(), 0);
  EXPECT_EQ(fMix->GetMaxMixerDisplayStereoVAOCount(), 4);
  EXPECT_EQ(fMix->GetMaxMixerDisplayMonoVAOCount(), 4);
  EXPECT_EQ(fMix->GetMaxStereoRAOCount(), 1);
  EXPECT_EQ(fMix->GetMaxAssignedStereoRAOCount(), 1);
  EXPECT_EQ(fMix->GetSoloedMonoVAO(), -1);
  EXPECT_EQ(fMix->GetSoloedStereoVAO(), -1);
  EXPECT_EQ(fMix->GetSoloedStereoRAO(), -1);
}

TEST_F(MixingModel, ANewMixerHasItsDefaultNamesGainsAndLocks) {
  EXPECT_STREQ(fMix->GetMonoVAOName(0), "Mono 1");
  EXPECT_STREQ(fMix->GetMonoVAOName(63), "Mono 64");
  EXPECT_STREQ(fMix->GetStereoVAOName(0), "Stereo 1-2");
  EXPECT_STREQ(fMix->GetStereoVAOName(3), "Stereo 7-8");
  EXPECT_STREQ(fMix->GetStereoVAOName(4), "Ster. 9-10");
  EXPECT_STREQ(fMix->GetStereoRAOName(0), "Desk (1-2)");
  EXPECT_STREQ(fMix->GetStereoRAOName(1), "<UNKNOWN> 3-4");
  EXPECT_STREQ(fMix->GetStereoRAOName(63), "<UNKNOWN> 127-128");
  for (long i : {0L, 63L}) {
    EXPECT_EQ(fMix->GetMonoVAOLinearGain(i), 1.0f);
    EXPECT_EQ(fMix->GetStereoVAOLinearGain(i, false), 1.0f);
    EXPECT_EQ(fMix->GetStereoRAOLinearGain(i, true), 1.0f);
    EXPECT_TRUE(fMix->GetStereoVAOLock(i));
    EXPECT_TRUE(fMix->GetStereoRAOLock(i));
    EXPECT_TRUE(fMix->IsMonoVAORoutedToStereoRAO(i));
    EXPECT_FALSE(fMix->IsStereoVAOMuted(i));
    EXPECT_EQ(fMix->GetDBFSLevelForStereoVAO(i, true), kMESilentDBFS);
    EXPECT_FALSE(fMix->IsStereoRAOSaturated(i, false));
    const MEVAOInfo stereo = fMix->GetStereoVAOMapping(i);
    EXPECT_EQ(stereo.fOldRAOLeftGain, 0.0f);
    EXPECT_EQ(stereo.fOldRAORightGain, 0.0f);
  }
}

TEST_F(MixingModel, RoutingGrowsTheUsedCountOnceAndNeverShrinksIt) {
  Route(true, 9);
  EXPECT_EQ(fMix->GetMaxStereoVAOCount(), 10);
  EXPECT_EQ(fMix->GetMaxMixerDisplayStereoVAOCount(), 10);
  EXPECT_EQ(Sent(), (std::vector<std::pair<unsigned long, long>>{{kVostNotifyMixerVAOCountChanged, 0}}));
  Route(true, 3);
  EXPECT_EQ(fMix->GetMaxStereoVAOCount(), 10);
  EXPECT_EQ(Sent().size(), 1u);
  Route(false, 0);
  EXPECT_EQ(fMix->GetMaxMonoVAOCount(), 1);
  EXPECT_EQ(Sent().size(), 2u);
  // An index outside the 64 outputs is not a routing the model can hold.
  Route(false, 64);
  Route(false, -1);
  EXPECT_EQ(fMix->GetMaxMonoVAOCount(), 1);
  EXPECT_EQ(Sent().size(), 2u);
}

struct LockCase {
  bool raoSide;
  bool left;
  unsigned long code;
};

TEST_F(MixingModel, ALockedStereoFaderMovesBothSidesAndSaysWhichFollowed) {
  const LockCase cases[] = {{false, true, kVostNotifyMixerStereoVAORightFollowed},
                            {false, false, kVostNotifyMixerStereoVAOLeftFollowed},
                            {true, true, kVostNotifyMixerRAORightFollowed},
                            {true, false, kVostNotifyMixerRAOLeftFollowed}};
  for (const LockCase& c : cases) {
    fHeard.fReceived.clear();
    const long index = 5;
    if (c.raoSide) {
      fMix->_SetStereoRAOFaderValue(index, 0.0f, !c.left);
      fMix->_SetStereoRAOLock(index, true);
      fMix->_SetStereoRAOFaderValue(index, kZeroDBPosition, c.left);
      EXPECT_FLOAT_EQ(fMix->GetStereoRAOLinearGain(index, true), 1.0f);
      EXPECT_FLOAT_EQ(fMix->GetStereoRAOLinearGain(index, false), 1.0f);
    } else {
      fMix->_SetStereoVAOFaderValue(index, 0.0f, !c.left);
      fMix->_SetStereoVAOLock(index, true);
      fMix->_SetStereoVAOFaderValue(index, kZeroDBPosition, c.left);
      EXPECT_FLOAT_EQ(fMix->GetStereoVAOLinearGain(index, true), 1.0f);
      EXPECT_FLOAT_EQ(fMix->GetStereoVAOLinearGain(index, false), 1.0f);
    }
    ASSERT_FALSE(fHeard.fReceived.empty());
    EXPECT_EQ(fHeard.fReceived.back(), std::make_pair(c.code, index));
  }
}

TEST_F(MixingModel, AnUnlockedStereoFaderMovesOneSideSilently) {
  fMix->_SetStereoVAOLock(2, false);
  fMix->_SetStereoVAOFaderValue(2, 55.5555f, true);
  EXPECT_NEAR(fMix->GetStereoVAOLinearGain(2, true), 0.5011872f, 1e-6f);
  EXPECT_EQ(fMix->GetStereoVAOLinearGain(2, false), 1.0f);
  EXPECT_NEAR(fMix->GetStereoVAOFaderDB(2, true), -6.0f, 1e-4f);
  fMix->_SetStereoRAOLock(0, false);
  fMix->_SetStereoRAOFaderValue(0, 0.0f, false);
  EXPECT_EQ(fMix->GetStereoRAOLinearGain(0, true), 1.0f);
  EXPECT_TRUE(fHeard.fReceived.empty());
}

TEST_F(MixingModel, NamesKeepTheirFirst31Characters) {
  const std::string forty(40, 'n');
  fMix->_SetMonoVAOName(1, forty.c_str());
  fMix->_SetStereoVAOName(1, forty.c_str());
  fMix->_SetStereoRAOName(1, forty.c_str());
  EXPECT_EQ(std::string(fMix->GetMonoVAOName(1)), forty.substr(0, 31));
  EXPECT_EQ(std::string(fMix->GetStereoVAOName(1)), forty.substr(0, 31));
  EXPECT_EQ(std::string(fMix->GetStereoRAOName(1)), forty.substr(0, 31));
}

TEST_F(MixingModel, ARealOutputTheDeviceLacksIsReportedAsTheFirst) {
  fMix->_SetStereoRAOForStereoVAO(1, 5);
  fMix->_SetStereoRAOForMonoVAO(1, 5);
  EXPECT_EQ(fMix->GetStereoRAOForStereoVAO(1), 0);
  EXPECT_EQ(fMix->GetStereoRAOForMonoVAO(1), 0);
  fMix->_SetMonoRAOForMonoVAO(2, 1);
  EXPECT_FALSE(fMix->IsMonoVAORoutedToStereoRAO(2));
}

TEST_F(MixingModel, SolosAreStoredAndAnnouncedWithTheirIndex) {
  fMix->_SetSoloedMonoVAO(3);
  fMix->_SetSoloedStereoVAO(4);
  fMix->_SetSoloedStereoRAO(0);
  fMix->_SetSoloedStereoVAO(-1);
  EXPECT_EQ(fMix->GetSoloedMonoVAO(), 3);
  EXPECT_EQ(fMix->GetSoloedStereoVAO(), -1);
  EXPECT_EQ(fMix->GetSoloedStereoRAO(), 0);
  EXPECT_EQ(Sent(), (std::vector<std::pair<unsigned long, long>>{
                        {kVostNotifyMixerMonoVAOSoloChanged, 3},
                        {kVostNotifyMixerStereoVAOSoloChanged, 4},
                        {kVostNotifyMixerRAOSoloChanged, 0},
                        {kVostNotifyMixerStereoVAOSoloChanged, -1}}));
}

TEST_F(MixingModel, MutesAndMutesThroughTheRealOutput) {
  fMix->_SetStereoVAOMute(1, true);
  fMix->_SetMonoVAOMute(1, true);
  EXPECT_TRUE(fMix->IsStereoVAOMuted(1));
  EXPECT_TRUE(fMix->IsMonoVAOMuted(1));
  EXPECT_FALSE(fMix->IsStereoVAOMutedThroughMutedRAO(0));
  fMix->_SetStereoRAOMute(0, true);
  EXPECT_TRUE(fMix->IsStereoRAOMuted(0));
  EXPECT_TRUE(fMix->IsStereoVAOMutedThroughMutedRAO(0));
  EXPECT_TRUE(fMix->IsMonoVAOMutedThroughMutedRAO(0));
  // A mono VAO on a single channel belongs to the pair holding that channel.
  fMix->_SetMonoRAOForMonoVAO(2, 1);
  EXPECT_TRUE(fMix->IsMonoVAOMutedThroughMutedRAO(2));
  fMix->_SetStereoRAOMute(0, false);
  EXPECT_FALSE(fMix->IsMonoVAOMutedThroughMutedRAO(2));
}

TEST(MixingModelDevice, WithoutAStereoOutputEveryVAOIsMutedThroughItsOutput) {
  UseDevice(48000, 1, 256);
  MixDoc doc;
  MEMixingInfo mix(&doc);
  EXPECT_EQ(mix.GetMaxStereoRAOCount(), 0);
  EXPECT_TRUE(mix.IsStereoVAOMutedThroughMutedRAO(0));
  EXPECT_TRUE(mix.IsMonoVAOMutedThroughMutedRAO(0));
  EXPECT_STREQ(mix.GetStereoRAOName(0), "<UNKNOWN> 1-2");
}

TEST(MixingModelDevice, DeviceValuesFollowTheRateAndBufferSize) {
  MixDoc doc;
  UseDevice(44100, 8, 512, "Octo");
  MEMixingInfo mix(&doc);
  EXPECT_NEAR(mix.GetMeterFallPerBuffer(), 0.4644f, 1e-4f);
  EXPECT_EQ(mix.GetClipHoldBuffers(), 172);
  EXPECT_EQ(mix.GetMaxStereoRAOCount(), 4);
  EXPECT_STREQ(mix.GetStereoRAOName(3), "Octo (7-8)");
  EXPECT_EQ(mix.GetMirrorFrames(), 512);
  UseDevice(48000, 2, 64, "Small");
  doc.fBroadcaster.Notify(kVostNotifyOutputDeviceChanged, nullptr);
  EXPECT_EQ(mix.GetMaxStereoRAOCount(), 1);
  EXPECT_EQ(mix.GetMirrorFrames(), 64);
  EXPECT_EQ(mix.GetClipHoldBuffers(), 1500);
  EXPECT_STREQ(mix.GetStereoRAOName(0), "Small (1-2)");
}

TEST_F(MixingModel, UndoRecordsRestoreTheUserSettings) {
  const MEVAOInfo before = fMix->GetStereoVAOMapping(7);
  fMix->_SetStereoVAOFaderValue(7, 10.0f, true);
  fMix->_SetStereoVAOPanning(7, 0.5f);
  fMix->_SetStereoVAOName(7, "Drums");
  fMix->_SetStereoVAOMapping(7, before);
  EXPECT_EQ(fMix->GetStereoVAOLinearGain(7, true), 1.0f);
  EXPECT_EQ(fMix->GetStereoVAOPanning(7), 0.0f);
  EXPECT_STREQ(fMix->GetStereoVAOName(7), "Ster. 15-16");
  const MERAOInfo rao = fMix->GetStereoRAOMapping(0);
  fMix->_SetStereoRAOMute(0, true);
  fMix->_SetStereoRAOMapping(0, rao);
  EXPECT_FALSE(fMix->IsStereoRAOMuted(0));
}

// ---- archive ----

std::vector<uint8_t> WriteBody(const MEMixingInfo& mix, const MixDoc& doc) {
  std::vector<uint8_t> block(1 << 16);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  handler.AllocateCPPInstanceID(&doc);
  EXPECT_TRUE(mix.WriteToArchive(&handler));
  block.resize(handler.GetSizeWritten());
  return block;
}

std::unique_ptr<MEMixingInfo> ReadBody(std::vector<uint8_t> bytes, VostArchivable* doc,
                                       std::string* reason = nullptr) {
  bytes.push_back(0);
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  handler.SetCPPObjForInstanceID(0, doc);
  handler.SetCurrentlyBeingBuiltObjectInstanceID(1);
  try {
    auto mix = std::make_unique<MEMixingInfo>(&handler);
    return mix;
  } catch (const VostArchiveReadError& e) {
    if (reason != nullptr)
      *reason = e.what();
    return nullptr;
  }
}

void AddVAO(vost_test::Bytes& b, bool stereo, int32_t rao, float left, float right, float pan,
            float muted, const std::string& name, bool lock) {
  char field[kMEMixerNameSize] = {};
  std::memcpy(field, name.data(), name.size());
  b.Bool(stereo).SInt32(rao).Float(left).Float(right).Float(pan).Float(muted);
  b.Raw(field, sizeof field).Bool(lock);
}

TEST_F(MixingModel, TheArchiveBodyIsByteExact) {
  fMix->_SetStereoVAOLock(2, false);
  fMix->_SetStereoVAOFaderValue(2, 55.5555f, true);
  fMix->_SetMonoVAOPanning(1, -0.25f);
  fMix->_SetStereoRAOMute(0, true);
  fMix->_SetSoloedStereoVAO(2);
  Route(true, 9);
  Route(false, 1);
  const std::vector<uint8_t> body = WriteBody(*fMix, fDoc);
  ASSERT_EQ(body.size(), 15676u);

  vost_test::Bytes expected;
  expected.Ref(0);
  char name[64];
  for (int i = 0; i < 64; ++i) {
    std::snprintf(name, sizeof name, "Mono %d", i + 1);
    AddVAO(expected, true, 0, 1.0f, 1.0f, i == 1 ? -0.25f : 0.0f, 1.0f, name, false);
  }
  for (int i = 0; i < 64; ++i) {
    std::snprintf(name, sizeof name, i < 4 ? "Stereo %d-%d" : "Ster. %d-%d", 2 * i + 1, 2 * i + 2);
    const float left = i == 2 ? MEMixingInfo::dBToLinearGain(MEMixingInfo::VULevelTodB(55.5555f)) : 1.0f;
    AddVAO(expected, true, 0, left, 1.0f, 0.0f, 1.0f, name, i != 2);
  }
  for (int r = 0; r < 64; ++r) {
    if (r == 0)
      std::snprintf(name, sizeof name, "Desk (1-2)");
    else
      std::snprintf(name, sizeof name, "<UNKNOWN> %d-%d", 2 * r + 1, 2 * r + 2);
    char field[kMEMixerNameSize] = {};
    std::memcpy(field, name, std::strlen(name));
    expected.Float(1.0f).Float(1.0f).Float(r == 0 ? 0.0f : 1.0f).Raw(field, sizeof field);
  }
  expected.SInt32(-1).SInt32(2).SInt32(-1).SInt32(10).SInt32(2);
  EXPECT_EQ(body, expected.Get());
}

TEST_F(MixingModel, WritingAndReadingKeepsTheSettingsAndClearsTheRunTimeState) {
  fMix->_SetStereoVAOLock(2, false);
  fMix->_SetStereoVAOFaderValue(2, 40.0f, false);
  fMix->_SetMonoVAOPanning(6, 0.75f);
  fMix->_SetMonoVAOMute(6, true);
  fMix->_SetStereoRAOForStereoVAO(3, 0);
  fMix->_SetMonoRAOForMonoVAO(4, 1);
  fMix->_SetStereoVAOName(3, "Strings");
  fMix->_SetStereoRAOName(0, "ignored: re-derived from the device");
  fMix->_SetSoloedMonoVAO(6);
  fMix->_SetSoloedStereoRAO(0);
  Route(true, 12);
  Route(false, 7);
  std::vector<float> loud(2 * 512, 2.0f);
  fMix->AnalyzeRAOBuffer(loud.data(), 512);
  ASSERT_TRUE(fMix->IsStereoRAOSaturated(0, true));

  MixDoc other;
  UseDevice(48000, 2, 512, "Desk");
  std::string reason;
  std::unique_ptr<MEMixingInfo> read = ReadBody(WriteBody(*fMix, fDoc), &other, &reason);
  ASSERT_NE(read, nullptr) << reason;
  EXPECT_FALSE(read->GetStereoVAOLock(2));
  EXPECT_EQ(read->GetStereoVAOLinearGain(2, false), fMix->GetStereoVAOLinearGain(2, false));
  EXPECT_EQ(read->GetMonoVAOPanning(6), 0.75f);
  EXPECT_TRUE(read->IsMonoVAOMuted(6));
  EXPECT_FALSE(read->IsMonoVAORoutedToStereoRAO(4));
  EXPECT_STREQ(read->GetStereoVAOName(3), "Strings");
  EXPECT_STREQ(read->GetStereoRAOName(0), "Desk (1-2)");
  EXPECT_EQ(read->GetSoloedMonoVAO(), 6);
  EXPECT_EQ(read->GetSoloedStereoVAO(), -1);
  EXPECT_EQ(read->GetSoloedStereoRAO(), 0);
  EXPECT_EQ(read->GetMaxStereoVAOCount(), 13);
  EXPECT_EQ(read->GetMaxMonoVAOCount(), 8);
  EXPECT_FALSE(read->IsStereoRAOSaturated(0, true));
  EXPECT_EQ(read->GetDBFSLevelForStereoRAO(0, true), kMESilentDBFS);
  const MEVAOInfo vao = read->GetMonoVAOMapping(6);
  EXPECT_EQ(vao.fOldPan, 0.75f);
  EXPECT_EQ(vao.fOldRAOLeftGain, 0.0f);
  EXPECT_TRUE(read->GetStereoRAOLock(0));
  // The read model listens to its own document.
  other.fBroadcaster.Notify(kVostNotifyStereoVAORoutingChanged, reinterpret_cast<void*>(20));
  EXPECT_EQ(read->GetMaxStereoVAOCount(), 21);
}

struct BadRecord {
  const char* what;
  size_t offset;  // of the 4-byte payload to replace, from the end of the body
  uint32_t value;
};

TEST_F(MixingModel, ARecordWithValuesOutOfRangeIsRefused) {
  const std::vector<uint8_t> body = WriteBody(*fMix, fDoc);
  // From the end: used mono, used stereo, soloed RAO, soloed stereo, soloed mono (8 bytes each).
  const BadRecord cases[] = {
      {"used mono count 65", 4, 65},     {"used stereo count -1", 12, 0xFFFFFFFF},
      {"soloed RAO 64", 20, 64},         {"soloed stereo -2", 28, 0xFFFFFFFE},
  };
  for (const BadRecord& c : cases) {
    std::vector<uint8_t> bad = body;
    const size_t at = bad.size() - c.offset;
    for (int i = 0; i < 4; ++i)
      bad[at + i] = static_cast<uint8_t>(c.value >> (24 - 8 * i));
    MixDoc other;
    std::string reason;
    EXPECT_EQ(ReadBody(bad, &other, &reason), nullptr) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

TEST_F(MixingModel, AStereoVAORecordThatIsNotStereoOrAStrayRealOutputIsRefused) {
  const std::vector<uint8_t> body = WriteBody(*fMix, fDoc);
  constexpr size_t kVAORecord = 92;
  constexpr size_t kFirstStereo = 20 + 64 * kVAORecord;
  std::vector<uint8_t> notStereo = body;
  notStereo[kFirstStereo + 7] = 0;  // the Bool payload of bStereo
  MixDoc other;
  EXPECT_EQ(ReadBody(notStereo, &other), nullptr);
  std::vector<uint8_t> stray = body;
  stray[20 + 15] = 64;  // the SInt32 payload of the first mono VAO's real output
  EXPECT_EQ(ReadBody(stray, &other), nullptr);
  std::vector<uint8_t> truncated(body.begin(), body.end() - 3);
  EXPECT_EQ(ReadBody(truncated, &other), nullptr);
}

TEST_F(MixingModel, TheDocumentReferenceMustBeADocument) {
  class NotADoc : public VostArchivable {};
  NotADoc stranger;
  std::string reason;
  EXPECT_EQ(ReadBody(WriteBody(*fMix, fDoc), &stranger, &reason), nullptr);
  EXPECT_NE(reason.find("document"), std::string::npos);
}

TEST(MixingModelArchive, TheModelIsReadThroughItsClassOnceTheDocumentClassesAreRegistered) {
  VostRegisterDocumentModelClasses();
  const uint32_t id = VostBaseCPPClassID("MEMixingInfo");
  ASSERT_NE(id, 0u);
  EXPECT_NE(VostFindCPPFactory(id), nullptr);
}

TEST(MEVAORoutingArchive, IndexThenStereoFlagAndAnIndexOutOfRangeIsRefused) {
  std::vector<uint8_t> block(64);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE((MEVAORouting{9, false}).WriteToArchive(&writer));
  block.resize(writer.GetSizeWritten());
  vost_test::Bytes expected;
  expected.SInt32(9).Bool(false);
  EXPECT_EQ(block, expected.Get());
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  MEVAORouting routing;
  routing.ReadFromArchive(&reader);
  EXPECT_EQ(routing, (MEVAORouting{9, false}));
  vost_test::Bytes bad;
  bad.SInt32(64).Bool(true).U32(0);
  std::vector<uint8_t> badBytes = bad.Get();
  VostMemArchiveHandler badReader(badBytes.data(), badBytes.size(), false);
  EXPECT_THROW(routing.ReadFromArchive(&badReader), VostArchiveReadError);
}

}  // namespace
