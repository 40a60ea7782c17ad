// The recent documents kept in a real settings file across two "runs" (two controllers and
// stores over the same file): the order kept, packages gone meanwhile left out, and what a
// damaged stored value reads as.

#include "Source/MI/Shell/MIRecentDocumentsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Simulates separate runs of the application over one settings file: what carries over from one
// run to the next is that file and the packages on disk.
class MIRecentDocumentsStoreTest : public QtWidgetTest {
protected:
  QString Settings() const { return QString::fromStdString(fFolder.File("Strovane-AV.conf")); }
  std::string Package(const std::string& name) const {
    // Made canonical so that these paths compare equal to the recorded ones even when the
    // temporary folder is reached through a link.
    const std::string path = fs::weakly_canonical(fFolder.Path()).string() + "/" + name + ".ZOK";
    // The package must exist on disk, since a new run drops paths that are gone.
    fs::create_directories(path);
    return path;
  }
  // The list a new run starts with.
  std::vector<std::string> NextRun() const {
    MIUserDefaults defaults(Settings());
    MIDocumentController documents;
    // Constructing the store is what loads the list into the controller. It is declared last
    // because it works on the other two and must be destroyed before them.
    const MIRecentDocumentsStore store(documents, defaults);
    return documents.recentDocuments();
  }

  TestFolder fFolder{"recent-documents"};
};

TEST_F(MIRecentDocumentsStoreTest, TheListOutlivesTheRunWithoutThePackagesThatWentMeanwhile) {
  const std::string song = Package("Song");
  // Quotes, commas, brackets and equals signs have a meaning in JSON or in a settings file, so
  // this name checks the escaping.
  const std::string odd = Package("Odd \"name\", [with] = signs");
  const std::string gone = Package("Gone");
  {
    MIUserDefaults defaults(Settings());
    MIDocumentController documents;
    const MIRecentDocumentsStore store(documents, defaults);
    EXPECT_TRUE(documents.recentDocuments().empty());
    documents.noteNewRecentDocument(gone);
    documents.noteNewRecentDocument(odd);
    documents.noteNewRecentDocument(song);
  }
  // Noted as gone, odd, song, and read back newest first.
  EXPECT_EQ(NextRun(), (std::vector<std::string>{song, odd, gone}));
  fs::remove_all(gone);
  EXPECT_EQ(NextRun(), (std::vector<std::string>{song, odd}));
  // The pruned list was written back.
  MIUserDefaults defaults(Settings());
  const auto stored = defaults.read(MIRecentDocumentsStore::kKey, MIDefaultKind::kString);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(MIRecentDocumentsStore::Decode(std::get<std::string>(*stored)), (std::vector<std::string>{song, odd}));
}

TEST_F(MIRecentDocumentsStoreTest, AStoredValueThatIsNoListOfPathsIsAnEmptyList) {
  for (const char* stored : {"", "not json", "{\"a\": 1}", "[1, 2]", "[\"\"]"}) {
    SCOPED_TRACE(stored);
    EXPECT_TRUE(MIRecentDocumentsStore::Decode(stored).empty());
  }
  // An entry that is no string is skipped without losing its neighbours.
  EXPECT_EQ(MIRecentDocumentsStore::Decode("[\"/a\", 3, \"/b\"]"), (std::vector<std::string>{"/a", "/b"}));
  {
    MIUserDefaults defaults(Settings());
    defaults.write(MIRecentDocumentsStore::kKey, std::string("[[[["));
    // Writes the damaged value out to the file, since the next run reads it through its own
    // defaults object.
    defaults.synchronize();
  }
  EXPECT_TRUE(NextRun().empty());
}

}  // namespace
