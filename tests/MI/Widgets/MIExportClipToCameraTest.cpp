// "Export Clip..." to a camera, from the menu action on a real document: the export panel
// (answered as a person would), the fake deck on the bus standing for the camera and the
// "DV File" output for what it receives.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <vector>

#include "MIDocumentTestSupport.h"
#include "Platform/Capture/FakeDeck.h"
#include "Platform/Capture/QTVideoOutput.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/MI/Dialogs/MIExportActions.h"
#include "Source/MI/Dialogs/MIExportPanels.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "support/TestDocumentArchive.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

class MIExportClipToCameraTest : public DocumentTest {
protected:
  // A new PAL document holding one clip of 20 pictures.
  MIDivirizDocument* OneClipDocument() {
    const std::string source = fFolder.File("colours.mov");
    EXPECT_TRUE(WriteColourMovie(source, 20, 64, 48, 25, 1));
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    if (doc == nullptr) return nullptr;
    TVostDoc* vost = doc->vostDocument();
    VostErr err;
    TVostWSObjPos pos{vost->GetTLC(), 0, 0, 1};
    new TVideoClip("a", source, vost->GetVideoDocument(), nullptr, &err, pos);
    EXPECT_TRUE(vost->GetMasterMovie()->UpdateFile());
    return doc;
  }

  // Answers the export panel: notes whether it starts on the camera, picks the camera and
  // presses OK.
  void AnswerThePanel(bool* startedOnCamera) {
    WhenModalShows<QDialog>([startedOnCamera](QDialog& dialog) {
      auto* panel = dynamic_cast<MIExportPanel*>(&dialog);
      ASSERT_NE(panel, nullptr);
      *startedOnCamera = panel->cameraCell()->isChecked();
      EXPECT_TRUE(panel->cameraCell()->isEnabled());
      panel->cameraCell()->click();
      panel->okButton()->click();
    });
  }
};

TEST_F(MIExportClipToCameraTest, TheMenuActionStartsOnTheCameraThereAndPlaysTheDocumentOutToIt) {
  MIDivirizDocument* doc = OneClipDocument();
  ASSERT_NE(doc, nullptr);
  const std::vector<uint8_t> before = SaveDocumentToBytes(*doc->vostDocument());
  TestFolder outside{"camera-action"};
  const std::string out = outside.File("out.dv");
  const QTComponent output = QTVideoOutputRegisterFile("DV File", out);
  FakeDeck deck;
  bool startedOnCamera = false;
  AnswerThePanel(&startedOnCamera);
  MIExportClip(doc, &deck);
  QTVideoOutputUnregister(output);

  EXPECT_TRUE(startedOnCamera);
  EXPECT_EQ(deck.AcceptedCommands(), (std::vector<uint32_t>{kAvcRecord, kAvcStop}));
  ASSERT_TRUE(fs::exists(out));
  // The camera records in real time from Record to Stop: the document's 20 frames, plus what
  // it was shown while the export got ready and after the end, which a starved machine makes
  // longer (a few seconds at most). A DV PAL frame is 144,000 bytes.
  const double frames = double(fs::file_size(out)) / 144000;
  EXPECT_GE(frames, 19);
  EXPECT_LE(frames, 20 + 10 * 25);
  EXPECT_FALSE(Has("dvStream.dv"));
  EXPECT_FALSE(Has("Temp.Mov"));
  EXPECT_EQ(SaveDocumentToBytes(*doc->vostDocument()), before);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
}

TEST_F(MIExportClipToCameraTest, WithoutACameraThePanelStartsOnTheFileAndTheCameraIsAskedForUntilCancel) {
  MIDivirizDocument* doc = OneClipDocument();
  ASSERT_NE(doc, nullptr);
  const std::vector<uint8_t> before = SaveDocumentToBytes(*doc->vostDocument());
  FakeDeck deck;
  deck.SetNodes({});
  fAlerts.fAnswers = {ZzAlertAnswer::kDefault, ZzAlertAnswer::kAlternate};  // Retry, then Cancel
  bool startedOnCamera = true;
  AnswerThePanel(&startedOnCamera);
  MIExportClip(doc, &deck);

  EXPECT_FALSE(startedOnCamera);
  // Asked twice, and the cancel says nothing more.
  ASSERT_EQ(fAlerts.fAlerts.size(), 2u);
  EXPECT_EQ(fAlerts.fAlerts[0].message, "No Camera Detected");
  EXPECT_EQ(fAlerts.fAlerts[1].message, "No Camera Detected");
  EXPECT_TRUE(deck.History().empty());
  EXPECT_FALSE(Has("dvStream.dv"));
  EXPECT_EQ(SaveDocumentToBytes(*doc->vostDocument()), before);
}

}  // namespace
