// The export panel's radio cells for every content, the list and span an export renders,
// and the audio export's popups, stored choices and control states.

#include "Source/MI/Model/MIExportRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIPreferences.h"

using namespace mi_test;

namespace {

// The six cells as "on/enabled" pairs: 'O' on and enabled, 'o' on and disabled, '-' off
// and enabled, 'x' off and disabled. Order: whole, selection, working, choose, camera, file.
std::string Cells(const MIExportPanelRules& p) {
  std::string out;
  // The pointers are taken in the order of the expected strings, so moving one here shifts the
  // letters of each expectation. A cell that is on but locked gives 'o', as the working codec does
  // on a panel that has not been set up.
  for (const MIExportCell* c : {&p.wholeDocument(), &p.selection(), &p.workingCodec(), &p.chooseCodec(), &p.camera(),
                                &p.file()})
    out += c->on ? (c->enabled ? 'O' : 'o') : (c->enabled ? '-' : 'x');
  return out;
}

// Each row builds a panel from the selection's and the document's content, then passes the wanted
// setting, codec and destination to setUp. What comes back is what the content permits, not what
// was asked. In the first row the selection is asked for but there is none, so "OxO--O" has the
// whole document on and the selection off and disabled.
TEST(MIExportPanelRulesTest, TheCellsFollowTheContentSettingDestinationAndCodec) {
  struct Case {
    const char* name;
    // The content of the selection comes first and that of the document second, the same order as
    // the constructor's arguments. Swapping them still compiles, because both have one type.
    MIExportContent selection, document;
    MIExportSetting setting;
    MIExportCodec codec;
    // The destination asked for, not the one expected. The row "audio selection asked for the
    // camera" sets it and still expects the file cell on, with the camera off and disabled.
    bool camera;
    const char* cells;
  };
  // Rows that export audio alone end in "xOxO": the working codec and the camera are barred, and
  // the chosen codec and the file are on, whatever was requested. With video going to the camera
  // the last four are "OxO-", since the camera takes the working codec and bars the other.
  const Case cases[] = {
      {"no selection, video document", kMIExportNothing, kMIExportContainsVideo, kMIExportSelection,
       kMIExportWorkingCodec, false, "OxO--O"},
      {"no selection, audio document", kMIExportNothing, kMIExportDocumentAudioOnly, kMIExportWholeDocument,
       kMIExportWorkingCodec, false, "OxxOxO"},
      {"audio selection", kMIExportSelectionAudioOnly, kMIExportContainsVideo, kMIExportSelection,
       kMIExportWorkingCodec, false, "-OxOxO"},
      {"audio selection asked for the camera", kMIExportSelectionAudioOnly, kMIExportContainsVideo,
       kMIExportSelection, kMIExportWorkingCodec, true, "-OxOxO"},
      {"video selection to the camera", kMIExportContainsVideo, kMIExportContainsVideo, kMIExportSelection,
       kMIExportWorkingCodec, true, "-OOxO-"},
      {"video selection to a file, chosen codec", kMIExportContainsVideo, kMIExportContainsVideo,
       kMIExportSelection, kMIExportChosenCodec, false, "-O-O-O"},
      {"whole video document, selection audio", kMIExportSelectionAudioOnly, kMIExportContainsVideo,
       kMIExportWholeDocument, kMIExportWorkingCodec, false, "O--O-O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MIExportPanelRules panel(c.selection, c.document);
    panel.setUp(c.setting, c.codec, c.camera);
    EXPECT_EQ(Cells(panel), c.cells);
  }
}

// The constructor alone leaves both codec cells disabled even though selection and document hold
// video; setUp is what opens them. In the braces the first value is on and the second is enabled.
TEST(MIExportPanelRulesTest, ANewPanelHasTheWorkingCodecChosenAndBothCodecCellsDisabled) {
  const MIExportPanelRules panel(kMIExportContainsVideo, kMIExportContainsVideo);
  EXPECT_EQ(panel.workingCodec(), (MIExportCell{true, false}));
  EXPECT_EQ(panel.chooseCodec(), (MIExportCell{false, false}));
  EXPECT_EQ(panel.exportCodec(), kMIExportWorkingCodec);
}

// The flags name one side of each pair: true means whole document, camera and chosen codec, false
// means selection, file and working codec. The steps depend on each other, because each click
// starts from the cells the last one left.
TEST(MIExportPanelRulesTest, ClicksMoveBetweenCameraFileAndTheTwoContents) {
  MIExportPanelRules panel(kMIExportSelectionAudioOnly, kMIExportContainsVideo);
  panel.setUp(kMIExportSelection, kMIExportWorkingCodec, false);
  // The working codec was asked for in setUp, but the selection holds audio alone, so the panel
  // answers with the chosen codec.
  EXPECT_EQ(panel.exportCodec(), kMIExportChosenCodec);
  // The whole document has video: the camera and the working codec come back, the chosen
  // codec stays chosen.
  panel.selectionChanged(true);
  EXPECT_EQ(Cells(panel), "O--O-O");
  EXPECT_EQ(panel.exportSetting(), kMIExportWholeDocument);
  // The camera forces the working codec and disables the other.
  panel.destinationChanged(true);
  EXPECT_EQ(Cells(panel), "O-OxO-");
  EXPECT_TRUE(panel.destinationIsCamera());
  EXPECT_EQ(panel.exportCodec(), kMIExportWorkingCodec);
  // Back to the file: the choice is open again.
  panel.destinationChanged(false);
  // Going to the camera replaced the codec choice for good: back at the file the working codec is
  // still on, although the chosen codec was on before the camera was picked. The user has to click
  // again to get it back, which the next step does.
  EXPECT_EQ(Cells(panel), "O-O--O");
  panel.codecChanged(true);
  EXPECT_EQ(panel.exportCodec(), kMIExportChosenCodec);
  // Back to the audio selection: no camera, no working codec.
  panel.selectionChanged(false);
  // The selection's audio content again locks the codec and destination, giving the same string as
  // an audio selection straight after setUp.
  EXPECT_EQ(Cells(panel), "-OxOxO");
}

TEST(MIExportPanelRulesTest, ContentCodesAndTheLogLine) {
  // A count of zero decides alone: the second argument is true here and the answer is still
  // nothing. With at least one object that flag separates audio only from video.
  EXPECT_EQ(MISelectionExportContent(0, true), kMIExportNothing);
  EXPECT_EQ(MISelectionExportContent(2, true), kMIExportSelectionAudioOnly);
  EXPECT_EQ(MISelectionExportContent(1, false), kMIExportContainsVideo);
  // The three flags are printed as 1 or 0 in the order of the arguments. The two lines use
  // opposite values for each flag, so a swap of the middle one with a neighbour would show.
  EXPECT_EQ(MIExportLogLine(true, false, true), "Export (selection = 1), (toCamera = 0), (project codec = 1)");
  EXPECT_EQ(MIExportLogLine(false, true, false), "Export (selection = 0), (toCamera = 1), (project codec = 0)");
}

class MIExportListTest : public ModelTree {};

// The excluded objects are placed so that letting either in would show in the span. Clip a covers
// 1000 to 3000 and b covers 2500 to 4000, while the muted clip covers 0 to 9000 and the fade 500
// to 8500.
TEST_F(MIExportListTest, TransitionsAndMutedObjectsNeitherListNorWidenTheSpan) {
  MIObject* a = AddClip("a", fRoot.get(), 1000, 0, 2000);
  MIObject* muted = AddClip("muted", fRoot.get(), 0, 1, 9000);
  MIObject* fade = Add<TransitionLeaf>("fade", fRoot.get(), 500, 2, 8000);
  MIObject* b = AddClip("b", fRoot.get(), 2500, 3, 1500);
  muted->WSObject()->SetMuted(true);
  const std::vector<TVostWSObj*> all = {a->WSObject(), muted->WSObject(), fade->WSObject(), b->WSObject()};

  // With the slice flag off the two times passed are ignored, and the span runs from the earliest
  // start to the latest end of the listed objects: 1000 from a and 4000 from b.
  const MIExportList selection = MIMakeExportList(all, true, true, false, 0, 0);
  EXPECT_EQ(selection.objects, (std::vector<TVostWSObj*>{a->WSObject(), b->WSObject()}));
  EXPECT_EQ(selection.start, 1000);
  EXPECT_EQ(selection.end, 4000);
  EXPECT_TRUE(selection.IsExportable());

  // A time slice exports exactly the slice.
  const MIExportList slice = MIMakeExportList(all, true, true, true, 1200, 1700);
  // Both clips stay listed although b starts at 2500, after the slice has ended at 1700. The slice
  // sets the span and does not filter objects by overlap.
  EXPECT_EQ(slice.objects.size(), 2u);
  EXPECT_EQ(slice.start, 1200);
  EXPECT_EQ(slice.end, 1700);
  EXPECT_TRUE(slice.timeSlice);

  // The whole document lists every child.
  const MIExportList whole = MIMakeExportList(all, false, false, false, 0, 0);
  // The muted clip and the fade are listed here too, so the span becomes 0 to 9000, both ends
  // coming from the muted clip.
  EXPECT_EQ(whole.objects, all);
  EXPECT_EQ(whole.start, 0);
  EXPECT_EQ(whole.end, 9000);

  // Only a transition and a muted object: nothing to export, never a negative span.
  const MIExportList empty = MIMakeExportList({muted->WSObject(), fade->WSObject()}, true, true, false, 0, 0);
  EXPECT_TRUE(empty.objects.empty());
  EXPECT_FALSE(empty.IsExportable());
  // With nothing listed the start is the largest time value, not zero. A caller has to ask
  // IsExportable before it uses the span.
  EXPECT_EQ(empty.start, std::numeric_limits<VostTime>::max());
  // The slice lies inside clip a but starts and ends at 1500. A listed object is not enough; the
  // span must also have length.
  EXPECT_FALSE(MIMakeExportList({a->WSObject()}, true, true, true, 1500, 1500).IsExportable());
}

// User defaults in memory.
class MemoryDefaults : public MIUserDefaultsPort {
public:
  // The registered table is dropped, so a key that was not written reads as missing. The fallbacks
  // the tests see therefore come from the rules and not from this store.
  void registerDefaults(const MIDefaultsTable&) override {}
  // A missing key gives no value. A stored one is converted to the kind asked for, so tests can
  // plant a number where text is expected and watch how the reader copes.
  std::optional<MIDefaultValue> read(const std::string& key, MIDefaultKind kind) override {
    const auto it = fStored.find(key);
    return it == fStored.end() ? std::nullopt : MIConvertDefaultValue(it->second, kind);
  }
  void write(const std::string& key, const MIDefaultValue& value) override { fStored[key] = value; }
  void remove(const std::string& key) override { fStored.erase(key); }
  bool synchronize() override { return true; }
  std::map<std::string, MIDefaultValue> fStored;
};

// The position in the expected array is the popup index, and the lookup is checked in both
// directions. For example, index 3 is AIFF with float samples and index 4 is WAVE with 8 bits, so
// a new format put in the middle would renumber the ones after it.
TEST(MIRawAudioExportRulesTest, EveryFormatItemMapsToItsFileAndSampleTypeAndBack) {
  using namespace mi_raw_audio;
  const Format expected[] = {{kFileTypeAIFF, kSample8},  {kFileTypeAIFF, kSample16}, {kFileTypeAIFF, kSample24},
                             {kFileTypeAIFF, kSampleFloat}, {kFileTypeWAVE, kSample8}, {kFileTypeWAVE, kSample16},
                             {kFileTypeWAVE, kSample24}};
  for (int i = 0; i < 7; ++i) {
    // This must stop the test when it fails, because the next line dereferences the result.
    ASSERT_TRUE(FormatAt(i));
    EXPECT_EQ(*FormatAt(i), expected[i]) << kFormatTitles[i];
    EXPECT_EQ(FormatIndexOf(expected[i].fileType, expected[i].sampleType), i);
  }
  EXPECT_FALSE(FormatAt(7));
  EXPECT_FALSE(FormatAt(-1));
  // WAVE float has no item: the float AIFF item keeps the samples.
  EXPECT_EQ(FormatIndexOf(kFileTypeWAVE, kSampleFloat), 3);
  // An unknown file type or sample type gives -1 rather than a near match; WAVE float above is the
  // one pair here that is sent to another item.
  EXPECT_EQ(FormatIndexOf(7, kSample16), -1);
  EXPECT_EQ(FormatIndexOf(kFileTypeAIFF, 1793), -1);
  EXPECT_EQ(ChannelsAt(0), 2u);
  // Zero is a real answer for item 2, while item 3, past the end, gives no value at all. Code that
  // tests the number itself would confuse the two.
  EXPECT_EQ(ChannelsAt(2), 0u);
  EXPECT_FALSE(ChannelsAt(3));
  EXPECT_EQ(RateAt(2), 44100u);
  EXPECT_EQ(RateIndexOf(192000), 7);
  EXPECT_EQ(RateIndexOf(11025), -1);
}

// The fields of a stored format are channels, sample type and file type, in that order. Reading
// falls back field by field, so one bad entry does not discard the good ones beside it.
TEST(MIRawAudioExportRulesTest, StoredChoicesRoundTripAndUnknownOnesFallBack) {
  using namespace mi_raw_audio;
  MemoryDefaults defaults;
  EXPECT_EQ(RetrieveStoredFormat(defaults), (StoredFormat{2, kSample16, kFileTypeAIFF}));
  for (const StoredFormat& format : {StoredFormat{1, kSample24, kFileTypeWAVE}, StoredFormat{0, kSampleFloat, 0},
                                     StoredFormat{2, kSample8, kFileTypeWAVE}}) {
    StoreFormat(defaults, format);
    EXPECT_EQ(RetrieveStoredFormat(defaults), format);
  }
  // The store still holds the last format of the loop, and it holds words rather than codes.
  // Changing these words would make choices already saved unreadable.
  EXPECT_EQ(std::get<std::string>(defaults.fStored[kSampleTypeKey]), "8 bits");
  EXPECT_EQ(std::get<std::string>(defaults.fStored[kFileTypeKey]), "WAVE");

  struct Case {
    MIDefaultValue channels, sample, file;
    StoredFormat expected;
  };
  // The first row is unknown in all three fields and gives the defaults. In the second, -1
  // channels becomes 2 while the float sample type is kept. The last has a number and a flag where
  // text belongs: both fall back, but its single channel stays.
  const Case cases[] = {
      {5LL, std::string("12 bits"), std::string("MP3"), {2, kSample16, kFileTypeAIFF}},
      {-1LL, std::string("32 bits float"), std::string("aiff"), {2, kSampleFloat, kFileTypeAIFF}},
      {std::string("many"), std::string(""), std::string("WAVE"), {2, kSample16, kFileTypeWAVE}},
      {1LL, 3LL, true, {1, kSample16, kFileTypeAIFF}},
  };
  for (const Case& c : cases) {
    // Assigning the whole map clears the previous row, so no key is carried over from it.
    defaults.fStored = {{kChannelsKey, c.channels}, {kSampleTypeKey, c.sample}, {kFileTypeKey, c.file}};
    EXPECT_EQ(RetrieveStoredFormat(defaults), c.expected);
  }
  // Unknown codes are written as the defaults.
  StoreFormat(defaults, {2, 42, 9});
  EXPECT_EQ(std::get<std::string>(defaults.fStored[kSampleTypeKey]), "16 bits");
  EXPECT_EQ(std::get<std::string>(defaults.fStored[kFileTypeKey]), "AIFF");

  // The path passed in is returned only while no directory is stored; after the store below, the
  // same call gives the stored one.
  EXPECT_EQ(RetrieveDirectory(defaults, "/home/u"), "/home/u");
  StoreDirectory(defaults, "/tmp/out");
  EXPECT_EQ(RetrieveDirectory(defaults, "/home/u"), "/tmp/out");
}

// The number of selected audio objects picks the initial state of each control. Zero turns to the
// whole document, one allows a single file, and several start with multiple files on.
TEST(MIRawAudioExportRulesTest, ControlsForNoneOneAndSeveralAudioObjects) {
  using namespace mi_raw_audio;
  const ControlStates none = ControlStatesFor(0);
  EXPECT_EQ(none.wholeDocument, (MIExportCell{true, true}));
  EXPECT_EQ(none.selection, (MIExportCell{false, false}));
  // This cell is on but locked when nothing is selected.
  EXPECT_EQ(none.includeAllFX, (MIExportCell{true, false}));
  EXPECT_EQ(none.singleFile, (MIExportCell{true, true}));
  EXPECT_EQ(none.multipleFiles, (MIExportCell{false, true}));
  EXPECT_EQ(none.originalNames, (MIExportCell{false, true}));
  const ControlStates one = ControlStatesFor(1);
  EXPECT_EQ(one.selection, (MIExportCell{true, true}));
  // For one object there is no cell at all here, which differs from a cell that is off. Whoever
  // applies the states has to check for a value first.
  EXPECT_FALSE(one.includeAllFX);
  // One object leaves nothing to split, so multiple files and original names are both off and
  // disabled. With three objects multiple files is on and the names can be chosen.
  EXPECT_EQ(one.multipleFiles, (MIExportCell{false, false}));
  EXPECT_EQ(one.originalNames, (MIExportCell{false, false}));
  const ControlStates several = ControlStatesFor(3);
  EXPECT_EQ(several.singleFile, (MIExportCell{false, true}));
  EXPECT_EQ(several.multipleFiles, (MIExportCell{true, true}));
  EXPECT_EQ(several.originalNames, (MIExportCell{false, true}));

  // Enclosing effects: (siblings, first in the top level, parent is the top level).
  EXPECT_EQ(EnclosingEffectsRule(false, false, false).showInfo, true);
  EXPECT_EQ(EnclosingEffectsRule(false, false, false).allow, false);
  EXPECT_EQ(EnclosingEffectsRule(false, true, true).showInfo, false);
  EXPECT_EQ(EnclosingEffectsRule(false, true, true).allow, false);
  // Of the four combinations tried, this is the one that allows the effects: there are siblings
  // and the parent is not the top level. With siblings in the top level the answer is no again.
  EXPECT_EQ(EnclosingEffectsRule(true, false, false).allow, true);
  EXPECT_EQ(EnclosingEffectsRule(true, true, true).allow, false);
}

// The results are cut down to whole pixels, not rounded. A height for 321 is 240.75 and gives 240,
// and a width for 100 is 133.33 and gives 133.
TEST(MIExportSettingsRulesTest, TheFourByThreeLock) {
  EXPECT_EQ(MIHeightFor43(640), 480);
  EXPECT_EQ(MIWidthFor43(100), 133);
  EXPECT_EQ(MIHeightFor43(0), 0);
  EXPECT_EQ(MIHeightFor43(321), 240);
}

}  // namespace
