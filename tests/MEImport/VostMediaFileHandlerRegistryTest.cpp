#include "Source/Vost/VostMediaFileHandlerRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MEImport/MEImportTestSupport.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/Archive/ZzRABI_DeleteWSObjectsInArchPtrArray.h"
#include "Source/Vost/TVostAudioFileHandler.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostQTFileHandler.h"
#include "Source/Vost/TVostTextFileHandler.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Zz/ZzString.h"

using namespace import_test;

namespace {

// A handler with fixed lists and scripted answers, recording what it was asked.
class ScriptedHandler : public VVostMediaFileHandler {
public:
  ScriptedHandler(std::string name, std::vector<const char*> extensions, std::vector<std::string>* log)
      : fName(std::move(name)), fExtensions(std::move(extensions)), fLog(log) {}

  long GetSupportedExtensionsCount() const override { return static_cast<long>(fExtensions.size()); }
  const char* GetSupportedExtension(long index) const override {
    return index >= 0 && index < GetSupportedExtensionsCount() ? fExtensions[static_cast<size_t>(index)] : "???";
  }
  long GetSupportedTypesCount() const override { return 0; }
  const char* GetSupportedType(long) const override { return nullptr; }
  bool CanHandleFileByLookingAtExtension(const ZzString* path) const override {
    if (fUseBaseTest) return VVostMediaFileHandler::CanHandleFileByLookingAtExtension(path);
    Log("ext:" + path->getStdString());
    return fTakesByExtension;
  }
  bool CanHandleFileByLookingAtType(const ZzString* path) const override {
    Log("type:" + path->getStdString());
    return fTakesByType;
  }
  VostErr CreateWSObjsFromFile(TVostDoc*, ZzArchPtrArray* objects, const ZzString*, VostDataFileRef*,
                               const TVostWSObjPos&, MIProgressBarDlgManager*) const override {
    Log("create");
    if (fThrowAfterAppending) {
      ZzRABI_DeleteWSObjectsInArchPtrArray<> guard(objects);
      objects->AddItem(new TVostContainer("made before the failure", nullptr));
      objects->AddItem(new TVostContainer("made before the failure too", nullptr));
      throw new ZzException(__FILE__, __LINE__);
    }
    return VostErr{fAnswer, 0};
  }

  bool fUseBaseTest = false;
  bool fTakesByExtension = false;
  bool fTakesByType = false;
  bool fThrowAfterAppending = false;
  int32_t fAnswer = kVostOK;

private:
  void Log(const std::string& what) const {
    if (fLog != nullptr) fLog->push_back(fName + " " + what);
  }
  std::string fName;
  std::vector<const char*> fExtensions;
  std::vector<std::string>* fLog;
};

TEST(VostMediaFileHandlerRegistryTest, TheEngineRegistersSoundThenTextThenMovieHandlersAndListsTheirExtensions) {
  VostMediaFileHandlerRegistry registry;
  MERegisterMediaFileHandlers(registry);
  ASSERT_EQ(registry.GetMediaFileHandlerCount(), 3);
  EXPECT_NE(dynamic_cast<TVostAudioFileHandler*>(registry.GetMediaFileHandler(0)), nullptr);
  EXPECT_NE(dynamic_cast<TVostTextFileHandler*>(registry.GetMediaFileHandler(1)), nullptr);
  EXPECT_NE(dynamic_cast<TVostQTFileHandler*>(registry.GetMediaFileHandler(2)), nullptr);

  const std::vector<std::string> expected = {"wav ", "wav", "aif ", "aif", "aiff", "aifc", "cdda", "sd2 ",
                                             "sd2",  "rtf", "txt", "RTF", "TXT", "Rtf", "Txt",  "DV  ",
                                             "AIFF", "MOV ", "WAV ", "MP3 ", "MP4 ", "JPG ", "PICT", "PNG "};
  ASSERT_EQ(registry.GetSupportedExtensionsCount(), 24);
  for (long i = 0; i < 24; ++i) {
    ASSERT_NE(registry.GetSupportedExtension(i), nullptr) << i;
    EXPECT_EQ(registry.GetSupportedExtension(i), expected[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(registry.GetSupportedExtension(24), nullptr);
  EXPECT_EQ(registry.GetSupportedExtension(-1), nullptr);
  EXPECT_EQ(registry.GetMediaFileHandler(3), nullptr);
  EXPECT_EQ(registry.GetMediaFileHandler(-1), nullptr);
}

TEST(VostMediaFileHandlerRegistryTest, BaseExtensionTestComparesTheUpperCasedExtensionByteForByte) {
  ScriptedHandler handler("base", {"WAV", "mp3", "AIFF", "LONGEXTEN", "Z\xC3\xA9"}, nullptr);
  handler.fUseBaseTest = true;
  struct Case {
    const char* path;
    bool taken;
  };
  const Case cases[] = {
      {"/m/a.wav", true},         {"/m/a.WAV", true},        {"/m/a.Wav", true},      {"/m/a.aiff", true},
      {"/m/a.mp3", false},        {"/m/a.MP3", false},       {"/m/noextension", false}, {"/m/a.", false},
      {"/m/dir.wav/file", false}, {"/m/.wav", true},         {"/m/a.b.wav", true},     {"/m/a.wav.gz", false},
      {"/m/a.longexten", false},  {"relative.wav", true},    {"", false},              {"/m/a.z\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    const ZzString path(c.path);
    EXPECT_EQ(handler.CanHandleFileByLookingAtExtension(&path), c.taken) << c.path;
  }
  EXPECT_FALSE(handler.CanHandleFileByLookingAtExtension(nullptr));
}

class RegistrySearchTest : public ::testing::Test {
protected:
  RegistrySearchTest() {
    VostRegisterDocumentModelClasses();
    auto first = std::make_unique<ScriptedHandler>("first", std::vector<const char*>{}, &fLog);
    auto last = std::make_unique<ScriptedHandler>("last", std::vector<const char*>{}, &fLog);
    fFirst = first.get();
    fLast = last.get();
    fRegistry.Register(std::move(first));
    fRegistry.Register(std::move(last));
  }
  VostErr Import() {
    const ZzString path("/m/take.mov");
    return fRegistry.CreateWSObjsFromFile(nullptr, &fObjects, &path, nullptr, TVostWSObjPos{}, nullptr);
  }

  std::vector<std::string> fLog;
  VostMediaFileHandlerRegistry fRegistry;
  ScriptedHandler* fFirst = nullptr;
  ScriptedHandler* fLast = nullptr;
  ZzArchPtrArray fObjects;
};

TEST_F(RegistrySearchTest, FirstHandlerThatSucceedsByExtensionEndsTheSearch) {
  fFirst->fTakesByExtension = true;
  EXPECT_EQ(Import().code, kVostOK);
  EXPECT_EQ(fLog, (std::vector<std::string>{"first ext:/m/take.mov", "first create"}));
}

TEST_F(RegistrySearchTest, AFailureOfAnEarlierHandlerLetsTheNextOneTry) {
  fFirst->fTakesByExtension = true;
  fFirst->fAnswer = kVostErrMediaHandlerCannotImport;
  fLast->fTakesByExtension = true;
  EXPECT_EQ(Import().code, kVostOK);
  EXPECT_EQ(fLog, (std::vector<std::string>{"first ext:/m/take.mov", "first create", "last ext:/m/take.mov",
                                            "last create"}));
}

TEST_F(RegistrySearchTest, FailureOfTheLastHandlerByExtensionEndsWithoutTheSecondPass) {
  fLast->fTakesByExtension = true;
  fLast->fAnswer = kVostErrMediaHandlerCannotImport;
  fFirst->fTakesByType = true;
  EXPECT_EQ(Import().code, kVostErrMediaHandlerCannotImport);
  EXPECT_EQ(fLog, (std::vector<std::string>{"first ext:/m/take.mov", "last ext:/m/take.mov", "last create"}));
}

TEST_F(RegistrySearchTest, WhenTheLastHandlerDeclinesTheSecondPassAsksByType) {
  fFirst->fTakesByExtension = true;
  fFirst->fAnswer = kVostErrMediaHandlerCannotImport;
  fLast->fTakesByType = true;
  EXPECT_EQ(Import().code, kVostOK);
  EXPECT_EQ(fLog, (std::vector<std::string>{"first ext:/m/take.mov", "first create", "last ext:/m/take.mov",
                                            "first type:/m/take.mov", "last type:/m/take.mov", "last create"}));
}

TEST_F(RegistrySearchTest, NoHandlerTakingTheFileGivesNoSuitableHandler) {
  EXPECT_EQ(Import().code, kVostErrNoSuitableMediaHandlerFound);
  EXPECT_EQ(fLog.size(), 4u);
  VostMediaFileHandlerRegistry empty;
  const ZzString path("/m/a.wav");
  EXPECT_EQ(empty.CreateWSObjsFromFile(nullptr, &fObjects, &path, nullptr, TVostWSObjPos{}, nullptr).code,
            kVostErrNoSuitableMediaHandlerFound);
}

TEST_F(RegistrySearchTest, AHandlerThrowingAfterAppendingLeavesTheArrayEmptyAndEndsTheSearch) {
  fFirst->fTakesByExtension = true;
  fFirst->fThrowAfterAppending = true;
  fLast->fTakesByExtension = true;
  bool thrown = false;
  try {
    Import();
  } catch (ZzException* e) {
    thrown = true;
    delete e;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(fObjects.count, 0);
  EXPECT_EQ(fLog, (std::vector<std::string>{"first ext:/m/take.mov", "first create"}));
}

}  // namespace
