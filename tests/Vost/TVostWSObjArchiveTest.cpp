// Damaged tree records are refused as a whole, with a reason, by the archive's strict read.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VostTreeTestSupport.h"

using namespace vost_test;

namespace {

using Part = std::function<void(Bytes&)>;

void NullPart(Bytes& b) { b.Null(); }

// A container record: the workspace object's body with the given child list, parent and
// document parts, then the video object's part.
void Container(Bytes& b, uint32_t classID, int32_t id, const char* name, const Part& children,
               const Part& parent, const Part& doc = NullPart, int32_t presetFlag = 0) {
  b.Object(classID, id).Name(name).Bool(false);
  children(b);
  parent(b);
  b.SInt32(0).Time(0).SInt32(0);
  doc(b);
  b.Time(1000).SInt32(presetFlag).UInt32(0).UInt32(0).SInt32(0).SInt32(1);
  b.Null().Bool(false).SInt32(0).Time(0).Time(0);
}

Part List(int32_t id, int32_t count, std::vector<Part> items) {
  return [=](Bytes& b) {
    b.Object(kArrayClassID, id).SInt32(count);
    for (const Part& item : items)
      item(b);
  };
}

Part Ref(int32_t id) {
  return [=](Bytes& b) { b.Ref(id); };
}

// TLC (0) holding one container (2) that points back to it.
Part GoodChild() {
  return [](Bytes& b) { Container(b, kContainerClassID, 2, "Track", List(3, 0, {}), Ref(0)); };
}

std::vector<uint8_t> TreeWith(const Part& children, const Part& parent = NullPart,
                              const Part& doc = NullPart, int32_t presetFlag = 0) {
  Bytes b;
  b.Header();
  Container(b, kTLCClassID, 0, "TopLevelContainer", children, parent, doc, presetFlag);
  return b.Get();
}

class DamagedTree : public EngineFixture {};

TEST_F(DamagedTree, TheUndamagedTreeReads) {
  std::string reason;
  auto root = ReadRoot<TVostTLC>(TreeWith(List(1, 1, {GoodChild()})), &reason);
  ASSERT_NE(root, nullptr) << reason;
  EXPECT_EQ(root->GetChildrenCount(), 1);
}

TEST_F(DamagedTree, DamagedRecordsAreRefusedWithAReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const Part memento = [](Bytes& b) {
    b.Object(kMementoClassID, 2).Null().SInt32(0).Time(0).Time(0).Bool(false).UInt32(0).UInt32(0);
  };
  const Part selfParented = [](Bytes& b) {
    Container(b, kContainerClassID, 2, "Track", List(3, 0, {}), Ref(2));
  };
  const Part childListingItsParent = [](Bytes& b) {
    Container(b, kContainerClassID, 2, "Track", List(3, 1, {Ref(0)}), Ref(0));
  };
  const Part otherParent = [](Bytes& b) {
    Container(b, kContainerClassID, 2, "Track", List(3, 0, {}), NullPart);
  };
  const Part arrayAsDoc = [](Bytes& b) { b.Object(kArrayClassID, 9).SInt32(0); };
  const Case cases[] = {
      {"a child that is not a workspace object", TreeWith(List(1, 1, {memento})),
       "not a workspace object"},
      {"the list holds its own owner", TreeWith(List(1, 1, {Ref(0)})), "belongs elsewhere"},
      {"a child that is its own parent", TreeWith(List(1, 1, {selfParented})), "cycle"},
      {"a grandchild listing its grandparent", TreeWith(List(1, 1, {childListingItsParent})),
       "belongs elsewhere"},
      {"a child naming another parent", TreeWith(List(1, 1, {otherParent})), "belongs elsewhere"},
      {"one child listed twice", TreeWith(List(1, 2, {GoodChild(), Ref(2)})), "belongs elsewhere"},
      {"the root parented by its own child", TreeWith(List(1, 1, {GoodChild()}), Ref(2)), "cycle"},
      {"a missing child list", TreeWith(NullPart), "child list"},
      {"more children counted than written", TreeWith(List(1, 2, {GoodChild()})), ""},
      {"a negative child count", TreeWith(List(1, -1, {})), ""},
      {"a huge child count", TreeWith(List(1, 0x7FFFFFFF, {GoodChild()})), ""},
      {"a document that is not one", TreeWith(List(1, 0, {}), NullPart, arrayAsDoc), "document"},
      {"a plug-in flag that is neither 0 nor 1", TreeWith(List(1, 0, {}), NullPart, NullPart, 2),
       "plug-in flag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string reason;
    auto root = ReadRoot<TVostTLC>(c.bytes, &reason);
    EXPECT_EQ(root, nullptr);
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

TEST_F(DamagedTree, EveryTruncationIsRefused) {
  const std::vector<uint8_t> whole = TreeWith(List(1, 1, {GoodChild()}));
  for (size_t size = 0; size < whole.size(); ++size) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
    std::string reason;
    EXPECT_EQ(ReadRoot<TVostTLC>(cut, &reason), nullptr) << size;
    EXPECT_FALSE(reason.empty()) << size;
  }
}

TEST_F(DamagedTree, ARootOfAnotherClassIsRefused) {
  TVostContainer loose("loose");
  std::string reason;
  EXPECT_EQ(ReadRoot<TVostTLC>(WriteRoot(&loose), &reason), nullptr);
  EXPECT_NE(reason.find("TVostContainer"), std::string::npos) << reason;
}

}  // namespace
