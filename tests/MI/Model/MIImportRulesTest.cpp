// What may be imported, over real folders in a temporary folder: the drag's bounded answer,
// the drop's full expansion (packages whole in any case, missing paths and link cycles),
// the split of documents from plain files, the refusals before an import and the files the
// import panel offers inside a package.

#include "Source/MI/Model/MIImportRules.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Platform/FourCharCode.h"
#include "Source/MI/Model/MIFileTypeLists.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

MIFileTypeLists ImportLists() {
  MIFileTypeLists::Sources sources;
  sources.importerExtensions = [] { return Strings{"mov,mp4", "png"}; };
  sources.importerTypes = [] { return Strings{}; };
  sources.handlerExtensions = [] { return Strings{"wav", "aiff"}; };
  sources.handlerTypes = [] { return Strings{"WAVE"}; };
  return MIFileTypeLists(sources);
}

void Write(const std::string& path, const std::string& bytes = "data") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class MIImportRulesTest : public ::testing::Test {
protected:
  std::string F(const std::string& name) const { return fFolder.File(name); }

  TestFolder fFolder{"mi-import-rules"};
  MIFileTypeLists fLists = ImportLists();
  // Type codes come from a table: the platform's own store is not under test here.
  std::map<std::string, uint32_t> fTypes;
  MIImportableFiles fFiles{fLists, [this](const std::string& path) {
                             const auto found = fTypes.find(path);
                             return found != fTypes.end() ? found->second : 0u;
                           }};
};

TEST_F(MIImportRulesTest, FilesAreKnownByExtensionInAnyCaseOrByTypeCode) {
  Write(F("a.WAV"));
  Write(F("b.AIFF"));
  Write(F("noextension"));
  Write(F("typed"));
  Write(F("notes.txt"));
  fTypes[F("typed")] = MakeFourCharCode("WAVE");
  EXPECT_TRUE(fFiles.isImportableFile(F("a.WAV")));
  EXPECT_TRUE(fFiles.isImportableFile(F("b.AIFF")));
  EXPECT_TRUE(fFiles.isImportableFile(F("typed")));
  EXPECT_FALSE(fFiles.isImportableFile(F("noextension")));
  EXPECT_FALSE(fFiles.isImportableFile(F("notes.txt")));
}

// The folder fixture of a drop: a sound three levels deep, unsupported files, two packages
// (one with a lower-case extension), a missing path and a link cycle.
TEST_F(MIImportRulesTest, ADroppedFolderIsExpandedToItsMediaWithPackagesWholeAndNoCycle) {
  const std::string drop = F("drop");
  Write(drop + "/one/two/three/tone.wav");
  Write(drop + "/one/notes.txt");
  Write(drop + "/readme");
  fs::create_directories(drop + "/x.ZOK");
  Write(drop + "/x.ZOK/Settings.plist");
  fs::create_directories(drop + "/y.zok");
  fs::create_directory_symlink(drop, drop + "/one/loop");
  fs::create_directory_symlink(drop + "/one", drop + "/one/two/back");

  EXPECT_TRUE(fFiles.canAnyFileBeImported({drop}));
  EXPECT_TRUE(fFiles.canAnyFileBeImported({drop + "/one"}));
  EXPECT_EQ(fFiles.discardUnsupportedFiles({F("missing.wav"), drop, F("missing")}),
            (Strings{drop + "/one/two/three/tone.wav", drop + "/x.ZOK", drop + "/y.zok"}));

  // Only unsupported files, and a cycle: no, and no hang.
  const std::string plain = F("plain");
  Write(plain + "/a.txt");
  Write(plain + "/deeper/b.doc");
  fs::create_directory_symlink(plain, plain + "/deeper/cycle");
  EXPECT_FALSE(fFiles.canAnyFileBeImported({plain, F("missing")}));
  EXPECT_TRUE(fFiles.discardUnsupportedFiles({plain}).empty());
  // One unsupported and one supported file: accepted, and only the supported one kept.
  Write(F("song.mp4"));
  EXPECT_TRUE(fFiles.canAnyFileBeImported({plain + "/a.txt", F("song.mp4")}));
  EXPECT_EQ(fFiles.discardUnsupportedFiles({plain + "/a.txt", F("song.mp4")}), (Strings{F("song.mp4")}));
}

TEST_F(MIImportRulesTest, TheDragAnswerIsBoundedAndTheWalkStopsAtItsDepth) {
  const std::string many = F("many");
  for (int i = 0; i < 300; ++i)
    Write(many + "/f" + std::to_string(i) + ".txt");
  Write(many + "/zzz/last.wav");
  MIImportWalkLimits unbounded;
  unbounded.maxEntries = 0;
  unbounded.maxTime = std::chrono::milliseconds(0);
  EXPECT_TRUE(fFiles.canAnyFileBeImported({many}, unbounded));
  fs::remove(many + "/zzz/last.wav");
  EXPECT_FALSE(fFiles.canAnyFileBeImported({many}, unbounded));
  // Out of entries before the walk ends: the drag is accepted and the drop decides.
  MIImportWalkLimits few;
  few.maxEntries = 50;
  EXPECT_TRUE(fFiles.canAnyFileBeImported({many}, few));
  EXPECT_TRUE(fFiles.discardUnsupportedFiles({many}).empty());

  // A sound deeper than the walk goes is not found.
  std::string deep = F("deep");
  for (int level = 0; level < 4; ++level)
    deep += "/d";
  Write(deep + "/tone.wav");
  // The dropped folder's contents are at depth 1: the sound is at depth 5.
  EXPECT_EQ(fFiles.discardUnsupportedFiles({F("deep")}, {}, 5).size(), 1u);
  EXPECT_TRUE(fFiles.discardUnsupportedFiles({F("deep")}, {}, 4).empty());
  MIImportWalkLimits shallow = unbounded;
  shallow.maxDepth = 4;
  EXPECT_FALSE(fFiles.canAnyFileBeImported({F("deep")}, shallow));
}

TEST_F(MIImportRulesTest, TheExpansionReportsItsProgressAndCanBeStopped) {
  for (int i = 0; i < 600; ++i)
    Write(F("big/f" + std::to_string(i) + ".txt"));
  std::vector<size_t> ticks;
  fFiles.discardUnsupportedFiles({F("big")}, [&](size_t visited) { ticks.push_back(visited); });
  EXPECT_EQ(ticks, (std::vector<size_t>{256, 512}));
  EXPECT_THROW(fFiles.discardUnsupportedFiles({F("big")}, [](size_t) { throw 1; }), int);
}

TEST_F(MIImportRulesTest, DocumentsAreSplitFromPlainFilesInOrder) {
  fs::create_directories(F("lower.zok"));
  Write(F("file.zok"));
  const MIImportSplit split =
      MISplitImportPaths({F("a.wav"), F("One.diviriz"), F("b.mov"), F("Two.ZOK"), F("lower.zok"), F("file.zok")});
  EXPECT_EQ(split.files, (Strings{F("a.wav"), F("b.mov"), F("file.zok")}));
  EXPECT_EQ(split.documents, (Strings{F("One.diviriz"), F("Two.ZOK"), F("lower.zok")}));
}

TEST_F(MIImportRulesTest, UnusableMoviesAndTheOpenDocumentAreRefused) {
  const std::string package = F("Song.ZOK");
  fs::create_directories(package);
  Write(package + "/media.wav");
  fs::create_directories(package + "/Recovered Recordings");
  Write(package + "/Recovered Recordings/take.wav");
  fs::create_symlink("../media.wav", package + "/Recovered Recordings/own.wav");
  auto tracks = [](const std::string& path) -> long { return path.find("good") != std::string::npos ? 2 : 0; };
  fTypes[F("typed")] = MakeFourCharCode("moov");
  fTypes[F("mpegtyped")] = MakeFourCharCode("mpg ");

  struct Case {
    Strings paths;
    bool refused;
    std::string title;
    std::string message;
  };
  const std::string kInside = "The file lies inside the document \"Song\", which cannot import its own files.";
  const std::vector<Case> cases = {
      {{F("tone.wav"), F("good.mov")}, false, "", ""},
      {{F("tone.wav"), F("bad.mov")}, true, "Unable to open file \"bad.mov\".", "Unsupported file format."},
      {{F("bad.MOV"), F("clip.mpeg")}, true, "Unable to open files \"bad.MOV\", \"clip.mpeg\".",
       "Unsupported file format."},
      {{F("typed"), F("mpegtyped"), F("other")}, true, "Unable to open files \"typed\", \"mpegtyped\".",
       "Unsupported file format."},
      // The open document wins over a movie refused before it; a file inside it is named
      // and said to lie there, the package itself is the open document.
      {{F("bad.mov"), package + "/media.wav"}, true, "Unable to open file \"media.wav\".", kInside},
      {{package}, true, "Unable to open file \"Song\".", "The document is already open."},
      {{package + "/"}, true, "Unable to open file \"Song\".", "The document is already open."},
      {{package + "/media.wav", package}, true, "Unable to open file \"media.wav\".", kInside},
      {{F("Song.ZOKother.wav")}, false, "", ""},
      // What an open recovered is the user's media; a link there into the package is not.
      {{package + "/Recovered Recordings/take.wav"}, false, "", ""},
      {{package + "/Recovered Recordings/own.wav"}, true, "Unable to open file \"own.wav\".", kInside},
      {{package + "/Recovered Recordings"}, true, "Unable to open file \"Recovered Recordings\".", kInside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths.front());
    const MIUnwantedFiles unwanted =
        MIFindUnwantedFiles(c.paths, package, "Song", tracks, [this](const std::string& path) {
          const auto found = fTypes.find(path);
          return found != fTypes.end() ? found->second : 0u;
        });
    EXPECT_EQ(unwanted.refused, c.refused);
    EXPECT_EQ(unwanted.title, c.title);
    EXPECT_EQ(unwanted.message, c.message);
  }
}

TEST_F(MIImportRulesTest, ThePanelHidesThePackagesOwnFilesChunksAndUnusedMovies) {
  const std::string p = F("Other.ZOK");
  Write(p + "/UnusedMovie.mov", "UNUSED and then some");
  Write(p + "/MovieFile.mov", std::string("\0\0\0\x14moov", 8));
  Write(p + "/short.mov", "UNU");
  Write(p + "/take.wav", "UNUSED");
  for (const char* hidden : {"project.zov", "project~.zov", "project.corrupted", "Master.mov", "Master~.mov",
                             "Master.corrupted", "WorkingMaster.mov", "Settings.plist", "background.mov", "a.mtga"})
    EXPECT_FALSE(MIImportPanelShouldShowFile(p + "/" + hidden)) << hidden;
  EXPECT_FALSE(MIImportPanelShouldShowFile(p + "/UnusedMovie.mov"));
  EXPECT_TRUE(MIImportPanelShouldShowFile(p + "/MovieFile.mov"));
  EXPECT_TRUE(MIImportPanelShouldShowFile(p + "/short.mov"));
  EXPECT_TRUE(MIImportPanelShouldShowFile(p + "/take.wav"));
  EXPECT_TRUE(MIImportPanelShouldShowFile(p + "/missing.mov"));
  EXPECT_TRUE(MIImportPanelShouldShowFile(p + "/a.MTGA"));
}

// Entries of a package someone sent that are not files: none may be read (a pipe would wait
// for a writer forever) and none is offered. A link to a movie is judged by the movie.
TEST_F(MIImportRulesTest, ThePanelNeverReadsWhatIsNotARegularFile) {
  const std::string p = F("Sent.ZOK");
  Write(p + "/Good.mov", std::string("\0\0\0\x14moov", 8));
  Write(F("outside/Unused.mov"), "UNUSED");
  ASSERT_EQ(::mkfifo((p + "/Pipe.mov").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(F("outside/pipe").c_str(), 0600), 0);
  fs::create_directory(p + "/Folder.mov");
  fs::create_directory(p + "/Takes");
  fs::create_symlink("/dev/zero", p + "/Device.mov");
  fs::create_symlink(F("outside/pipe"), p + "/LinkToPipe.mov");
  fs::create_symlink(F("outside/Unused.mov"), p + "/LinkToUnused.mov");
  fs::create_symlink(p + "/Good.mov", p + "/LinkToGood.mov");
  const std::map<std::string, bool> expected = {
      {"Pipe.mov", false},   {"Folder.mov", false},      {"Device.mov", false},     {"LinkToPipe.mov", false},
      {"Takes", true},       {"LinkToUnused.mov", false}, {"LinkToGood.mov", true}, {"Good.mov", true}};
  for (const auto& [name, shown] : expected) {
    auto answer = std::async(std::launch::async, [&, name = name] { return MIImportPanelShouldShowFile(p + "/" + name); });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Unblocks a reader stuck on one of the pipes so that the test ends.
      for (const std::string& pipe : {p + "/Pipe.mov", F("outside/pipe")})
        ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << name << " was read as a file and blocked";
    }
    EXPECT_EQ(answer.get(), shown) << name;
  }
}

}  // namespace
