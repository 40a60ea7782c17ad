// The audio export on a document with interface objects: each choice of the save panel's
// accessory reaches the engine's export as its argument, the stored choices come back (and
// unknown ones fall back), and a document without audio or a cancelled panel exports
// nothing.

#include "Source/MI/Dialogs/MIExportRAWAudioController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <filesystem>

#include "MIDocumentTestSupport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Source/Vost/_ME/MEExportToExternalFile.h"
#include "Vost/VostTreeTestSupport.h"
#include "support/MIPortFakes.h"

namespace {

using namespace mi_raw_audio;

// Drives the audio export with real panel widgets but a recorded engine call, so no sound is
// written. Run builds a Context whose runPanel hook lets the test set the accessory's controls and
// then types the file name, and whose exporter hook stores the objects and arguments it is given.
// The defaults live in a map that lasts for one test, so what one run stores the next run reads.
// The fixture keeps two trees in step: engine objects inside the TVostDoc, and an MIObject for
// each of them below fRoot.
class MemoryDefaults : public MIUserDefaultsPort {
public:
  // Registered defaults are dropped, so a key that was never written reads as absent and the
  // controller's own fallbacks are what gets tested.
  void registerDefaults(const MIDefaultsTable&) override {}
  std::optional<MIDefaultValue> read(const std::string& key, MIDefaultKind kind) override {
    const auto it = fStored.find(key);
    return it == fStored.end() ? std::nullopt : MIConvertDefaultValue(it->second, kind);
  }
  void write(const std::string& key, const MIDefaultValue& value) override { fStored[key] = value; }
  void remove(const std::string& key) override { fStored.erase(key); }
  bool synchronize() override { return true; }
  std::map<std::string, MIDefaultValue> fStored;
};

class MIExportRAWAudioTest : public vost_test::EngineFixture {
protected:
  MIExportRAWAudioTest() : fDoc(vost_test::kRate, fFolder.Path().c_str()) {
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(fDoc.GetTLC()));
    fPort.fVostDoc = &fDoc;
    fPort.fTLC = fRoot.get();
    fRoot->setDivirizDoc(&fPort);
  }
  // Lets go of the object tree first, while the fake document it points to and the engine document
  // are still alive.
  ~MIExportRAWAudioTest() override { fRoot.reset(); }

  // The panel and its accessory are real widgets.
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "MIWidgetsTests";
    static char* argv[] = {name, nullptr};
    // An application that already exists is used as it is; sApplication then stays empty and the
    // teardown destroys nothing.
    if (QApplication::instance() == nullptr) sApplication = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { sApplication.reset(); }
  static inline std::unique_ptr<QApplication> sApplication;

  // Makes an engine object of type T, places it under the parent's engine object, then wraps it in
  // an MIObject that joins the parent's children. The start counts from the parent: a clip at 1000
  // in a group at 500 is exported from 1500. The returned pointer is borrowed, as the local
  // reference ends here and the parent's child list keeps the object alive.
  template <class T>
  MIObject* Add(const char* name, VostTime start, VostTime length, MIObject* parent = nullptr) {
    if (parent == nullptr) parent = fRoot.get();
    auto* ws = new T(name, &fDoc);
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, 0});
    ws->_SetLength(length);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    parent->addChild(object.get());
    return object.get();
  }

  // One engine call as the exporter hook saw it; the title is read from the progress manager
  // during the call.
  struct Call {
    std::vector<TVostWSObj*> objects;
    ExportArguments arguments;
    std::string title;
  };

  // Runs the export with the panel answered by `answer` (nullopt: cancelled).
  bool Run(const MIWSSelection* selection,
           const std::function<std::optional<std::string>(MIExportRAWAudioController&)>& answer) {
    // The result is true once a file was chosen and the export ran, and false after a cancel or
    // when the document has no audio.
    MIExportRAWAudioController::Context context;
    context.doc = &fDoc;
    context.selection = selection;
    context.defaults = &fDefaults;
    context.homeDirectory = fFolder.Path();
    context.runPanel = [&](QFileDialog& panel, MIExportRAWAudioController& accessory) {
      // Counts the panels shown, so that a test can tell a cancelled panel from one that never
      // opened.
      ++fPanels;
      // Read before the answer types anything, so it is the controller's own proposal; with
      // nothing selected it becomes an empty string.
      fProposed = panel.selectedFiles().value(0).toStdString();
      const std::optional<std::string> file = answer(accessory);
      if (!file) return false;
      // Typed into the name field, as a person does: a path there may lead to another folder
      // than the one the panel shows.
      auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // Qt's own file dialog gives its line edit this object name. Without that widget the test
      // fails here and the run counts as cancelled, instead of using a null pointer.
      EXPECT_NE(name, nullptr);
      if (name == nullptr) return false;
      name->setText(QString::fromStdString(*file));
      return true;
    };
    context.exporter = [&](ZzArchPtrArray* objects, const ExportArguments& arguments, MIProgressBarDlgManager* p) {
      Call call;
      for (long i = 0; i < objects->CountItems(); ++i)
        call.objects.push_back(dynamic_cast<TVostWSObj*>((*objects)[i]));
      call.arguments = arguments;
      call.title = p->GetTitle();
      fCalls.push_back(call);
    };
    return MIExportRAWAudioController::exportRawAudio(context);
  }

  // Must stay above fDoc: members are built in the order they are declared, and fDoc's constructor
  // takes this folder's path.
  TestFolder fFolder{"raw-audio-export"};
  TVostDoc fDoc;
  mi_test::FakeDocument fPort;
  VostObjCPtr<MIObject> fRoot;
  MemoryDefaults fDefaults;
  mi_test::ScriptedAlerts fAlerts;
  std::vector<Call> fCalls;
  int fPanels = 0;
  std::string fProposed;
};

// The answer would accept the panel with a file name, so a false result and a panel count of 0
// show that the export stopped before any panel.
TEST_F(MIExportRAWAudioTest, ADocumentWithoutAudioNeverShowsThePanel) {
  Add<vost_test::VideoLeaf>("pictures", 0, 1000);
  EXPECT_FALSE(Run(nullptr, [](MIExportRAWAudioController&) { return std::string("x"); }));
  EXPECT_EQ(fPanels, 0);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].message, "Sorry, this document does not contain audio.");
}

TEST_F(MIExportRAWAudioTest, EachChoiceReachesTheEngineAsItsArgument) {
  MIObject* a = Add<vost_test::AudioLeaf>("a.aif", 1000, 2000);
  MIObject* b = Add<vost_test::AudioLeaf>("b", 5000, 1000);
  auto both = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  both->addObject(a, 1);
  both->addObject(b, 1);
  auto slice = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  // The slice from 1500 to 2500 lies inside a, which runs from 1000 to 3000, and ends before b
  // starts at 5000.
  slice->setTimeSliceType();
  slice->addObject(a, 1);
  slice->setStartTime(1500);
  slice->setEndxTime(2500);
  const std::string out = fFolder.File("out");
  // Whole-document exports carry no real span: start is the largest VostTime and end lies near the
  // smallest, so start is after end.
  constexpr VostTime kMax = std::numeric_limits<VostTime>::max();
  constexpr VostTime kMin = std::numeric_limits<VostTime>::min() + 2;

  // The three numbers are popup positions, not values: channel item 0 gives 2 channels, item 1
  // gives 1 and item 2 gives 0, while rate item 3 gives 48000. The expected arguments beside them
  // spell out that mapping.
  struct Case {
    const char* name;
    const MIWSSelection* selection;
    int format, channels, rate;
    bool wholeDocument, multiple, names;
    ExportArguments expected;
    const char* extension;
  };
  // For two objects the range runs from the first start to the last end: a starts at 1000 and b
  // ends at 5000 + 1000 = 6000. The last row has a slice selected but exports the whole document,
  // so the slice's times must not appear.
  const Case cases[] = {
      {"whole document, WAV 24 bit mono 44.1", nullptr, 6, 1, 2, true, false, false,
       {out, false, kMax, kMin, false, true, false, 1, 44100, kFileTypeWAVE, kSample24}, "wav"},
      {"two objects, one file each, own names, AIFF float, default channels, 96", both.get(), 3, 2, 6, false, true,
       true, {out, false, 1000, 6000, true, false, true, 0, 96000, kFileTypeAIFF, kSampleFloat}, "aifc"},
      {"a slice, AIFF 16 stereo 48", slice.get(), 1, 0, 3, false, false, false,
       {out, true, 1500, 2500, false, false, false, 2, 48000, kFileTypeAIFF, kSample16}, "aiff"},
      {"a slice exported whole, WAV 8", slice.get(), 4, 0, 0, true, false, false,
       {out, false, kMax, kMin, false, false, false, 2, 22050, kFileTypeWAVE, kSample8}, "wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls add up over the rows, and the size check below expects one.
    fCalls.clear();
    // Every control is set in every row, because the choices stored by the row before come back in
    // the new panel.
    ASSERT_TRUE(Run(c.selection, [&](MIExportRAWAudioController& accessory) {
      accessory.fileFormatPopup()->setCurrentIndex(c.format);
      accessory.nbChannelsPopup()->setCurrentIndex(c.channels);
      accessory.sampleRatePopup()->setCurrentIndex(c.rate);
      (c.wholeDocument ? accessory.exportWholeDocRadioButton() : accessory.exportSelectionRadioButton())->setChecked(true);
      (c.multiple ? accessory.multipleFilesRadioButton() : accessory.singleFileRadioButton())->setChecked(true);
      accessory.useOriginalNamesCheckBox()->setChecked(c.names);
      return out;
    }));
    ASSERT_EQ(fCalls.size(), 1u);
    EXPECT_EQ(fCalls[0].arguments, c.expected);
    EXPECT_EQ(fCalls[0].title, "Exporting Audio");
    // The extension depends on the sample type as well as the file type: AIFF gives aiff at 16 bit
    // but aifc for float.
    EXPECT_STREQ(MIExportToExternalFile_GetExtensionForTypeAndFormat(fCalls[0].arguments.sampleType,
                                                                     fCalls[0].arguments.fileType),
                 c.extension);
    // Exporting the whole document yields both sounds even when a slice of a is selected; the
    // slice on its own yields a.
    const std::vector<TVostWSObj*> expected =
        c.selection == both.get() ? std::vector<TVostWSObj*>{a->WSObject(), b->WSObject()}
        : c.wholeDocument        ? std::vector<TVostWSObj*>{a->WSObject(), b->WSObject()}
                                 : std::vector<TVostWSObj*>{a->WSObject()};
    EXPECT_EQ(fCalls[0].objects, expected);
    // The choices are remembered.
    EXPECT_EQ(RetrieveStoredFormat(fDefaults),
              (StoredFormat{c.expected.channels, c.expected.sampleType, c.expected.fileType}));
  }
  // The fallback passed here differs from the folder, so a match proves that the directory was
  // stored.
  EXPECT_EQ(RetrieveDirectory(fDefaults, "/"), fFolder.Path());
}

TEST_F(MIExportRAWAudioTest, StoredChoicesComeBackUnknownOnesFallBackAndCancelExportsNothing) {
  MIObject* a = Add<vost_test::AudioLeaf>("Voice.wav", 0, 2000);
  // None of the three stored values is one the panel offers, so each has to fall back.
  fDefaults.fStored = {{kChannelsKey, 5LL}, {kSampleTypeKey, std::string("12 bits")},
                       {kFileTypeKey, std::string("MP3")}};
  auto one = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  one->addObject(a, 1);
  // These begin at values the checks below reject, so an answer that never ran can't pass.
  int format = -1;
  bool multipleEnabled = true;
  std::string channels;
  EXPECT_FALSE(Run(one.get(), [&](MIExportRAWAudioController& accessory) -> std::optional<std::string> {
    format = accessory.fileFormatPopup()->currentIndex();
    channels = accessory.nbChannelsPopup()->currentText().toStdString();
    multipleEnabled = accessory.multipleFilesRadioButton()->isEnabled();
    return std::nullopt;
  }));
  EXPECT_EQ(fPanels, 1);
  EXPECT_EQ(format, 1);  // "AIFF 16 bit"
  EXPECT_EQ(channels, "Stereo");  // one object: its routing
  // A single object leaves nothing to spread over several files.
  EXPECT_FALSE(multipleEnabled);
  EXPECT_EQ(fProposed.substr(fProposed.rfind('/') + 1), "Voice");
  EXPECT_TRUE(fCalls.empty());
  // Cancel writes nothing.
  EXPECT_EQ(fDefaults.fStored.size(), 3u);
  EXPECT_EQ(std::get<long long>(fDefaults.fStored[kChannelsKey]), 5);

  // A stored WAVE size comes back as its WAV item.
  StoreFormat(fDefaults, {1, kSample24, kFileTypeWAVE});
  Run(nullptr, [&](MIExportRAWAudioController& accessory) -> std::optional<std::string> {
    format = accessory.fileFormatPopup()->currentIndex();
    channels = accessory.nbChannelsPopup()->currentText().toStdString();
    return std::nullopt;
  });
  EXPECT_EQ(format, 6);
  // A channel count of 1 was stored, yet without a selection the popup stands at Default.
  EXPECT_EQ(channels, "Default");
}

// A clip inside a group is a selection like any other: the range radio offers it, the
// proposed name is the clip's whole name (only an extension is cut), and the clip alone is
// exported over its own span. The panel opens next where the chosen file went, not where it
// stood when the name was typed.
TEST_F(MIExportRAWAudioTest, AClipInsideAGroupIsExportedUnderItsWholeNameAndThePanelComesBackToItsFolder) {
  MIObject* group = Add<TVostContainer>("group 1", 500, 10000);
  MIObject* clip = Add<vost_test::AudioLeaf>("Zeptor 1.6 1", 1000, 2000, group);
  // Shares the group with the clip, so an export that took the whole group would show up as a
  // second object.
  Add<vost_test::AudioLeaf>("beside", 0, 1000, group);
  auto one = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  one->addObject(clip, 1);
  const std::string elsewhere = fFolder.File("elsewhere");
  std::filesystem::create_directory(elsewhere);
  // The panel opens in this folder while the typed path leads to another, which keeps the two
  // apart in the last check.
  StoreDirectory(fDefaults, fFolder.Path());

  bool offered = false, chosen = false;
  std::string shown;
  ASSERT_TRUE(Run(one.get(), [&](MIExportRAWAudioController& accessory) -> std::optional<std::string> {
    offered = accessory.exportSelectionRadioButton()->isEnabled();
    chosen = accessory.exportSelectionRadioButton()->isChecked();
    return elsewhere + "/Zeptor 1.6 1";
  }));
  EXPECT_TRUE(offered);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(fProposed.substr(fProposed.rfind('/') + 1), "Zeptor 1.6 1");
  ASSERT_EQ(fCalls.size(), 1u);
  EXPECT_EQ(fCalls[0].objects, std::vector<TVostWSObj*>{clip->WSObject()});
  EXPECT_EQ(fCalls[0].arguments.path, elsewhere + "/Zeptor 1.6 1");
  // The clip's times are turned into document times: 500 + 1000 = 1500, and with its length of
  // 2000 the end is 3500.
  EXPECT_EQ(fCalls[0].arguments.start, 1500);
  EXPECT_EQ(fCalls[0].arguments.end, 3500);
  EXPECT_EQ(RetrieveDirectory(fDefaults, "/"), elsewhere);

  // The group itself is offered as well, with its name.
  auto whole = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  whole->addObject(group, 1);
  ASSERT_FALSE(Run(whole.get(), [&](MIExportRAWAudioController& accessory) -> std::optional<std::string> {
    offered = accessory.exportSelectionRadioButton()->isEnabled();
    return std::nullopt;
  }));
  EXPECT_TRUE(offered);
  // The full path checks two things at once: the folder remembered from the export before, and the
  // group's name.
  EXPECT_EQ(fProposed, elsewhere + "/group 1");
}

// One selected object proposes its name without its extension. The two parts of a split
// (named by the split's own rule) carry their marks after the extension: both propose the
// name of the sound they came from, never a name ending in a folder's slash.
TEST_F(MIExportRAWAudioTest, OneObjectProposesItsNameWithoutItsExtensionAndASplitsMarks) {
  // The names come from the split command itself, so the test follows its marking rule instead of
  // repeating it.
  const std::string first = MIPasteLowLevelCommand::computeNewNameFromOldName("drums.wav", 0);
  const std::string second = MIPasteLowLevelCommand::computeNewNameFromOldName("drums.wav", 1);
  // Beyond plain extensions, the rows cover a part that was split again, a split name that never
  // had an extension, a dot inside a name that must not be taken for one, and a slash, which would
  // act as a folder separator and becomes a dash.
  const struct {
    std::string name;
    std::string proposed;
  } rows[] = {
      {"drums.wav", "drums"},
      {first, "drums"},
      {second, "drums"},
      {MIPasteLowLevelCommand::computeNewNameFromOldName(second, 0), "drums"},
      {MIPasteLowLevelCommand::computeNewNameFromOldName("Mix", 1), "Mix"},
      {"Zeptor 1.6 1", "Zeptor 1.6 1"},
      {"Drums/Bass.aif", "Drums-Bass"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The clips of earlier rows stay in the document, so the proposal has to come from the
    // selected one.
    MIObject* clip = Add<vost_test::AudioLeaf>(row.name.c_str(), 0, 1000);
    auto one = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    one->addObject(clip, 1);
    // Without this, a row whose panel never opened could pass on the previous row's proposal.
    fProposed.clear();
    ASSERT_FALSE(Run(one.get(), [](MIExportRAWAudioController&) -> std::optional<std::string> { return std::nullopt; }));
    // No directory is stored in this test, so the panel starts in the context's home directory,
    // which is the test folder.
    EXPECT_EQ(fProposed, fFolder.Path() + "/" + row.proposed);
  }
}

}  // namespace
