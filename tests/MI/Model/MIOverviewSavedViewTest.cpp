// Saved views: the archive record byte for byte, and the document model writing and reading
// a list of them; a name that is not a string and indexes outside the zoom tables are
// refused.

#include "Source/MI/Model/MIOverviewSavedView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "support/ArchiveBytes.h"
#include "support/MIUndoRoundTrip.h"
#include "support/TestFolder.h"

using namespace mi_test;

namespace {

// These ids are spelled out here, not taken from the model's headers, so a change to the archived
// class number makes the byte comparison fail instead of moving both sides together.
constexpr uint32_t kSavedViewClass = 4141;
constexpr uint32_t kSavedObjCObjectTag = 1977;

// The record of one saved view as the root of an archive, built by hand.
std::vector<uint8_t> ExpectedRecord(const std::string& name, uint32_t v, uint32_t h, int64_t hOrigin, int32_t vOrigin) {
  archive_test::Bytes b;
  b.Header();
  b.U32(kSavedObjCObjectTag).UInt32(kSavedViewClass).SInt32(0);
  b.U32(kSavedObjCObjectTag).UInt32(kVostObjCStringClassID).SInt32(1);
  // The length counts bytes, not characters: in UTF-8 "Chorus é" has 8 characters but is written
  // as 9, because é takes two bytes.
  b.SInt32(static_cast<int32_t>(name.size())).Raw(name.data(), name.size());
  // The order is part of the format: both zoom indexes, then the horizontal origin as a time, then
  // the vertical origin as a signed 32-bit number.
  b.UInt32(v).UInt32(h).Time(hOrigin).SInt32(vOrigin);
  return b.Get();
}

// Reads a lone saved view without a document around it. The model classes are registered first so
// that the reader can turn class numbers into objects. The bytes come by value because the block
// is lengthened here, and on failure the result is null with the handler's explanation in
// `reason`.
VostObjCPtr<VostObjCArchivable> ReadSavedRoot(std::vector<uint8_t> bytes, const char* className, std::string* reason) {
  MIRegisterModelClasses();
  bytes.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  VostObjCPtr<VostObjCArchivable> root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, className);
  *reason = handler.GetFailureReason();
  return root;
}

TEST(MIOverviewSavedViewTest, OneViewWritesTheseBytesAndReadsBack) {
  // The values are chosen to show up narrowing: 1 << 40 does not fit in 32 bits, -1234 needs its
  // sign, and the name is not plain ASCII.
  const auto view = VostObjCPtr<MIOverviewSavedView>::Adopt(
      new MIOverviewSavedView("Chorus é", 3, 71, int64_t{1} << 40, -1234));
  const std::vector<uint8_t> written = InterfaceTreeBytes(view.get());
  const std::vector<uint8_t> expected = ExpectedRecord("Chorus é", 3, 71, int64_t{1} << 40, -1234);
  EXPECT_TRUE(written == expected) << FirstDifference(written, expected);

  std::string reason;
  const auto root = ReadSavedRoot(written, "MIOverviewSavedView", &reason);
  // A failed read and a root of the wrong class both give null here, so one assertion covers the
  // two and prints the reason.
  auto* read = dynamic_cast<MIOverviewSavedView*>(root.get());
  ASSERT_NE(read, nullptr) << reason;
  EXPECT_TRUE(read->sameValues(*view));
  EXPECT_TRUE(read->hasValidZoomIndexes());
}

TEST(MIOverviewSavedViewTest, ANameThatIsNotAStringEndsTheRead) {
  // The name slot holds a saved view, and then nothing at all.
  archive_test::Bytes notAString;
  notAString.Header();
  notAString.U32(kSavedObjCObjectTag).UInt32(kSavedViewClass).SInt32(0);
  // An empty mutable array, complete with its object number 1 and a count of 0, stands where the
  // name belongs, so its class is what the reader must object to.
  notAString.U32(kSavedObjCObjectTag).UInt32(kVostObjCMutableArrayClassID).SInt32(1).SInt32(0);
  notAString.UInt32(2).UInt32(44).Time(0).SInt32(0);
  archive_test::Bytes nil;
  nil.Header();
  nil.U32(kSavedObjCObjectTag).UInt32(kSavedViewClass).SInt32(0);
  // Nil is the tag followed by 0xFFFFFFFF in the class position, with no object number after it.
  nil.U32(kSavedObjCObjectTag).UInt32(0xFFFFFFFF);
  nil.UInt32(2).UInt32(44).Time(0).SInt32(0);
  for (const auto& bytes : {notAString.Get(), nil.Get()}) {
    std::string reason;
    EXPECT_EQ(ReadSavedRoot(bytes, "MIOverviewSavedView", &reason).get(), nullptr);
    EXPECT_FALSE(reason.empty());
  }
}

TEST(MIOverviewSavedViewTest, IndexesOutsideTheZoomTablesAreNotUsable) {
  struct Case {
    uint32_t v, h;
    bool usable;
  };
  // 4 and 82 are the last usable indexes. {5, 44} and {2, 83} each break one limit while the other
  // index stays good, so neither check can hide behind the other. 0xFFFFFFFF would pass an
  // upper-limit test made on signed numbers, where it is -1.
  const Case cases[] = {{0, 0, true}, {4, 82, true}, {5, 44, false}, {2, 83, false}, {0xFFFFFFFF, 0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    std::string reason;
    const auto root = ReadSavedRoot(ExpectedRecord("v", c.v, c.h, 0, 0), "MIOverviewSavedView", &reason);
    auto* read = dynamic_cast<MIOverviewSavedView*>(root.get());
    // Bad indexes do not fail the read of a single view; they only make it report itself unusable,
    // and the document model acts on that.
    ASSERT_NE(read, nullptr) << reason;
    EXPECT_EQ(read->hasValidZoomIndexes(), c.usable) << c.v << " " << c.h;
  }
}

TEST(MIOverviewSavedViewTest, ACopyHasItsOwnName) {
  MIOverviewSavedView view("A", 1, 2, 3, 4);
  const auto copy = view.copy();
  copy->setName("B");
  EXPECT_EQ(view.name(), "A");
  EXPECT_EQ(copy->hOrigin(), 3);
  EXPECT_EQ(copy->vOrigin(), 4);
}

class MIDocumentModelSavedViewsTest : public vost_test::EngineFixture {
protected:
  // Registration happens before any test body runs, since Read, unlike ReadSavedRoot, does not do
  // it.
  MIDocumentModelSavedViewsTest() { MIRegisterModelClasses(); }

  VostObjCPtr<MIDocumentModel> NewModel() {
    auto* doc = new TVostDoc(vost_test::kRate, fFolder.Path().c_str());
    auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(doc));
    auto root = VostObjCPtr<MIObject>::Adopt(new MIObject(doc->GetTLC()));
    model->setTopLevelContainer(root.get());
    return model;
  }

  VostObjCPtr<MIDocumentModel> Read(std::vector<uint8_t> bytes, std::string* reason) {
    bytes.push_back(0);
    VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
    handler.SetFolderPath(fFolder.Path());
    auto root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MIDocumentModel");
    *reason = handler.GetFailureReason();
    // `root` gives up its reference on return, so the result takes one of its own; a failed read
    // comes back as null.
    return VostObjCPtr<MIDocumentModel>::Retain(dynamic_cast<MIDocumentModel*>(root.get()));
  }

  static VostObjCPtr<MIOverviewSavedView> View(const char* name, uint32_t v, uint32_t h) {
    return VostObjCPtr<MIOverviewSavedView>::Adopt(new MIOverviewSavedView(name, v, h, 96000, 12));
  }

  TestFolder fFolder{"mi-saved-views"};
};

TEST_F(MIDocumentModelSavedViewsTest, ADocumentWithSavedViewsReadsBackWithThemInOrder) {
  auto model = NewModel();
  // "Second" stands before "First" so that a reader that sorted by name would be caught.
  model->savedViews() = {View("Second", 4, 71), View("First", 0, 20)};
  const std::vector<uint8_t> first = InterfaceTreeBytes(model.get());
  std::string reason;
  const auto read = Read(first, &reason);
  ASSERT_NE(read.get(), nullptr) << reason;
  ASSERT_EQ(read->savedViewCount(), 2);
  EXPECT_TRUE(read->savedViews()[0]->sameValues(*model->savedViews()[0]));
  EXPECT_TRUE(read->savedViews()[1]->sameValues(*model->savedViews()[1]));
  EXPECT_FALSE(read->didUnarchivingDirtifyDoc());
  // Writing the read model again also catches losses that sameValues does not look at.
  const std::vector<uint8_t> second = InterfaceTreeBytes(read.get());
  EXPECT_TRUE(second == first) << FirstDifference(first, second);
}

TEST_F(MIDocumentModelSavedViewsTest, AViewWithIndexesOutsideTheTablesIsDroppedAndTheDocumentMarked) {
  auto model = NewModel();
  // "Far" fails by its horizontal index alone and "High" by its vertical one. All three are in the
  // model when it is written, so the dropping happens on reading.
  model->savedViews() = {View("Good", 2, 44), View("Far", 2, 83), View("High", 5, 44)};
  std::string reason;
  const auto read = Read(InterfaceTreeBytes(model.get()), &reason);
  ASSERT_NE(read.get(), nullptr) << reason;
  ASSERT_EQ(read->savedViewCount(), 1);
  EXPECT_EQ(read->savedViews()[0]->name(), "Good");
  EXPECT_TRUE(read->didUnarchivingDirtifyDoc());
}

TEST_F(MIDocumentModelSavedViewsTest, AnObjectOfAnotherClassInTheListFailsTheRead) {
  // A marker where a saved view belongs.
  auto model = NewModel();
  model->savedViews() = {View("Good", 2, 44)};
  std::vector<uint8_t> bytes = InterfaceTreeBytes(model.get());
  archive_test::Bytes viewRecord;
  // Tag and class number together mark where the view's record starts; only these are replaced,
  // and the rest of the view's body stays behind them.
  viewRecord.U32(kSavedObjCObjectTag).UInt32(kSavedViewClass);
  const auto at = std::search(bytes.begin(), bytes.end(), viewRecord.Get().begin(), viewRecord.Get().end());
  ASSERT_NE(at, bytes.end());
  // 0x1024 is the marker class: its body (a time) differs, so the read ends either way.
  archive_test::Bytes marker;
  marker.U32(kSavedObjCObjectTag).UInt32(0x1024);
  std::copy(marker.Get().begin(), marker.Get().end(), at);
  std::string reason;
  // A view with bad indexes costs only itself, but an object of a foreign class costs the whole
  // document.
  EXPECT_EQ(Read(bytes, &reason).get(), nullptr);
  EXPECT_FALSE(reason.empty());
}

}  // namespace
