#include "Source/Vost/VostEffectDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/VostEffectDocumentServices.h"
#include "Source/Vost/VostEffectParameterDialog.h"
#include "Zz/ZzException.h"
#include "support/AtomContainerOwner.h"

namespace {

using ByteVector = std::vector<uint8_t>;

void Word(ByteVector& out, uint32_t value) {
  uint8_t b[4];
  StoreBE32(b, value);
  out.insert(out.end(), b, b + 4);
}

// An atom header of the flattened layout.
void Header(ByteVector& out, uint32_t size, QTAtomType type, int32_t id, uint16_t children) {
  Word(out, size);
  Word(out, type);
  Word(out, uint32_t(id));
  Word(out, children);  // 16 reserved bits, then the child count
  Word(out, 0);
}

void Leaf(ByteVector& out, QTAtomType type, int32_t id, std::vector<uint32_t> words) {
  Header(out, uint32_t(20 + 4 * words.size()), type, id, 0);
  for (const uint32_t w : words)
    Word(out, w);
}

// The first 32-bit values of the 'data' atom under `param` (id 1).
std::pair<int32_t, int32_t> Pair(QTAtomContainer c, QTAtomType param) {
  const QTAtom atom = QTFindChildByID(c, kParentAtomIsContainer, param, 1, nullptr);
  const QTAtom data = QTFindChildByID(c, atom, kVostEffectDataAtom, 1, nullptr);
  int32_t size = 0;
  const uint8_t* p = nullptr;
  if (!data || QTGetAtomDataPtr(c, data, &size, &p) != 0 || size != 8)
    return {-1, -1};
  return {int32_t(LoadBE32(p)), int32_t(LoadBE32(p + 4))};
}

void InsertPair(QTAtomContainer c, QTAtom parent, QTAtomType type, int32_t a, int32_t b, QTAtom* atom = nullptr) {
  uint8_t pair[8];
  StoreBE32(pair, uint32_t(a));
  StoreBE32(pair + 4, uint32_t(b));
  ASSERT_EQ(QTInsertChild(c, parent, type, 1, 0, 8, pair, atom), 0);
}

QTFourCC Code(const char* text) {
  return QTFourCC(uint8_t(text[0])) << 24 | QTFourCC(uint8_t(text[1])) << 16 | QTFourCC(uint8_t(text[2])) << 8 |
         QTFourCC(uint8_t(text[3]));
}

void InsertCode(QTAtomContainer c, QTAtomType type, int32_t id, const char* code) {
  uint8_t b[4];
  StoreBE32(b, Code(code));
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, type, id, 0, 4, b, nullptr), 0);
}

// A transition of `code` with a progress pair and two named sources.
void FillTransition(QTAtomContainer c, const char* code, float from, float to) {
  InsertCode(c, kVostEffectWhatAtom, 1, code);
  AddEffectSources(c, 2);
  QTAtom progress = 0;
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, kVostEffectProgressAtom, 1, 0, 0, nullptr, &progress), 0);
  InsertPair(c, progress, kVostEffectDataAtom, VostFloatToFixed(from), VostFloatToFixed(to));
}

template <typename F>
long ThrownStatus(F f) {
  try {
    f();
  } catch (ZzException* e) {
    const std::string message = e->ErrorMessage() ? e->ErrorMessage() : "";
    delete e;
    return message.empty() ? 1 : std::stol(message.substr(message.rfind(' ') + 1));
  }
  return 0;
}

}  // namespace

TEST(VostEffectDesc, FadeFromZeroToHundredHasTheRgbBalanceAtomBytes) {
  AtomContainerOwner fade;
  FillFadeEffectDesc(fade.c, 0, 100);
  ByteVector expected(12, 0);
  Header(expected, 20 + 24 + 3 * 72, kQTRootAtomType, 1, 4);
  Leaf(expected, QTMakeFourCC("what"), 1, {QTMakeFourCC("rgbb")});
  for (const QTAtomType multiplier : {QTMakeFourCC("rmul"), QTMakeFourCC("gmul"), QTMakeFourCC("bmul")}) {
    Header(expected, 72, multiplier, 1, 2);
    Leaf(expected, QTMakeFourCC("twnt"), 1, {3});
    Leaf(expected, QTMakeFourCC("data"), 1, {0, 100});
  }
  EXPECT_EQ(fade.Flat(), expected);
}

TEST(VostEffectDesc, FadeSurvivesTheArchiveByteForByte) {
  AtomContainerOwner fade;
  FillFadeEffectDesc(fade.c, 100, 0);
  ByteVector block(4096);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteQTAtomContainer(fade.c));
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  AtomContainerOwner back;
  ASSERT_TRUE(reader.ReadQTAtomContainer(back.c));
  EXPECT_EQ(back.Flat(), fade.Flat());
}

TEST(VostEffectDesc, FadeRendersThroughTheEffectCatalogue) {
  AtomContainerOwner fade;
  FillFadeEffectDesc(fade.c, 0, 100);
  const QTImage white(2, 2, QTPixel{200, 100, 50, 255});
  const ByteVector flat = fade.Flat();
  EXPECT_EQ(QTEffectCatalog::Render(flat, 0.0, white, QTImage(), 2, 2).At(0, 0), (QTPixel{0, 0, 0, 255}));
  EXPECT_EQ(QTEffectCatalog::Render(flat, 0.5, white, QTImage(), 2, 2).At(1, 1), (QTPixel{100, 50, 25, 255}));
}

struct ExtractCase {
  const char* what;
  int32_t a, b;
  float from, to;
  int32_t expectedA, expectedB;
};

class ExtractEffectDescTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractEffectDescTest, NarrowsEveryTweenedPair) {
  const ExtractCase& t = GetParam();
  AtomContainerOwner desc;
  InsertCode(desc.c, kVostEffectWhatAtom, 1, "rgbb");
  QTAtom outer = 0;
  ASSERT_EQ(QTInsertChild(desc.c, kParentAtomIsContainer, QTMakeFourCC("rmul"), 1, 0, 0, nullptr, &outer), 0);
  InsertPair(desc.c, outer, kVostEffectDataAtom, t.a, t.b);
  // The same pair two levels down.
  QTAtom deep = 0;
  ASSERT_EQ(QTInsertChild(desc.c, kParentAtomIsContainer, QTMakeFourCC("gmul"), 1, 0, 0, nullptr, &deep), 0);
  QTAtom deeper = 0;
  ASSERT_EQ(QTInsertChild(desc.c, deep, QTMakeFourCC("nest"), 1, 0, 0, nullptr, &deeper), 0);
  InsertPair(desc.c, deeper, kVostEffectDataAtom, t.a, t.b);

  ExtractEffectDesc(desc.c, kParentAtomIsContainer, t.from, t.to);
  EXPECT_EQ(Pair(desc.c, QTMakeFourCC("rmul")), std::make_pair(t.expectedA, t.expectedB)) << t.what;
  const QTAtom g = QTFindChildByID(desc.c, kParentAtomIsContainer, QTMakeFourCC("gmul"), 1, nullptr);
  const QTAtom n = QTFindChildByID(desc.c, g, QTMakeFourCC("nest"), 1, nullptr);
  const QTAtom data = QTFindChildByID(desc.c, n, kVostEffectDataAtom, 1, nullptr);
  const uint8_t* p = nullptr;
  int32_t size = 0;
  ASSERT_EQ(QTGetAtomDataPtr(desc.c, data, &size, &p), 0);
  EXPECT_EQ(int32_t(LoadBE32(p)), t.expectedA) << t.what;
  EXPECT_EQ(int32_t(LoadBE32(p + 4)), t.expectedB) << t.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractEffectDescTest,
    testing::Values(ExtractCase{"fade 0 to 100 (plain values)", 0, 100, 0.25f, 0.75f, 25, 75},
                    ExtractCase{"0 to 100 as 16.16", 0, 0x00640000, 0.25f, 0.75f, 0x00190000, 0x004B0000},
                    ExtractCase{"fade out, second half", 100, 0, 0.5f, 1.0f, 50, 0},
                    ExtractCase{"whole span", 7, 9, 0.0f, 1.0f, 7, 9},
                    ExtractCase{"negative values round away from zero", 0, -3, 0.5f, 0.5f, -2, -2},
                    ExtractCase{"past the fixed range saturates", 0, 0x7FFF0000, 0.0f, 2.0f, 0,
                                0x7FFFFFFF}));

TEST(VostEffectDesc, ExtractLeavesOtherAtomsAlone) {
  AtomContainerOwner desc;
  FillFadeEffectDesc(desc.c, 0, 100);
  // A 4-byte 'data' and a 12-byte 'data' are not tweened pairs.
  uint8_t four[4] = {0, 0, 0, 40};
  ASSERT_EQ(QTInsertChild(desc.c, kParentAtomIsContainer, kVostEffectDataAtom, 1, 0, 4, four, nullptr), 0);
  uint8_t twelve[12] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
  ASSERT_EQ(QTInsertChild(desc.c, kParentAtomIsContainer, kVostEffectDataAtom, 2, 0, 12, twelve, nullptr), 0);
  AtomContainerOwner expected;
  FillFadeEffectDesc(expected.c, 25, 75);
  ASSERT_EQ(QTInsertChild(expected.c, kParentAtomIsContainer, kVostEffectDataAtom, 1, 0, 4, four, nullptr), 0);
  ASSERT_EQ(QTInsertChild(expected.c, kParentAtomIsContainer, kVostEffectDataAtom, 2, 0, 12, twelve, nullptr), 0);

  ExtractEffectDesc(desc.c, kParentAtomIsContainer, 0.25f, 0.75f);
  EXPECT_EQ(desc.Flat(), expected.Flat());
}

TEST(VostEffectDesc, CopyOfEffectDescIsNarrowedAndTheSourceKept) {
  AtomContainerOwner fade;
  FillFadeEffectDesc(fade.c, 0, 100);
  const ByteVector before = fade.Flat();
  QTAtomContainer copy = nullptr;
  QTNewAtomContainer(&copy);  // replaced, and disposed of by the call (ASan sees a leak otherwise)
  GetCopyOfEffectDesc(fade.c, copy, 0.25f, 0.75f);
  for (const char* m : {"rmul", "gmul", "bmul"})
    EXPECT_EQ(Pair(copy, Code(m)), std::make_pair(25, 75)) << m;
  EXPECT_EQ(fade.Flat(), before);
  QTDisposeAtomContainer(copy);
}

TEST(VostEffectDesc, TransitionRangeIsReadFromTheProgressPair) {
  AtomContainerOwner desc;
  FillTransition(desc.c, "dslv", 0.25f, 0.75f);
  float from = -1, to = -1;
  GetFromAndToParamOfTransition(desc.c, from, to);
  EXPECT_EQ(from, 0.25f);
  EXPECT_EQ(to, 0.75f);
}

TEST(VostEffectDesc, TransitionWithoutProgressPairReportsOneValueAsFromAndTo) {
  AtomContainerOwner desc;
  InsertCode(desc.c, kVostEffectWhatAtom, 1, "dslv");
  uint8_t half[4];
  StoreBE32(half, 0x8000);
  ASSERT_EQ(QTInsertChild(desc.c, kParentAtomIsContainer, kVostEffectProgressAtom, 1, 0, 4, half, nullptr), 0);
  float from = -1, to = -1;
  GetFromAndToParamOfTransition(desc.c, from, to);
  EXPECT_EQ(from, 0.5f);
  EXPECT_EQ(to, 0.5f);
}

TEST(VostEffectDesc, TransitionWithoutProgressThrowsAndLeavesTheOutputs) {
  AtomContainerOwner desc;
  InsertCode(desc.c, kVostEffectWhatAtom, 1, "dslv");
  float from = 3, to = 4;
  EXPECT_EQ(ThrownStatus([&] { GetFromAndToParamOfTransition(desc.c, from, to); }), kQTCannotFindAtomErr);
  EXPECT_EQ(from, 3);
  EXPECT_EQ(to, 4);
  // A pair too short to hold two values.
  QTAtom progress = 0;
  ASSERT_EQ(QTInsertChild(desc.c, kParentAtomIsContainer, kVostEffectProgressAtom, 1, 0, 0, nullptr, &progress), 0);
  uint8_t six[6] = {};
  ASSERT_EQ(QTInsertChild(desc.c, progress, kVostEffectDataAtom, 1, 0, 6, six, nullptr), 0);
  EXPECT_EQ(ThrownStatus([&] { GetFromAndToParamOfTransition(desc.c, from, to); }), kQTInvalidAtomErr);
}

TEST(VostEffectDesc, CopyOfTransitionDropsTheSourcesAndSetsTheRange) {
  AtomContainerOwner src;
  FillTransition(src.c, "wipe", 0.0f, 1.0f);
  QTAtomContainer copy = nullptr;
  GetCopyOfTransitionEffect(src.c, copy, 1.0f, 0.0f);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(QTCountChildrenOfType(copy, kParentAtomIsContainer, kVostEffectSourceAtom), 0);
  float from = -1, to = -1;
  GetFromAndToParamOfTransition(copy, from, to);
  EXPECT_EQ(from, 1.0f);
  EXPECT_EQ(to, 0.0f);

  // The copy's bytes: 'what', then the new progress atom with its tween type and pair.
  ByteVector expected(12, 0);
  Header(expected, 20 + 24 + 72, kQTRootAtomType, 1, 2);
  Leaf(expected, kVostEffectWhatAtom, 1, {QTMakeFourCC("wipe")});
  Header(expected, 72, kVostEffectProgressAtom, 1, 2);
  Leaf(expected, kVostEffectTweenAtom, 1, {3});
  Leaf(expected, kVostEffectDataAtom, 1, {0x00010000, 0});
  AtomContainerOwner flat;
  std::swap(flat.c, copy);
  QTDisposeAtomContainer(copy);
  EXPECT_EQ(flat.Flat(), expected);
}

TEST(VostEffectDesc, CopyOfTransitionWithoutSourcesSucceeds) {
  AtomContainerOwner src;
  InsertCode(src.c, kVostEffectWhatAtom, 1, "dslv");
  QTAtomContainer copy = nullptr;
  GetCopyOfTransitionEffect(src.c, copy, 0.5f, 0.5f);
  float from = -1, to = -1;
  GetFromAndToParamOfTransition(copy, from, to);
  EXPECT_EQ(from, 0.5f);
  EXPECT_EQ(to, 0.5f);
  QTDisposeAtomContainer(copy);
}

TEST(VostEffectDesc, TransitionDescriptionCarriesSourceAAndSourceB) {
  AtomContainerOwner src;
  FillTransition(src.c, "dslv", 0.0f, 1.0f);
  QTAtomContainer desc = nullptr;
  GetCopyOfTransitionEffect(src.c, desc, 0.0f, 1.0f);
  AddEffectSources(desc, 2);
  ByteVector expected(12, 0);
  Header(expected, 20 + 24 + 72 + 24 + 24, kQTRootAtomType, 1, 4);
  Leaf(expected, kVostEffectWhatAtom, 1, {QTMakeFourCC("dslv")});
  Header(expected, 72, kVostEffectProgressAtom, 1, 2);
  Leaf(expected, kVostEffectTweenAtom, 1, {3});
  Leaf(expected, kVostEffectDataAtom, 1, {0, 0x00010000});
  Leaf(expected, kVostEffectSourceAtom, 1, {QTMakeFourCC("srcA")});
  Leaf(expected, kVostEffectSourceAtom, 2, {QTMakeFourCC("srcB")});
  AtomContainerOwner flat;
  std::swap(flat.c, desc);
  QTDisposeAtomContainer(desc);
  EXPECT_EQ(flat.Flat(), expected);

  AtomContainerOwner single;
  FillFadeEffectDesc(single.c, 0, 100);
  AddEffectSources(single.c, 1);
  EXPECT_EQ(QTCountChildrenOfType(single.c, kParentAtomIsContainer, kVostEffectSourceAtom), 1);
}

TEST(VostEffectDesc, EffectNamesComeFromTheEffectsList) {
  struct Case {
    const char* code;
    std::string name;
  } cases[] = {{"dslv", "Cross Fade"}, {"rgbb", "RGB Balance"}, {"blnd", "Blend"}, {"zzzz", ""}};
  for (const Case& c : cases) {
    AtomContainerOwner desc;
    InsertCode(desc.c, kVostEffectWhatAtom, 1, c.code);
    EXPECT_EQ(GetEffectName(desc.c), c.name) << c.code;
  }
  AtomContainerOwner empty;
  EXPECT_EQ(GetEffectName(empty.c), "");
}

TEST(VostEffectDesc, EffectNameFitsTheGivenBuffer) {
  AtomContainerOwner desc;
  InsertCode(desc.c, kVostEffectWhatAtom, 1, "dslv");
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  GetEffectName(desc.c, buffer, 5);
  EXPECT_STREQ(buffer, "Cros");
  EXPECT_EQ(buffer[5], 'x');
  GetEffectName(desc.c, buffer, 1);
  EXPECT_STREQ(buffer, "");
  char whole[256];
  GetEffectName(desc.c, whole, sizeof whole);
  EXPECT_STREQ(whole, "Cross Fade");
}

namespace {

std::vector<QTFourCC> ListedTypes(QTAtomContainer list) {
  std::vector<QTFourCC> types;
  const int16_t count = QTCountChildrenOfType(list, kParentAtomIsContainer, QTMakeFourCC("type"));
  for (int16_t i = 1; i <= count; ++i) {
    const QTAtom atom = QTFindChildByIndex(list, kParentAtomIsContainer, QTMakeFourCC("type"), i, nullptr);
    int32_t size = 0;
    const uint8_t* p = nullptr;
    QTGetAtomDataPtr(list, atom, &size, &p);
    types.push_back(LoadBE32(p));
  }
  return types;
}

}  // namespace

TEST(VostEffectDesc, SingleSourceListIsTheCatalogueAndTwoSourceListLacksBlendAndChannel) {
  QTAtomContainer one = GetQTEffectsList(1);
  QTAtomContainer catalogue = nullptr;
  ASSERT_EQ(QTEffectCatalog::GetEffectsList(1, 1, &catalogue), 0);
  ByteVector a, b;
  QTFlattenAtomContainer(one, &a);
  QTFlattenAtomContainer(catalogue, &b);
  EXPECT_EQ(a, b);
  QTAtomContainer two = GetQTEffectsList(2);
  EXPECT_EQ(ListedTypes(two), (std::vector<QTFourCC>{QTMakeFourCC("dslv"), QTMakeFourCC("wipe")}));
  EXPECT_EQ(QTCountChildrenOfType(two, kParentAtomIsContainer, QTMakeFourCC("name")), 2);
  QTDisposeAtomContainer(one);
  QTDisposeAtomContainer(catalogue);
  QTDisposeAtomContainer(two);
}
