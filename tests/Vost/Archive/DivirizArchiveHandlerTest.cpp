/*
 * Checks which number stands for which class in this handler's archives, and that objects are
 * written and read by that number. Ids come in three ranges: from 1025 and from 2049 for the base
 * classes, and 0x1001 to 0x1057 for the application's own table. Registering ties a factory to a
 * class name, and reading an object needs it; it is done on the class, not on one handler, so it
 * reaches handlers made later. Classes the table lacks can be added with ids after its end.
 */
#include "Source/Vost/Archive/DivirizArchiveHandler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ArchiveTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

using namespace archive_test;

namespace {

TEST(DivirizArchiveHandler, SignsRazaAndReadsItsVersionRange) {
  DivirizArchiveHandler handler;
  // The four bytes spell RAZA: 52 is R, 41 is A, 5A is Z.
  EXPECT_EQ(handler.GetOurSig(), 0x52415A41ul);
  EXPECT_EQ(handler.GetMaxVer(), 0x10035ul);
  EXPECT_EQ(handler.GetMinVer(), 0x1002Eul);
}

TEST(DivirizArchiveHandler, NamesEveryClassIdOfItsTables) {
  DivirizArchiveHandler handler;
  struct Case {
    unsigned long id;
    const char* name;
  };
  // The cases take both ends of each range and the id just past it. The last id has 32 zero low
  // bits, so cut to 32 bits it would come out as 0, the NULL type.
  const Case cases[] = {
      {0, "NULL type"},
      {1025, "TVostDoc"},
      {1039, "ZzArchPtrArray"},
      {1053, "TVideoXFadeEffectDesc"},
      {1054, "UNKNOWN classID"},
      {2049, "NSArray"},
      {2054, "NSAttributedString"},
      {2055, "UNKNOWN classID"},
      {0x1001, "MIAllOnCommand"},
      {0x100B, "MICreateWSObjsFromFilesCommand"},
      {0x1014, "MIDocumentModel"},
      {0x102D, "MIOverviewSavedView"},
      {0x104D, "MICreateWSObjsFromFileCommand"},
      {0x1057, "MICreateTextClipCommand"},
      {0x1058, "UNKNOWN classID"},
      {0x100000000ul, "UNKNOWN classID"},
  };
  for (const Case& k : cases)
    EXPECT_STREQ(handler.GetNameFromClassID(k.id), k.name) << k.id;
}

TEST(DivirizArchiveHandler, TheApplicationTableMapsEachNameToOneId) {
  std::set<std::string> names;
  for (uint32_t id = 0x1001; id <= 0x1057; ++id) {
    const char* name = DivirizArchiveHandler::GetApplicationClassName(id);
    // Stops here on null, since the name is made into a std::string below.
    ASSERT_NE(name, nullptr) << id;
    EXPECT_EQ(DivirizArchiveHandler::GetApplicationClassID(name), id) << name;
    names.insert(name);
  }
  // 0x1057 - 0x1001 + 1 = 87 ids, and the set drops repeats, so 87 names mean that no two ids
  // share one.
  EXPECT_EQ(names.size(), 87u);
  EXPECT_EQ(DivirizArchiveHandler::GetApplicationClassID("MIOverviewSavedView"), 4141u);
  // 0 is the answer for a name the table does not hold.
  EXPECT_EQ(DivirizArchiveHandler::GetApplicationClassID("MIObject2"), 0u);
  EXPECT_FALSE(DivirizArchiveHandler::RegisterObjCClass("NotInTheTable", nullptr));
}

TEST(DivirizArchiveHandler, ValueClassesKeepTheBaseIds) {
  DivirizArchiveHandler handler;
  auto array = VostObjCPtr<VostObjCArray>::Adopt(new VostObjCArray);
  auto mutableArray = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  auto text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString);
  auto colour = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor);
  auto data = VostObjCPtr<VostObjCData>::Adopt(new VostObjCData);
  auto styled = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString);
  auto dictionary = VostObjCPtr<VostObjCDictionary>::Adopt(new VostObjCDictionary);
  EXPECT_EQ(handler.GetObjCClassID(array.get()), 2049u);
  EXPECT_EQ(handler.GetObjCClassID(mutableArray.get()), 2050u);
  EXPECT_EQ(handler.GetObjCClassID(text.get()), 2051u);
  EXPECT_EQ(handler.GetObjCClassID(colour.get()), 2052u);
  EXPECT_EQ(handler.GetObjCClassID(data.get()), 2053u);
  EXPECT_EQ(handler.GetObjCClassID(styled.get()), 2054u);
  // A dictionary has no id among the value classes, so it gets 0 as well.
  EXPECT_EQ(handler.GetObjCClassID(dictionary.get()), 0u);
}

TEST(DivirizArchiveHandler, AnInterfaceClassWritesAndReadsWithItsId) {
  RegisterTestClasses();
  auto marker = VostObjCPtr<MIMarker>::Adopt(new MIMarker);
  // writeToArchive hands this container to the handler, so it is made before writing.
  QTNewAtomContainer(&marker->fEffect);
  Bytes block(256);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteObjCObject(marker.get()));
  // The third word is the class id, 0x1024 for MIMarker.
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 12), Words({1977, 1974, 0x1024}));
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  EXPECT_NE(dynamic_cast<MIMarker*>(reader.ReadObjCObject("MIMarker")), nullptr);
}

// An archived command class the table does not name.
class MIMixerCommand : public VostObjCArchivable {
public:
  // The handler finds the id by this name, so it has to match the one registered.
  std::string archClassName() const override { return "MIMixerCommand"; }
};

TEST(DivirizArchiveHandler, ClassesOutsideTheTableTakeIdsAfterItsEnd) {
  const auto make = []() -> VostObjCArchivable* { return new MIMixerCommand; };
  // Refused in turn: an id inside the table, a name the table has, and a name of a base value
  // class.
  EXPECT_FALSE(DivirizArchiveHandler::RegisterAppendedObjCClass("MIMixerCommand", 0x1057, make));
  EXPECT_FALSE(DivirizArchiveHandler::RegisterAppendedObjCClass("MIObject", 0x1070, make));
  EXPECT_FALSE(DivirizArchiveHandler::RegisterAppendedObjCClass("NSString", 0x1070, make));
  ASSERT_TRUE(DivirizArchiveHandler::RegisterAppendedObjCClass("MIMixerCommand", 0x1060, make));
  // Repeating the same pair is accepted; a new id for the name or a new name for the id is not.
  // These three results depend on the registration just made.
  EXPECT_TRUE(DivirizArchiveHandler::RegisterAppendedObjCClass("MIMixerCommand", 0x1060, make));
  EXPECT_FALSE(DivirizArchiveHandler::RegisterAppendedObjCClass("MIMixerCommand", 0x1061, make));
  EXPECT_FALSE(DivirizArchiveHandler::RegisterAppendedObjCClass("MIOtherCommand", 0x1060, make));

  DivirizArchiveHandler handler;
  EXPECT_STREQ(handler.GetNameFromClassID(0x1060), "MIMixerCommand");
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand);
  EXPECT_EQ(handler.GetObjCClassID(command.get()), 0x1060u);
  Bytes block(64);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteObjCObject(command.get()));
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  EXPECT_NE(dynamic_cast<MIMixerCommand*>(reader.ReadObjCObject()), nullptr);
}

TEST(DivirizArchiveHandler, AnInterfaceClassNotBuiltYetCannotBeRead) {
  // 0x1056 lies inside the table, but no factory is registered for it here. The extra byte is
  // there because the memory archive leaves the last byte of its block unused.
  Bytes block = Concat({Words({1977, 1974, 0x1056, 1973, 0}), Bytes{0}});
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  EXPECT_THROW(reader.ReadObjCObject(), VostArchiveReadError);
  // The text shows that the class was refused, not that the data ran out.
  EXPECT_NE(reader.GetFailureReason().find("unknown class id"), std::string::npos);
}

}  // namespace
