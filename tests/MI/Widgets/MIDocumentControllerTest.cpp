// The document controller: one document at a time, the recent list, the current document
// and the File menu's availability.

#include "Source/MI/Shell/MIDocumentController.h"

#include <QSignalSpy>

#include <filesystem>
#include <fstream>

#include "MIDocumentTestSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Shell/MIDivirizDocument.h"

using namespace mi_test;

namespace {

using MIDocumentControllerTest = DocumentTest;

TEST_F(MIDocumentControllerTest, ASecondOpenIsRefusedWithTheOpenDocumentsName) {
  // Other is created and closed first so that a readable package lies on disk. The refusal further
  // down then comes from Song being open and not from a missing file, and the same package can be
  // opened at the end.
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Other"), 0), nullptr);
  fController.closeDocumentNow();
  MIDivirizDocument* song = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(song, nullptr);
  EXPECT_FALSE(fController.canOpenDocument());
  // Cleared here so that the count of two stands for the two refused calls alone, one open and one
  // new.
  fAlerts.fAlerts.clear();
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package("Other")), nullptr);
  EXPECT_EQ(fController.newDocumentAtPath(fFolder.File("Third"), 0), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 2u);
  for (const Alert& alert : fAlerts.fAlerts) {
    EXPECT_EQ(alert.title, "Couldn't open document");
    EXPECT_EQ(alert.message,
              "Strovane-AV can open up to one document simultaneously. You should close the \"Song\" document "
              "before opening another one.");
  }
  EXPECT_EQ(fController.currentDocument(), song);
  // The refusal has to come before anything is written: a new document that is turned down leaves
  // no package behind.
  EXPECT_FALSE(std::filesystem::exists(Package("Third")));
  fController.closeDocumentNow();
  EXPECT_TRUE(fController.canOpenDocument());
  EXPECT_EQ(fController.currentDocument(), nullptr);
  // The scripted dialog answers with this path, so openDocument() runs its whole course without a
  // person choosing a file.
  fDialogs.fOpen = Package("Other");
  MIDivirizDocument* other = fController.openDocument();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->displayName(), "Other");
}

// A package joins the recent list as it is asked for, whether or not it then opens.
TEST_F(MIDocumentControllerTest, AnOpenedPackageIsRecentEvenWhenItCannotBeRead) {
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Good"), 0), nullptr);
  fController.closeDocumentNow();
  std::filesystem::create_directories(Package("Broken"));
  std::ofstream(Package("Broken") + "/Archive") << "not a document";
  // Creating Good put it on the recent list too, so the list is emptied to let the next check see
  // Broken alone.
  fController.clearRecentDocuments();
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package("Broken")), nullptr);
  EXPECT_EQ(fController.recentDocuments(), std::vector<std::string>{Package("Broken")});
  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package("Good")), nullptr);
  // The newest entry comes first, and the later success does not push out the entry that failed to
  // open.
  EXPECT_EQ(fController.recentDocuments(), (std::vector<std::string>{Package("Good"), Package("Broken")}));
  fController.closeDocumentNow();
}

// The spies are attached before the document exists, so the single change counted covers its
// creation and both windowDidBecomeMain calls. Closing adds the second change, which carries a
// null document.
TEST_F(MIDocumentControllerTest, TheCurrentDocumentIsAnnouncedOnceAndClearedWhenItGoes) {
  QSignalSpy added(&fController, &MIDocumentController::documentAdded);
  QSignalSpy removed(&fController, &MIDocumentController::documentRemoved);
  QSignalSpy current(&fController, &MIDocumentController::currentDocumentChanged);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  fController.windowDidBecomeMain(doc);
  fController.windowDidBecomeMain(doc);
  EXPECT_EQ(added.count(), 1);
  EXPECT_EQ(current.count(), 1);
  fController.closeDocumentNow();
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(current.count(), 2);
  EXPECT_EQ(current.last().at(0).value<MIDivirizDocument*>(), nullptr);
}

// Three states are walked through: with no document neither command is offered, an unedited one
// offers only Save To, and an edited one offers Save and Revert as well.
TEST_F(MIDocumentControllerTest, SaveIsOfferedOnlyForAnEditedDocument) {
  EXPECT_FALSE(fController.canSaveDocument());
  EXPECT_FALSE(fController.canSaveDocumentTo());
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(fController.canSaveDocument());
  EXPECT_TRUE(fController.canSaveDocumentTo());
  // Raising the change count is enough to make the document edited; the model itself is not
  // touched.
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  EXPECT_TRUE(fController.canSaveDocument());
  EXPECT_TRUE(fController.canRevertDocument());
}

TEST_F(MIDocumentControllerTest, ClosingAnEditedDocumentAsksAndCancelKeepsItOpen) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  // The marker is the content looked for after reopening, while the change count below makes the
  // close ask its question.
  doc->model()->addMarkerAtTime(10);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};  // Cancel
  EXPECT_FALSE(fController.closeDocument());
  EXPECT_EQ(fController.document(), doc);
  // The same question is now answered with Save, so closeDocument() writes the package before it
  // lets the document go.
  fAlerts.fAnswers = {ZzAlertAnswer::kDefault};  // Save
  EXPECT_TRUE(fController.closeDocument());
  EXPECT_FALSE(fController.hasDocument());
  // Reading the package again proves the save: the one marker can only have come from disk.
  doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->model()->getMarkerCount(), 1);
}

TEST_F(MIDocumentControllerTest, ADeletedRecentEntryDisappearsAndTheOthersKeepTheirOrder) {
  // Each document is closed before the next is made, since a second one would be refused. Created
  // in the order A, B, C, they are listed as C, B, A.
  for (const char* name : {"A", "B", "C"}) {
    ASSERT_NE(fController.newDocumentAtPath(fFolder.File(name), 0), nullptr);
    fController.closeDocumentNow();
  }
  EXPECT_EQ(fController.recentDocuments(), (std::vector<std::string>{Package("C"), Package("B"), Package("A")}));
  QSignalSpy changed(&fController, &MIDocumentController::recentDocumentsChanged);
  // With all three packages still on disk the update finds nothing to drop and must stay silent.
  // The one signal counted later therefore belongs to the removal of B.
  fController.updateRecentDocuments();
  EXPECT_EQ(changed.count(), 0);
  std::filesystem::remove_all(Package("B"));
  fController.updateRecentDocuments();
  EXPECT_EQ(fController.recentDocuments(), (std::vector<std::string>{Package("C"), Package("A")}));
  EXPECT_EQ(changed.count(), 1);
  fController.clearRecentDocuments();
  EXPECT_TRUE(fController.recentDocuments().empty());
}

TEST_F(MIDocumentControllerTest, ClosingTheWindowClosesTheDocument) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  QSignalSpy removed(&fController, &MIDocumentController::documentRemoved);
  doc->window()->close();
  // The document goes only after close() has returned, by way of the event loop. wait() sees only
  // signals that arrive while it runs, here for up to two seconds, so a removal inside close()
  // would fail this line.
  ASSERT_TRUE(removed.wait(2000));
  EXPECT_FALSE(fController.hasDocument());
  EXPECT_TRUE(std::filesystem::exists(Package() + "/Settings.plist"));
}

}  // namespace
