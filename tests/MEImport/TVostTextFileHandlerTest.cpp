/*
 * Checks an import handler that turns plain text and RTF files into title clips. The fixture
 * writes bytes to a file, gives it a four-character file type if asked, and imports it; the tests
 * then read text, styles, start, duration and name back from the clip. Files can be recognised by
 * extension or by type, and the registry tests follow a file from one way to the other and from
 * one handler to the next. Decoding of plain text is also tested directly, without a file. The
 * last test goes through the document, which places the clip in its tree, and then saves and
 * reopens it.
 */
#include "Source/Vost/TVostTextFileHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ME/MEAudioTestSupport.h"
#include "MEImport/MEImportTestSupport.h"
#include "Platform/FourCharCode.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTTrack.h"
#include "PlatformUtilities/FSHelpers.h"
#include "support/TestDocumentArchive.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostMediaFileHandlerRegistry.h"
#include "Zz/ZzFileHelpers.h"
#include "Zz/ZzString.h"
#include "support/OffscreenGuiEnvironment.h"

using namespace import_test;

namespace {

// New text clips render into the document's working movie, which draws with QtGui.
const auto* const gGui = ::testing::AddGlobalTestEnvironment(new OffscreenGuiEnvironment);

// One PAL frame at the documents' 48 kHz.
constexpr VostTime kFrame = 1920;

// RTF counts font sizes in half points, so fs48 means 24 points, and cf1 picks the red entry after
// the empty default colour. The first space after \b0 only ends that control word, while the
// second is text. The whole reads as "Café €" in a bold, a plain and an italic run.
const std::string kStyledRTF =
    "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\froman Times;}"
    "{\\colortbl;\\red255\\green0\\blue0;}\n"
    "\\f1\\fs48\\cf1 \\b Caf\\'e9\\b0  \\i \\u8364?\\i0}";

// A handler after the text handler that takes nothing and notes what it was offered.
class OfferedHandler : public VVostMediaFileHandler {
public:
  explicit OfferedHandler(std::vector<std::string>* log) : fLog(log) {}
  long GetSupportedExtensionsCount() const override { return 0; }
  const char* GetSupportedExtension(long) const override { return nullptr; }
  long GetSupportedTypesCount() const override { return 0; }
  const char* GetSupportedType(long) const override { return nullptr; }
  // Notes the call and refuses, so the log shows which passes reached this handler and in what
  // order.
  bool CanHandleFileByLookingAtExtension(const ZzString*) const override {
    fLog->push_back("by extension");
    return false;
  }
  bool CanHandleFileByLookingAtType(const ZzString*) const override {
    fLog->push_back("by type");
    return false;
  }
  VostErr CreateWSObjsFromFile(TVostDoc*, ZzArchPtrArray*, const ZzString*, VostDataFileRef*, const TVostWSObjPos&,
                               MIProgressBarDlgManager*) const override {
    return VostErr{kVostOK, 0};
  }

private:
  // Not owned. The vector has to outlive the registry that holds this handler.
  std::vector<std::string>* fLog;
};

class TextFileHandlerTest : public me_test::AudioDocTest {
protected:
  // Clips placed in the document belong to its tree, which lets them go with the document.
  ~TextFileHandlerTest() override {
    for (long i = 0; i < fObjects.count; ++i) {
      auto* object = static_cast<TVostWSObj*>(fObjects[i]);
      const TVostWSObj* parent = object->GetParent();
      // Having a parent is not enough to be left alone: a clip may name a parent without being
      // among its children. The index is then negative, and the clip is still deleted here.
      if (parent == nullptr || parent->_GetIndexOfChild(object) < 0) delete object;
    }
    fObjects.SetSize(0);
  }

  // The type, if given, must have at least four characters, so short ones are padded as in "TXT ".
  // Without it the file gets no type, which the tests of the second pass rely on.
  std::string Write(const std::string& name, const std::string& bytes, const char* type = nullptr) {
    const std::string path = fMedia.File(name);
    // The string's length decides what is written, so bytes of value zero get into the file too.
    TestFolder::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (type != nullptr) {
      FSRef ref;
      EXPECT_EQ(ZzPathToFSRef(ZzString(path.c_str()), &ref), noErr);
      // Exactly four characters are copied and closed with a zero, to make a proper C string for
      // the conversion.
      const char code[5] = {type[0], type[1], type[2], type[3], '\0'};
      EXPECT_EQ(FSChangeCreatorType(&ref, 0, MakeFourCharCode(code)), noErr);
    }
    return path;
  }

  // Errors are expected as return codes, as nothing is caught here. The position names no parent,
  // so clips made this way stay with the fixture.
  VostErr Import(const std::string& path, VostTime start = 0) {
    const ZzString file(path.c_str());
    TVostWSObjPos pos;
    pos.fStartTime = start;
    return fHandler.CreateWSObjsFromFile(&fDoc, &fObjects, &file, nullptr, pos, nullptr);
  }

  TVostTextClip* Clip(long i) const { return dynamic_cast<TVostTextClip*>(static_cast<TVostWSObj*>(fObjects[i])); }
  // Null when nothing has been imported or the last object is not a text clip.
  TVostTextClip* LastClip() const { return fObjects.count > 0 ? Clip(fObjects.count - 1) : nullptr; }

  bool ByExtension(const std::string& path) const {
    const ZzString file(path.c_str());
    return fHandler.CanHandleFileByLookingAtExtension(&file);
  }
  bool ByType(const std::string& path) const {
    const ZzString file(path.c_str());
    return fHandler.CanHandleFileByLookingAtType(&file);
  }

  TestFolder fMedia{"text-media"};
  InstalledServices fServices{false};
  TVostTextFileHandler fHandler;
  ZzArchPtrArray fObjects;
};

TEST_F(TextFileHandlerTest, ListsItsExtensionsAndTypes) {
  const std::vector<std::string> extensions = {"rtf", "txt", "RTF", "TXT", "Rtf", "Txt"};
  ASSERT_EQ(fHandler.GetSupportedExtensionsCount(), 6);
  for (long i = 0; i < 6; ++i) EXPECT_EQ(fHandler.GetSupportedExtension(i), extensions[static_cast<size_t>(i)]);
  const std::vector<std::string> types = {"RTF ", "TEXT", "TXT "};
  ASSERT_EQ(fHandler.GetSupportedTypesCount(), 3);
  for (long i = 0; i < 3; ++i) EXPECT_EQ(fHandler.GetSupportedType(i), types[static_cast<size_t>(i)]);
  for (long bad : {-1L, 6L}) EXPECT_STREQ(fHandler.GetSupportedExtension(bad), "???");
  for (long bad : {-1L, 3L}) EXPECT_STREQ(fHandler.GetSupportedType(bad), "???");
}

TEST_F(TextFileHandlerTest, TxtInAnyCaseIsPlainTextAndRtfInAnyCaseIsRTF) {
  for (const char* name : {"a.txt", "b.TXT", "c.Txt"}) {
    const std::string path = Write(name, "Hello\r\nworld\rand more\n");
    EXPECT_TRUE(ByExtension(path)) << name;
    EXPECT_FALSE(ByType(path)) << name;
    ASSERT_EQ(Import(path).code, kVostOK) << name;
    const TextParams specs = LastClip()->GetTextSpecs();
    ASSERT_TRUE(specs.text) << name;
    // A CR LF pair counts as one line end and a lone CR as another; both come out as a single LF.
    EXPECT_EQ(specs.text->text(), "Hello\nworld\nand more\n");
    // A clip carries either plain or attributed text. The RTF files below show the opposite pair
    // of answers.
    EXPECT_FALSE(specs.attributedText) << name;
  }
  for (const char* name : {"a.rtf", "b.RTF", "c.Rtf"}) {
    const std::string path = Write(name, "{\\rtf1 \\b Hello}");
    EXPECT_TRUE(ByExtension(path)) << name;
    ASSERT_EQ(Import(path).code, kVostOK) << name;
    const TextParams specs = LastClip()->GetTextSpecs();
    EXPECT_FALSE(specs.text) << name;
    ASSERT_TRUE(specs.attributedText) << name;
    EXPECT_EQ(specs.attributedText->styledText().text, "Hello");
    // The sample names no font, so the bold run falls back to the bold face of Helvetica.
    EXPECT_EQ(specs.attributedText->styledText().runs.at(0).fontName, "Helvetica-Bold");
  }
  // Near misses: the extension must match as a whole and be the last one. The name "txt" has no
  // dot and so no extension at all.
  for (const char* name : {"a.text", "a.txt.gz", "a.rtfd", "a.tx", "txt", "a.txtt"}) {
    const std::string path = Write(name, "Hello");
    EXPECT_FALSE(ByExtension(path)) << name;
    EXPECT_EQ(Import(path).code, kVostErrNoSuitableMediaHandlerFound) << name;
  }
  // Three text and three RTF files made clips; the six near misses added none.
  EXPECT_EQ(fObjects.count, 6);
}

TEST_F(TextFileHandlerTest, FilesWithoutExtensionAreTakenInTheSecondPassByTheirType) {
  VostMediaFileHandlerRegistry registry;
  MERegisterMediaFileHandlers(registry);
  const auto import = [&](const std::string& path) {
    const ZzString file(path.c_str());
    return registry.CreateWSObjsFromFile(&fDoc, &fObjects, &file, nullptr, TVostWSObjPos{}, nullptr).code;
  };
  const std::string notes = Write("notes", "Typed as text", "TEXT");
  const std::string other = Write("other", "Typed the other way", "TXT ");
  const std::string styled = Write("styled", "{\\rtf1 \\i Styled}", "RTF ");
  const std::string untyped = Write("untyped", "No type at all");
  // With the extension refused for all four, an import that succeeds below can only have come
  // through the file type.
  for (const std::string& path : {notes, other, styled, untyped}) EXPECT_FALSE(ByExtension(path)) << path;
  for (const std::string& path : {notes, other, styled}) EXPECT_TRUE(ByType(path)) << path;
  EXPECT_FALSE(ByType(untyped));
  // A file that does not exist is refused quietly, without an exception.
  EXPECT_FALSE(ByType(fMedia.File("missing")));

  ASSERT_EQ(import(notes), kVostOK);
  EXPECT_EQ(LastClip()->GetTextSpecs().text->text(), "Typed as text");
  ASSERT_EQ(import(other), kVostOK);
  EXPECT_EQ(LastClip()->GetTextSpecs().text->text(), "Typed the other way");
  ASSERT_EQ(import(styled), kVostOK);
  EXPECT_EQ(LastClip()->GetTextSpecs().attributedText->styledText().runs.at(0).fontName, "Helvetica-Italic");
  // Neither pass finds a handler for a file without extension and type, although its content would
  // read well as text.
  EXPECT_EQ(import(untyped), kVostErrNoSuitableMediaHandlerFound);
  EXPECT_EQ(fObjects.count, 3);
}

TEST_F(TextFileHandlerTest, TheRTFTestComesFirst) {
  // An RTF file by extension whose type says text, and a text file by extension whose
  // type says RTF, are both read as RTF.
  for (const auto& [name, type] : {std::pair{"typed.rtf", "TEXT"}, std::pair{"typed.txt", "RTF "}}) {
    // Either sign of RTF is enough, the extension or the type, and it outweighs a sign of plain
    // text.
    ASSERT_EQ(Import(Write(name, "{\\rtf1 \\b Bold}", type)).code, kVostOK) << name;
    ASSERT_TRUE(LastClip()->GetTextSpecs().attributedText) << name;
    EXPECT_EQ(LastClip()->GetTextSpecs().attributedText->styledText().text, "Bold") << name;
  }
  // What an RTF file holds decides how it reads: plain text stays plain text.
  ASSERT_EQ(Import(Write("plain.rtf", "Just {words} \\here")).code, kVostOK);
  ASSERT_TRUE(LastClip()->GetTextSpecs().text);
  EXPECT_EQ(LastClip()->GetTextSpecs().text->text(), "Just {words} \\here");
}

TEST_F(TextFileHandlerTest, AFileWithoutTextGives18AndTheMovieHandlerIsOfferedItNext) {
  std::filesystem::create_directory(fMedia.File("folder.txt"));
  // A reader that opened this would wait for a writer that does not come, so the handler has to
  // notice the FIFO beforehand.
  ASSERT_EQ(::mkfifo(fMedia.File("pipe.txt").c_str(), 0600), 0);
  // Different ways of having no text: no bytes, RTF holding only a group that readers skip, a lone
  // byte order mark, a folder, a FIFO and a path without a file. Each comes back as an error code.
  const std::string unreadable[] = {
      Write("empty.txt", ""),          Write("empty.rtf", ""),       Write("blank.rtf", "{\\rtf1\\b {\\*\\x y}}"),
      Write("bom.txt", "\xEF\xBB\xBF"), fMedia.File("folder.txt"),    fMedia.File("pipe.txt"),
      fMedia.File("gone.txt"),
  };
  for (const std::string& path : unreadable) EXPECT_EQ(Import(path).code, kVostErrMediaHandlerCannotImport) << path;
  EXPECT_EQ(fObjects.count, 0);

  std::vector<std::string> offers;
  VostMediaFileHandlerRegistry registry;
  // The order of registration matters. The text handler takes empty.txt by its extension and
  // fails, and only then does the file pass to the handler behind it.
  registry.Register(std::make_unique<TVostTextFileHandler>());
  registry.Register(std::make_unique<OfferedHandler>(&offers));
  const ZzString empty(fMedia.File("empty.txt").c_str());
  EXPECT_EQ(registry.CreateWSObjsFromFile(&fDoc, &fObjects, &empty, nullptr, TVostWSObjPos{}, nullptr).code,
            kVostErrNoSuitableMediaHandlerFound);
  // The failure does not end the search: the second handler is asked once in each pass. When it
  // refuses too, the caller gets the error for no suitable handler, not the one the text handler
  // returned.
  EXPECT_EQ(offers, (std::vector<std::string>{"by extension", "by type"}));

  VostMediaFileHandlerRegistry engine;
  MERegisterMediaFileHandlers(engine);
  EXPECT_EQ(engine.CreateWSObjsFromFile(&fDoc, &fObjects, &empty, nullptr, TVostWSObjPos{}, nullptr).code,
            kVostErrNoSuitableMediaHandlerFound);
  EXPECT_EQ(fObjects.count, 0);
}

// The handler is called directly, without being asked first whether it takes the file, so it has
// to refuse by itself.
TEST_F(TextFileHandlerTest, AFileNeitherTextNorRTFGives17) {
  EXPECT_EQ(Import(Write("sound.wav", "RIFF")).code, kVostErrNoSuitableMediaHandlerFound);
  EXPECT_EQ(fObjects.count, 0);
}

TEST_F(TextFileHandlerTest, TheClipStartsOnTheNearestFrameLastsTheDefaultAndIsNamedAfterTheFile) {
  MEApplicationPreferences preferences = fServices.GetPreferences();
  preferences.textClipDefaultDuration = 2.0f;
  // The preferences were changed in a copy, which takes effect only once it is handed back to the
  // services.
  fServices.SetPreferences(preferences);
  const std::string path = Write("Title Card.txt", "Title");
  // Half a frame is 960 units, so 959 falls back to 0 and 961 moves up to 1920. 5 frames plus 1000
  // is 10600, past the midpoint of 10560, and goes to frame 6. Negative starts round the same way:
  // -961 becomes -1920.
  const std::pair<VostTime, VostTime> starts[] = {
      {0, 0}, {959, 0}, {961, kFrame}, {kFrame, kFrame}, {5 * kFrame + 1000, 6 * kFrame}, {-961, -kFrame}};
  for (const auto& [given, rounded] : starts) {
    ASSERT_EQ(Import(path, given).code, kVostOK) << given;
    TVostTextClip* clip = LastClip();
    EXPECT_EQ(clip->GetStartTime(), rounded) << given;
    EXPECT_STREQ(clip->GetName(), "Title Card.txt");
    // Two seconds of default duration at 48000 units a second.
    EXPECT_EQ(clip->GetDuration(), 2 * 48000);
    EXPECT_TRUE(clip->IsKeyed());
  }
}

TEST_F(TextFileHandlerTest, TheClipTakesTheRTFTextAndStyles) {
  ASSERT_EQ(Import(Write("styled.rtf", kStyledRTF)).code, kVostOK);
  VostStyledText styled;
  ASSERT_TRUE(LastClip()->GetStyledText(styled));
  EXPECT_EQ(styled.text, "Caf\xC3\xA9 \xE2\x82\xAC");
  const VostRGBAColor red{1, 0, 0, 1};
  // Run lengths count characters, not bytes: "Café" takes five bytes in UTF-8 but its run is 4,
  // and the euro sign takes three and counts 1. Together they cover the six characters of the
  // text.
  const std::vector<VostTextRun> runs = {{4, "Times-Bold", 24, red, VostTextAlignment::kLeft},
                                         {1, "Times", 24, red, VostTextAlignment::kLeft},
                                         {1, "Times-Italic", 24, red, VostTextAlignment::kLeft}};
  EXPECT_EQ(styled.runs, runs);
  // A keyed title stands on a background one hundredth of red away from its text.
  EXPECT_NEAR(LastClip()->GetBackgroundColor()->red, 0.99f, 1e-6);
}

TEST_F(TextFileHandlerTest, PlainTextIsReadAsUTF8OrUTF16OrWindowsLatin1) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Bytes that are not valid UTF-8, such as E9 before a space, make the text read as Windows Latin
  // 1, where 80 is the euro sign. Marks at the start select UTF-16 in either byte order. The pair
  // D83D DE00 joins into one character, the odd ninth byte is dropped, and half a pair turns into
  // the replacement character. Strings with zero bytes need an explicit length, or they would end
  // at the first zero.
  const Case cases[] = {
      {"h\xC3\xA9llo \xE2\x82\xAC", "h\xC3\xA9llo \xE2\x82\xAC"},
      {"\xEF\xBB\xBFwith mark", "with mark"},
      {"caf\xE9 \x93q\x94 \x80", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC"},
      {"a\r\nb\rc\n\r\n", "a\nb\nc\n\n"},
      {std::string("\xFF\xFEh\0\xE9\0\r\0\n\0", 10), "h\xC3\xA9\n"},
      {std::string("\xFE\xFF\0h\xD8\x3D\xDE\x00\0", 9), "h\xF0\x9F\x98\x80"},
      {std::string("\xFF\xFE\x3D\xD8x\0", 6), "\xEF\xBF\xBDx"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TVostTextFileHandler::DecodePlainText(c.bytes), c.text) << c.bytes;
}

TEST_F(TextFileHandlerTest, TheDocumentImportsATextFileThatSavesAndReopens) {
  TVostMediaEngine::RegisterMediaFileHandlers();
  const ZzString path(Write("styled.rtf", kStyledRTF).c_str());
  // Naming the tree as parent makes the document place the clip there. The start of 961 is past
  // half a frame, so the clip is expected at 1920 after reopening.
  const TVostWSObjPos pos{fDoc.GetTLC(), 0, 961, 0};
  ASSERT_EQ(fDoc.CreateWSObjsFromFile(&fObjects, &path, nullptr, pos, nullptr).code, kVostOK);
  ASSERT_EQ(fObjects.count, 1);
  TVostTextClip* clip = LastClip();
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(fDoc.GetTLC()->GetChildrenCount(), 1);
  // Since the clip now sits in the tree, the fixture's destructor leaves it to the document.
  EXPECT_EQ(fDoc.GetTLC()->GetChild(0), clip);
  // The title was drawn into the working movie, one sample a frame.
  EXPECT_FALSE(fDoc.GetMasterMovie()->GetMasterTrackForText()->GetMedia()->GetRuns().empty());
  VostStyledText imported;
  ASSERT_TRUE(clip->GetStyledText(imported));

  std::unique_ptr<TVostDoc> reopened = ReadDocumentFromBytes(SaveDocumentToBytes(fDoc), fFolder.Path());
  ASSERT_NE(reopened, nullptr);
  ASSERT_EQ(reopened->GetTLC()->GetChildrenCount(), 1);
  auto* read = dynamic_cast<TVostTextClip*>(reopened->GetTLC()->GetChild(0));
  ASSERT_NE(read, nullptr);
  VostStyledText styled;
  ASSERT_TRUE(read->GetStyledText(styled));
  // Compared with the styles read before saving, so this checks the round trip through the archive
  // apart from how the RTF was understood.
  EXPECT_EQ(styled, imported);
  EXPECT_STREQ(read->GetName(), "styled.rtf");
  EXPECT_EQ(read->GetStartTime(), kFrame);
  EXPECT_EQ(read->GetDuration(), clip->GetDuration());
}

}  // namespace
