/*
 * Tests a video effect through the description it carries, a container of QuickTime-style atoms.
 * AddFade builds an effect with a clip inside it, and LeafValues, MultiplierPair and Source read
 * the atoms back so that tests can compare plain numbers and strings. GetEffectDesc gives the
 * effect's own container, which the tests leave alone, while GetEffectDescFor makes a new one for
 * a span, which the caller disposes of. Copies, mementos and archives are each checked by reading
 * the multiplier pair again on the far side.
 */
#include "Source/Vost/TVideoEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Movie/QTEffectCatalog.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostEffectDesc.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {

// The big-endian 32-bit values of the leaf `type`/`id` below `parent`; empty when missing.
std::vector<int32_t> LeafValues(QTAtomContainer desc, QTAtom parent, QTAtomType type, QTAtomID id) {
  const QTAtom atom = QTFindChildByID(desc, parent, type, id, nullptr);
  if (atom == 0)
    return {};
  int32_t size = 0;
  const uint8_t* data = nullptr;
  if (QTGetAtomDataPtr(desc, atom, &size, &data) != kQTAtomNoErr)
    return {};
  std::vector<int32_t> values;
  // A tail shorter than four bytes is ignored. Each byte is widened to 32 unsigned bits before it
  // is shifted, since shifting a promoted int by 24 could run into its sign bit.
  for (int32_t i = 0; i + 4 <= size; i += 4)
    values.push_back(static_cast<int32_t>(uint32_t{data[i]} << 24 | uint32_t{data[i + 1]} << 16 |
                                          uint32_t{data[i + 2]} << 8 | uint32_t{data[i + 3]}));
  return values;
}

constexpr QTAtomType kRed = QTMakeFourCC("rmul");
constexpr QTAtomType kGreen = QTMakeFourCC("gmul");
constexpr QTAtomType kBlue = QTMakeFourCC("bmul");

std::vector<int32_t> MultiplierPair(QTAtomContainer desc, QTAtomType code) {
  const QTAtom multiplier = QTFindChildByID(desc, kParentAtomIsContainer, code, 1, nullptr);
  // The check for 0 is needed because kParentAtomIsContainer is 0 as well: a missing multiplier
  // passed on as parent would search the top level of the container. An empty vector makes the
  // caller's comparison fail instead.
  return multiplier == 0 ? std::vector<int32_t>{} : LeafValues(desc, multiplier, kVostEffectDataAtom, 1);
}

// Gives the raw bytes of the source atom with this id. A missing atom and one without data both
// come out as an empty string.
std::string Source(QTAtomContainer desc, QTAtomID id) {
  const QTAtom atom = QTFindChildByID(desc, kParentAtomIsContainer, kVostEffectSourceAtom, id, nullptr);
  if (atom == 0)
    return {};
  int32_t size = 0;
  const uint8_t* data = nullptr;
  QTGetAtomDataPtr(desc, atom, &size, &data);
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

// For descriptions from GetEffectDescFor, which belong to the caller. A container from
// GetEffectDesc must not be wrapped in this, since the effect still uses it.
struct DescDeleter {
  void operator()(QTAtomContainerRecord* desc) const { QTDisposeAtomContainer(desc); }
};
using OwnedDesc = std::unique_ptr<QTAtomContainerRecord, DescDeleter>;

class VideoEffectTest : public ::testing::Test {
protected:
  // A fade effect over a clip of 100 frames at frame 50 of the top-level container.
  TVideoEffect* AddFade(int from, int to) {
    auto* effect = new TVideoEffect(&fDoc, nullptr, nullptr);
    effect->CreateFadeEffectDescription(from, to);
    TVostWSObjPos pos{&fTLC, 0, 50 * kFrame, 0};
    effect->_SetPos(pos);
    effect->_SetLength(100 * kFrame);
    // The clip's position counts from its parent, so 0 here puts it at frame 50 of the container,
    // where the effect starts, and its 100 frames fill the effect.
    TVostWSObjPos clipPos{effect, 0, 0, 0};
    auto* clip = new TVideoClip("clip", &fDoc, &fFile, 100 * kFrame, clipPos);
    clip->_SetPos(clipPos);
    return effect;
  }

  TVostDoc fDoc{kRate};
  TestChunkFile fFile{&fDoc, 0};
  TVostTLC fTLC{"tlc", &fDoc};
};

TEST_F(VideoEffectTest, FadeDescriptionIsAnRGBBalanceWithThreeLinearMultipliers) {
  TVideoEffect* effect = AddFade(0, 100);
  const QTAtomContainer desc = effect->GetEffectDesc();
  EXPECT_TRUE(effect->IsEffectDescSet());
  EXPECT_EQ(LeafValues(desc, kParentAtomIsContainer, kVostEffectWhatAtom, 1),
            std::vector<int32_t>{static_cast<int32_t>(QTMakeFourCC("rgbb"))});
  for (const QTAtomType code : {kRed, kGreen, kBlue}) {
    const QTAtom multiplier = QTFindChildByID(desc, kParentAtomIsContainer, code, 1, nullptr);
    // Stops the test here, since the two lookups below need a real parent atom.
    ASSERT_NE(multiplier, 0) << code;
    EXPECT_EQ(LeafValues(desc, multiplier, kVostEffectTweenAtom, 1), std::vector<int32_t>{3}) << code;
    EXPECT_EQ(LeafValues(desc, multiplier, kVostEffectDataAtom, 1), (std::vector<int32_t>{0, 100})) << code;
  }
}

// Absolute spans of a chunk of the effect (frames 50..150) and the multiplier pair its
// description carries for a fade from 0 to 100.
struct ChunkCase {
  VostTime fromFrame, toFrame;
  std::vector<int32_t> pair;
};

// A chunk gets the values the fade has at its two ends. For 100..150 in the effect's 50..150 the
// start is 50 of 100 frames in, so the fade begins at 50 and runs to 100; for 50..75 it stops at
// 25.
TEST_F(VideoEffectTest, ChunkDescriptionsCutTheFadeToTheChunksShareAndNameOneSource) {
  const ChunkCase cases[] = {
      {50, 150, {0, 100}},
      {100, 150, {50, 100}},
      {50, 75, {0, 25}},
  };
  TVideoEffect* effect = AddFade(0, 100);
  for (const ChunkCase& c : cases) {
    OwnedDesc desc(effect->GetEffectDescFor(c.fromFrame * kFrame, c.toFrame * kFrame));
    for (const QTAtomType code : {kRed, kGreen, kBlue})
      EXPECT_EQ(MultiplierPair(desc.get(), code), c.pair) << c.fromFrame << ".." << c.toFrame << " " << code;
    EXPECT_EQ(Source(desc.get(), 1), "srcA");
    EXPECT_EQ(Source(desc.get(), 2), "");
  }
  // The effect's own description is left whole.
  EXPECT_EQ(MultiplierPair(effect->GetEffectDesc(), kRed), (std::vector<int32_t>{0, 100}));
}

// Asking for a description must not have the side effect of setting one. Neither Configure nor
// GetEffectDescFor does so here, yet the returned container still names its first source.
TEST_F(VideoEffectTest, AnUnsetEffectWithoutVideoChildrenStaysUnsetWhenAskedForADescription) {
  auto* effect = new TVideoEffect(&fDoc, nullptr, nullptr);
  effect->_SetPos({&fTLC, 0, 0, 0});
  effect->_SetLength(10 * kFrame);
  EXPECT_EQ(effect->Configure(), 0);
  OwnedDesc desc(effect->GetEffectDescFor(0, 10 * kFrame));
  EXPECT_FALSE(effect->IsEffectDescSet());
  EXPECT_EQ(Source(desc.get(), 1), "srcA");
}

TEST_F(VideoEffectTest, TheDocumentConstructorCopiesTheGivenDescription) {
  TVideoEffect* fade = AddFade(100, 0);
  QTAtomContainer given = fade->GetEffectDesc();
  // The constructor is given a pointer to the container that fade owns. It has to make its own,
  // which the different handle shows; a shared one would tie copy to the life and edits of fade.
  TVideoEffect copy(&fDoc, nullptr, &given);
  EXPECT_TRUE(copy.IsEffectDescSet());
  EXPECT_NE(copy.GetEffectDesc(), given);
  EXPECT_EQ(MultiplierPair(copy.GetEffectDesc(), kBlue), (std::vector<int32_t>{100, 0}));
}

TEST_F(VideoEffectTest, SliceCopiesClampToTheEffectAndCarryItsDescription) {
  TVideoEffect* effect = AddFade(0, 100);
  effect->SetMuted(true);
  // Undefined times at both ends stand for the whole effect. The copy keeps start, length, muted
  // flag and description but has no parent, so the test owns it.
  std::unique_ptr<TVostWSObj> whole(effect->GetSliceCopy(kVostUndefinedTime, kVostUndefinedTime, nullptr, nullptr));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->GetStartTime(), 50 * kFrame);
  EXPECT_EQ(whole->GetDuration(), 100 * kFrame);
  EXPECT_EQ(whole->GetParent(), nullptr);
  EXPECT_TRUE(whole->IsMutedFlag());
  auto* wholeEffect = dynamic_cast<TVideoEffect*>(whole.get());
  ASSERT_NE(wholeEffect, nullptr);
  EXPECT_TRUE(wholeEffect->IsEffectDescSet());
  EXPECT_EQ(MultiplierPair(wholeEffect->GetEffectDesc(), kGreen), (std::vector<int32_t>{0, 100}));

  // From frame 30 (before the effect) to frame 80: the copy starts 20 frames in.
  std::unique_ptr<TVostWSObj> part(effect->GetSliceCopy(30 * kFrame, 80 * kFrame, nullptr, nullptr));
  ASSERT_NE(part, nullptr);
  // The span is cut to the effect, 50..80, which leaves 30 frames. The copy's start counts from
  // the start of the requested span: 50 - 30 = 20.
  EXPECT_EQ(part->GetStartTime(), 20 * kFrame);
  EXPECT_EQ(part->GetDuration(), 30 * kFrame);

  // A span that ends where the effect starts is empty after clamping; one that misses the
  // effect altogether, before or after it, holds nothing of it either.
  EXPECT_EQ(effect->GetSliceCopy(10 * kFrame, 50 * kFrame, nullptr, nullptr), nullptr);
  EXPECT_EQ(effect->GetSliceCopy(10 * kFrame, 40 * kFrame, nullptr, nullptr), nullptr);
  EXPECT_EQ(effect->GetSliceCopy(160 * kFrame, 200 * kFrame, nullptr, nullptr), nullptr);
}

TEST_F(VideoEffectTest, MementoRestoresTheDescription) {
  TVideoEffect* effect = AddFade(0, 100);
  std::unique_ptr<TVostWSObjMemento> memento(effect->GetMemento());
  // The memento has to be of the effect's own class, as that is the one with a place for the
  // description.
  ASSERT_NE(dynamic_cast<TVideoEffectMemento*>(memento.get()), nullptr);
  TVideoEffect other(&fDoc, nullptr, nullptr);
  other.CreateFadeEffectDescription(100, 0);
  // The reversed fade replaces 0 to 100 with 100 to 0, so the check after SetMemento can't pass on
  // a description that was never changed.
  effect->CopyEffectDescFrom(&other);
  EXPECT_EQ(MultiplierPair(effect->GetEffectDesc(), kRed), (std::vector<int32_t>{100, 0}));
  effect->SetMemento(memento.get());
  EXPECT_EQ(MultiplierPair(effect->GetEffectDesc(), kRed), (std::vector<int32_t>{0, 100}));
  EXPECT_TRUE(effect->IsEffectDescSet());
}

TEST_F(VideoEffectTest, ArchiveKeepsTheDescriptionAndWhetherItWasSet) {
  TestFolder folder;
  const std::string path = folder.Path() + "/effects.arch";
  {
    TVostTLC tlc("tlc", nullptr);
    auto* fade = new TVideoEffect("fade");
    fade->CreateFadeEffectDescription(100, 0);
    fade->_SetPos({&tlc, 0, 10 * kFrame, 0});
    fade->_SetLength(20 * kFrame);
    auto* unset = new TVideoEffect("unset");
    unset->_SetPos({&tlc, 0, 40 * kFrame, 1});
    auto* memento = new TVideoEffectMemento;
    // 7 and 9 differ from the pair of the archived effect, so a mix-up between the two archives
    // would show. The memento is written as the root of its own archive.
    FillFadeEffectDesc(memento->fEffectDesc, 7, 9);
    std::unique_ptr<TVideoEffectMemento> owned(memento);
    ASSERT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &tlc), kVostArchiveWriteOK);
    ASSERT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead((path + ".m").c_str(), memento),
              kVostArchiveWriteOK);
  }
  VideoTestArchiveHandler reader;
  std::unique_ptr<TVostTLC> tlc = reader.ReadArchiveWithCPPHeadOf<TVostTLC>(path.c_str());
  ASSERT_NE(tlc, nullptr) << reader.GetFailureReason();
  ASSERT_EQ(tlc->GetChildrenCount(), 2);
  auto* fade = dynamic_cast<TVideoEffect*>(tlc->GetChild(0));
  auto* unset = dynamic_cast<TVideoEffect*>(tlc->GetChild(1));
  ASSERT_NE(fade, nullptr);
  ASSERT_NE(unset, nullptr);
  EXPECT_TRUE(fade->IsEffectDescSet());
  EXPECT_EQ(fade->GetStartTime(), 10 * kFrame);
  EXPECT_EQ(fade->GetType(), VostWSObjType::kVideoEffect);
  EXPECT_EQ(MultiplierPair(fade->GetEffectDesc(), kRed), (std::vector<int32_t>{100, 0}));
  EXPECT_FALSE(unset->IsEffectDescSet());

  VideoTestArchiveHandler mementoReader;
  std::unique_ptr<TVideoEffectMemento> memento =
      mementoReader.ReadArchiveWithCPPHeadOf<TVideoEffectMemento>((path + ".m").c_str());
  ASSERT_NE(memento, nullptr) << mementoReader.GetFailureReason();
  EXPECT_EQ(MultiplierPair(memento->fEffectDesc, kGreen), (std::vector<int32_t>{7, 9}));
}

}  // namespace
