// The starting point: the new-document road with its questions answered by the test, the
// properties dialog itself, the recent pop-up and the panel's coming and going.

#include "Source/MI/Shell/MIStartingPoint.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "App/QtWidgetTestSupport.h"
#include "MIWindowTestSupport.h"
#include "support/TestFolder.h"

using namespace mi_test;
namespace fs = std::filesystem;

namespace {

class StartingPreferences : public MINewDocumentPreferences {
public:
  bool askNewDocProperties() const override { return fAsk; }
  void setAskNewDocProperties(bool ask) override { fAsk = ask; }
  int defaultRenderFormat() const override { return fFormat; }
  void setDefaultRenderFormat(int code) override { fFormat = code; }
  // The meter 6/8 and tempo 90 differ from the scripted sheet's 7/8 and 140, so the created
  // properties tell which source was used.
  int defaultSignatureNum() const override { return 6; }
  int defaultSignatureDen() const override { return 8; }
  int defaultTempo() const override { return 90; }
  bool fAsk = true;
  int fFormat = 1;
};

// Makes real documents in the test folder, or fails where told.
class Host : public MIStartingPointHost {
public:
  std::vector<std::string> recentDocumentPaths() override { return fRecent; }
  void updateRecentDocuments() override { ++fRecentUpdates; }
  bool openDocument(const std::string& path) override {
    fOpened.push_back(path);
    return fOpenSucceeds;
  }
  int documentCount() override { return fDocuments; }
  MINewDocumentSteps newDocumentSteps(const MINewDocumentProperties& properties) override {
    MINewDocumentSteps steps;
    // The step runs after this call has returned, so it holds its own copy of the properties; it
    // also holds the host's address, so the host must outlive it.
    steps.create = [this, properties](const std::string& base, std::string* reason) {
      // Failing comes before anything on disk is touched, which is why the package to be replaced
      // survives a failed creation.
      if (fFailCreate) {
        *reason = "The disk is full.";
        return false;
      }
      // The user agreed to replace what is there; the real road builds beside it and swaps.
      std::error_code ignored;
      // With an error code the removal does not throw, and a package that was never there is no
      // failure.
      fs::remove_all(base + ".ZOK", ignored);
      fModel = MIDocumentModel::initWithDocument(nullptr, base, properties.formatCode);
      return static_cast<bool>(fModel);
    };
    return steps;
  }
  void documentCreated(const MINewDocumentProperties& properties) override {
    fCreated.push_back(properties);
    // fModel is set by the create step, so this call relies on a creation that succeeded before
    // it.
    fModel->setTempo(properties.tempo);
    fModel->setSignatureNumerator(properties.signatureNum);
    fModel->setSignatureDenominator(properties.signatureDen);
    ++fDocuments;
  }
  void setPalettesShown(bool shown) override { fPalettesShown = shown; }

  std::vector<std::string> fRecent;
  int fRecentUpdates = 0;
  std::vector<std::string> fOpened;
  bool fOpenSucceeds = true;
  int fDocuments = 0;
  bool fFailCreate = false;
  VostObjCPtr<MIDocumentModel> fModel;
  std::vector<MINewDocumentProperties> fCreated;
  bool fPalettesShown = true;
};

// The road's questions answered by the test.
class ScriptedStartingPoint : public MIStartingPoint {
public:
  using MIStartingPoint::MIStartingPoint;
  // The answers are written even when the sheet counts as cancelled, so the caller has to go by
  // the returned value and not by the contents of the sheet.
  bool runPropertiesSheet(MINewDocumentSheet* sheet) override {
    ++fSheets;
    *sheet = fSheet;
    return fSheetAccepted;
  }
  // An empty fPath plays the user cancelling the file panel. The path is a base without its
  // extension: "Song" becomes the package "Song.ZOK".
  bool askPackageBase(std::string* path) override {
    *path = fPath;
    return !fPath.empty();
  }
  bool confirmReplace(const std::string&) override {
    ++fReplaceQuestions;
    return fReplace;
  }
  void showAlert(const std::string& title, const std::string& message) override { fAlerts.push_back(title + "|" + message); }

  // The first number is the item's position in the format pop-up, not a format code: item 2 comes
  // out as code 1 in the created properties.
  MINewDocumentSheet fSheet{2, 140, 7, 8, false};
  bool fSheetAccepted = true;
  int fSheets = 0;
  std::string fPath;
  bool fReplace = true;
  int fReplaceQuestions = 0;
  std::vector<std::string> fAlerts;
};

class MIStartingPointTest : public QtWidgetTest {
protected:
  DocumentEngine fEngine;
  TestFolder fFolder{"mi-start"};
  Host fHost;
  StartingPreferences fPreferences;
  // Declared last and so destroyed first, while the host and the preferences whose addresses it
  // was given are still alive.
  ScriptedStartingPoint fStart{&fHost, &fPreferences};
};

TEST_F(MIStartingPointTest, NewDocumentTakesItsPropertiesFromTheSheetOrThePreferences) {
  struct Case {
    bool ask, dontAskAgain;
    MINewDocumentProperties properties;
    int sheets;
    bool askAfter;
    int formatAfter;
  };
  // In the first row the sheet's answers serve this document alone and the stored format stays 5.
  // In the second, "don't ask again" turns the question off and stores the sheet's format, 1. In
  // the third no sheet runs and everything comes from the preferences.
  const Case cases[] = {
      {true, false, {1, 140, 7, 8}, 1, true, 5},
      {true, true, {1, 140, 7, 8}, 1, false, 1},
      {false, false, {3, 90, 6, 8}, 0, false, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    fPreferences.fAsk = c.ask;
    // The stored format differs from the sheet's code 1 in both branches, so a format taken from
    // the wrong source shows up.
    fPreferences.fFormat = c.ask ? 5 : 3;
    fStart.fSheet.dontAskAgain = c.dontAskAgain;
    fStart.fSheets = 0;
    // Each round gets a fresh name, Song0 to Song2, so no replace question comes up; n then equals
    // the number of documents made so far.
    fStart.fPath = fFolder.File("Song" + std::to_string(n++));
    fStart.newDocClicked();
    ASSERT_EQ(fHost.fCreated.size(), static_cast<size_t>(n));
    EXPECT_EQ(fHost.fCreated.back(), c.properties);
    EXPECT_EQ(fStart.fSheets, c.sheets);
    EXPECT_EQ(fPreferences.fAsk, c.askAfter);
    EXPECT_EQ(fPreferences.fFormat, c.formatAfter);
    EXPECT_TRUE(fs::is_directory(fStart.fPath + ".ZOK"));
    EXPECT_EQ(fHost.fModel->tempo(), c.properties.tempo);
    EXPECT_EQ(fHost.fModel->signatureNumerator(), c.properties.signatureNum);
    EXPECT_TRUE(fStart.pendingPackage().empty());
  }
  EXPECT_TRUE(fStart.fAlerts.empty());
}

TEST_F(MIStartingPointTest, CancellingTheSheetOrTheNameMakesNothing) {
  fStart.fSheetAccepted = false;
  fStart.fPath = fFolder.File("Song");
  fStart.newDocClicked();
  fStart.fSheetAccepted = true;
  // The sheet is accepted this time, so it is the missing name that ends the road.
  fStart.fPath.clear();
  fStart.newDocClicked();
  EXPECT_TRUE(fHost.fCreated.empty());
  EXPECT_FALSE(fs::exists(fFolder.File("Song.ZOK")));
}

TEST_F(MIStartingPointTest, AFailedCreationKeepsThePackageItWasToReplaceAndSaysWhy) {
  fs::create_directories(fFolder.File("Song.ZOK"));
  // The temporary stream closes at the end of the statement, so "old" is on disk before the click.
  std::ofstream(fFolder.File("Song.ZOK/Archive")) << "old";
  fStart.fPath = fFolder.File("Song");
  fStart.fReplace = false;
  fStart.newDocClicked();
  EXPECT_EQ(fStart.fReplaceQuestions, 1);
  EXPECT_TRUE(fHost.fCreated.empty());

  // Now the user agrees to replace, but creation fails: the alert must carry the host's reason,
  // and the old archive must still read "old".
  fStart.fReplace = true;
  fHost.fFailCreate = true;
  fStart.newDocClicked();
  EXPECT_TRUE(fHost.fCreated.empty());
  ASSERT_EQ(fStart.fAlerts.size(), 1u);
  EXPECT_NE(fStart.fAlerts[0].find("The disk is full."), std::string::npos);
  EXPECT_NE(fStart.fAlerts[0].find("The existing document was kept."), std::string::npos);
  std::ifstream in(fFolder.File("Song.ZOK/Archive"));
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "old");
  EXPECT_TRUE(fStart.pendingPackage().empty());

  fHost.fFailCreate = false;
  fStart.newDocClicked();
  ASSERT_EQ(fHost.fCreated.size(), 1u);
  // The old archive vanishes once creation succeeds, which shows that the package was replaced and
  // not written into.
  EXPECT_FALSE(fs::exists(fFolder.File("Song.ZOK/Archive")));
}

TEST_F(MIStartingPointTest, TheRecentPopupOpensTheRightPathsEvenWithEqualTitles) {
  fStart.updatePopupButton();
  EXPECT_FALSE(fStart.recentPopup()->isEnabled());
  // The one item left is the heading at index 0, so document n of the list sits at index n + 1,
  // counting from zero.
  EXPECT_EQ(fStart.recentPopup()->count(), 1);

  // Both packages share their name and their parent folder's name, so the titles need more of the
  // path to differ.
  fs::create_directories(fFolder.File("a/Projects/X.ZOK"));
  fs::create_directories(fFolder.File("b/Projects/X.ZOK"));
  fHost.fRecent = {fFolder.File("a/Projects/X.ZOK"), fFolder.File("b/Projects/X.ZOK"), fFolder.File("gone/Y.ZOK")};
  fStart.updatePopupButton();
  EXPECT_TRUE(fStart.recentPopup()->isEnabled());
  ASSERT_EQ(fStart.recentPopup()->count(), 4);
  EXPECT_NE(fStart.recentPopup()->itemText(1), fStart.recentPopup()->itemText(2));
  EXPECT_EQ(fStart.recentPopup()->itemText(3).toStdString(), "Y - .../gone");

  fStart.popupMenuSelectedItemChanged(2);
  fStart.popupMenuSelectedItemChanged(1);
  // Item 2 opens fRecent[1] and item 1 opens fRecent[0]; afterwards the pop-up is back on its
  // heading.
  EXPECT_EQ(fHost.fOpened, (std::vector<std::string>{fHost.fRecent[1], fHost.fRecent[0]}));
  EXPECT_EQ(fStart.recentPopup()->currentIndex(), 0);

  fStart.popupMenuSelectedItemChanged(0);
  EXPECT_EQ(fHost.fOpened.size(), 2u);

  // Y.ZOK was never created: it is still listed, but choosing it raises an alert without asking
  // the host to open it.
  fStart.popupMenuSelectedItemChanged(3);
  ASSERT_EQ(fStart.fAlerts.size(), 1u);
  EXPECT_EQ(fStart.fAlerts[0], "Can't open selected document |The document \"Y.ZOK\" can't be found.");
  EXPECT_EQ(fHost.fOpened.size(), 2u);

  fHost.fOpenSucceeds = false;
  fStart.popupMenuSelectedItemChanged(1);
  ASSERT_EQ(fStart.fAlerts.size(), 2u);
  EXPECT_NE(fStart.fAlerts[1].find("missing audio files"), std::string::npos);
}

TEST_F(MIStartingPointTest, ThePanelStandsOnlyWhileNoDocumentIsLeft) {
  // The number still includes the document that is going: 2 leaves one open, 1 leaves none.
  fStart.documentRemoved(2);
  EXPECT_FALSE(fStart.panel()->isVisible());
  EXPECT_TRUE(fHost.fPalettesShown);
  fStart.documentRemoved(1);
  EXPECT_TRUE(fStart.panel()->isVisible());
  EXPECT_FALSE(fHost.fPalettesShown);
  fStart.documentAdded();
  EXPECT_FALSE(fStart.panel()->isVisible());
  EXPECT_TRUE(fHost.fPalettesShown);
  fStart.setShouldDisplayStartingPoint(false);
  fStart.documentRemoved(0);
  EXPECT_FALSE(fStart.panel()->isVisible());
  // The palettes go away with the last document even when the panel is told not to appear.
  EXPECT_FALSE(fHost.fPalettesShown);
  fHost.fDocuments = 1;
  EXPECT_FALSE(fStart.newDocumentItemEnabled());
  fHost.fDocuments = 0;
  EXPECT_TRUE(fStart.newDocumentItemEnabled());
}

// The real properties dialog, answered while it runs.
TEST_F(MIStartingPointTest, ThePropertiesDialogShowsSixFormatsAndTheDefaultsTexts) {
  MIStartingPoint plain(&fHost, &fPreferences);
  MINewDocumentPropertiesDialog* dialog = plain.propertiesDialog();
  ASSERT_EQ(dialog->formatPopup()->count(), 6);
  QString size, rate;
  // Must be set up before runPropertiesSheet, which does not return until the dialog is closed.
  // The texts are read before the selection changes, so they show the default format, code 1.
  WhenModalShows<QDialog>([&](QDialog& shown) {
    auto* d = static_cast<MINewDocumentPropertiesDialog*>(&shown);
    size = d->sizeText()->text();
    rate = d->rateText()->text();
    d->formatPopup()->setCurrentIndex(4);
    d->tempoField()->setValue(100);
    d->findChild<QPushButton*>("closeNewDocProperties")->click();
  });
  MINewDocumentSheet sheet;
  ASSERT_TRUE(plain.runPropertiesSheet(&sheet));
  EXPECT_EQ(size, "720 x 480 pixels");
  EXPECT_EQ(rate, "29.97 fps");
  EXPECT_EQ(sheet.formatItem, 4);
  EXPECT_EQ(sheet.tempo, 100);
  // The same dialog object is kept between runs, so its texts can still be read after it closes
  // and now follow item 4.
  EXPECT_EQ(dialog->sizeText()->text(), "160 x 120 pixels");
  EXPECT_EQ(dialog->rateText()->text(), "24 fps");

  // A default outside the table leaves the selection as it was.
  fPreferences.fFormat = 6;
  WhenModalShows<QDialog>([](QDialog& shown) { shown.reject(); });
  EXPECT_FALSE(plain.runPropertiesSheet(&sheet));
  // Item 4 is left from the first run; code 6 matches no item and so does not move it.
  EXPECT_EQ(dialog->formatPopup()->currentIndex(), 4);
}

}  // namespace
