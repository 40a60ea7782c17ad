// The package's save and recovery over real files, with a stand-in archive ("archive vN")
// and master movie ("master vN"): every step of a save made to fail or to stop, then a
// reopen that must find a matching {archive, master} pair and every other file; the
// recovery's failures told, and the clean-up of what stopped saves left.

#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Document/MIPackageLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Zz/ZzString.h"
#include "support/MIFaultyFileOps.h"
#include "Platform/Files/PackageFolder.h"
#include "support/TestFolder.h"

using namespace mi_test;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WritePackageText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class MIPackageTest : public ::testing::Test {
protected:
  MIPackageTest() { Reset(); }

  // The package as its last good save (version 1) left it or, when fSavedBefore is false,
  // as a new document's package stands before its first save: no archive or master yet.
  void Reset() {
    std::filesystem::remove_all(fPackage);
    std::filesystem::create_directory(fPackage);
    if (fSavedBefore) {
      WritePackageText(File("project.zov"), "archive v1");
      WritePackageText(File("Master.mov"), "master v1");
    }
    WritePackageText(File("WorkingMaster.mov"), "master v1");
    WritePackageText(File("Settings.plist"), "settings");
    WritePackageText(File("0x1.mtga"), "audio");
  }

  // Every file of the package with its text but the working movie, which a save rewrites
  // before anything else.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(fPackage))
      if (entry.path().filename() != "WorkingMaster.mov")
        files[entry.path().filename().string()] = ReadText(entry.path().string());
    return files;
  }

  // Saves `version` with step `k` (and `alsoAt`, when not 0) made to fail or stop; true
  // when the save stopped.
  bool SaveWithFault(int version, int k, FaultyFileOps::Mode mode, MIPackageSaveResult* result, int alsoAt = 0) {
    fOps.FailAt(k, mode, alsoAt);
    bool stopped = false;
    try {
      *result = MIPackageSave(fOps, fPackage, SaveSteps(version), false);
    } catch (const StopHere&) {
      stopped = true;
    }
    fStepsTaken = fOps.Steps();
    fOps.FailAt(0, mode);
    return stopped;
  }

  // The steps of a save of the package as it stands, by name.
  std::vector<std::string> StepsOfASave() {
    fOps.FailAt(0, FaultyFileOps::Mode::kFail);
    EXPECT_EQ(MIPackageSave(fOps, fPackage, SaveSteps(), false), MIPackageSaveResult::kSaved);
    std::vector<std::string> log = fOps.Log();
    Reset();
    return log;
  }

  std::string File(const std::string& name) const { return fPackage + "/" + name; }
  bool Has(const std::string& name) const { return std::filesystem::exists(File(name)); }

  // The document as edited since: its next save writes `version`.
  MIPackageSaveSteps SaveSteps(int version = 2) {
    MIPackageSaveSteps steps;
    steps.updateWorkingMovie = [this, version] {
      if (!fOps.Step("update working movie"))
        return false;
      WritePackageText(File("WorkingMaster.mov"), "master v" + std::to_string(version));
      return true;
    };
    steps.writeArchive = [this, version](const std::string& path) {
      if (!fOps.Step("write archive"))
        return false;
      // The archive handler's own atomic replacement.
      WritePackageText(path + ".part", "archive v" + std::to_string(version));
      return std::filesystem::exists(path + ".part") && ::rename((path + ".part").c_str(), path.c_str()) == 0;
    };
    return steps;
  }

  // A reader that accepts only whole archives; the version read, 0 when none.
  MIPackageOpenSteps OpenSteps(int* version, bool answerOK = true) {
    MIPackageOpenSteps steps;
    steps.readArchive = [this, version] {
      const std::string text = ReadText(File("project.zov"));
      if (text.rfind("archive v", 0) != 0)
        return false;
      *version = std::stoi(text.substr(9));
      return true;
    };
    steps.askReadFromBackup = [this, answerOK] {
      ++fAsked;
      return answerOK;
    };
    steps.tellBackupUnreadable = [this] { ++fToldUnreadable; };
    steps.tellRecoveryFailed = [this](const std::string& why, bool putBack) {
      fRecoveryFailures.push_back(why);
      fPutBack = putBack;
    };
    return steps;
  }

  // Opens as a new run would, and checks the pair read and the files kept.
  int Reopen(const std::string& context) {
    MIPosixFileOps ops;
    EXPECT_TRUE(MIPackagePrepareWorkingMaster(ops, fPackage)) << context;
    int version = 0;
    const MIPackageOpenResult result = MIPackageOpen(ops, fPackage, OpenSteps(&version));
    EXPECT_TRUE(result == MIPackageOpenResult::kOpened || result == MIPackageOpenResult::kOpenedFromBackup)
        << context;
    EXPECT_EQ(ReadText(File("Master.mov")), "master v" + std::to_string(version)) << context;
    EXPECT_EQ(ReadText(File("WorkingMaster.mov")), ReadText(File("Master.mov"))) << context;
    EXPECT_EQ(ReadText(File("Settings.plist")), "settings") << context;
    EXPECT_EQ(ReadText(File("0x1.mtga")), "audio") << context;
    return version;
  }

  TestFolder fFolder{"mi-package"};
  std::string fPackage = fFolder.File("Song.ZOK");
  FaultyFileOps fOps;
  bool fSavedBefore = true;
  int fStepsTaken = 0;  // by the last SaveWithFault
  int fAsked = 0;
  int fToldUnreadable = 0;
  std::vector<std::string> fRecoveryFailures;
  bool fPutBack = false;
};

TEST_F(MIPackageTest, AGoodSaveLeavesTheNewPairAndNoBackups) {
  ASSERT_EQ(MIPackageSave(fOps, fPackage, SaveSteps(), false), MIPackageSaveResult::kSaved);
  EXPECT_EQ(ReadText(File("project.zov")), "archive v2");
  EXPECT_EQ(ReadText(File("Master.mov")), ReadText(File("WorkingMaster.mov")));
  EXPECT_FALSE(Has("project~.zov"));
  EXPECT_FALSE(Has("Master~.mov"));
  EXPECT_EQ(Reopen("after a good save"), 2);
}

TEST_F(MIPackageTest, KeepingBackupsLeavesThePreviousPairBesideTheNew) {
  ASSERT_EQ(MIPackageSave(fOps, fPackage, SaveSteps(), true), MIPackageSaveResult::kSaved);
  EXPECT_EQ(ReadText(File("project~.zov")), "archive v1");
  EXPECT_EQ(ReadText(File("Master~.mov")), "master v1");
  EXPECT_EQ(Reopen("with backups kept"), 2);
}

TEST_F(MIPackageTest, AFirstSaveMakesNoBackup) {
  std::filesystem::remove(File("project.zov"));
  std::filesystem::remove(File("Master.mov"));
  ASSERT_EQ(MIPackageSave(fOps, fPackage, SaveSteps(), true), MIPackageSaveResult::kSaved);
  EXPECT_FALSE(Has("project~.zov"));
  EXPECT_FALSE(Has("Master~.mov"));
  EXPECT_EQ(ReadText(File("project.zov")), "archive v2");
}

// Every step of a save, failing or stopping, for a package saved before and for a new
// document's first save: the reopen finds the new pair or the previous one, never a mix,
// and no other file goes. A failure reported as such has left the package as it was (a
// first save's master copy removed too); a save reported as done has written the new pair.
TEST_F(MIPackageTest, EveryStepOfASaveFailingOrStoppingLeavesAMatchingPair) {
  for (const bool savedBefore : {true, false}) {
    fSavedBefore = savedBefore;
    Reset();
    const std::vector<std::string> log = StepsOfASave();
    const int steps = static_cast<int>(log.size());
    EXPECT_GE(steps, savedBefore ? 10 : 6);
    const int previous = savedBefore ? 1 : 0;

    for (const FaultyFileOps::Mode mode : {FaultyFileOps::Mode::kFail, FaultyFileOps::Mode::kStop}) {
      for (int k = 1; k <= steps; ++k) {
        const std::string context = std::string(savedBefore ? "" : "first save, ") +
                                    (mode == FaultyFileOps::Mode::kFail ? "failing" : "stopping") + " at step " +
                                    std::to_string(k) + " (" + log[static_cast<size_t>(k - 1)] + ")";
        Reset();
        const std::map<std::string, std::string> before = Files();
        MIPackageSaveResult result = MIPackageSaveResult::kFailedBackupsLeft;
        const bool stopped = SaveWithFault(2, k, mode, &result);
        fAsked = 0;
        // A first save that left no archive at all has saved nothing to reopen.
        const bool nothingSaved = !savedBefore && !Has("project.zov") && !Has("project~.zov");
        const int version = nothingSaved ? 0 : Reopen(context);
        EXPECT_TRUE(version == previous || version == 2) << context;
        if (!stopped && result == MIPackageSaveResult::kSaved) {
          EXPECT_EQ(version, 2) << context;
        }
        // A failure reported as put right is: the package as it was, the previous pair read
        // without the recovery question.
        if (!stopped && (result == MIPackageSaveResult::kFailedRolledBack ||
                         result == MIPackageSaveResult::kFailedUnchanged)) {
          EXPECT_EQ(version, previous) << context;
          EXPECT_EQ(fAsked, 0) << context;
          EXPECT_EQ(Files(), before) << context;
        }
      }
    }
  }
}

// A save that fails at any step, and may meet a second failure while it puts the previous
// pair back, while the document stays open; then the next save: made whole, it leaves the
// newer document; stopped at any step as by a crash, the package still opens with the last
// good document and its own master. Neither ever removes the only archive or its master.
TEST_F(MIPackageTest, AFailedSaveThenTheNextSaveOrACrashInItKeepsTheLastGoodDocument) {
  const std::vector<std::string> log = StepsOfASave();
  const int steps = static_cast<int>(log.size());
  for (int k = 1; k <= steps; ++k) {
    // The second failure: none, or each later step the failed save reaches.
    for (int m = 0;; m = m == 0 ? k + 1 : m + 1) {
      const std::string first = "failing at step " + std::to_string(k) + " (" + log[static_cast<size_t>(k - 1)] +
                                ")" + (m == 0 ? "" : " and at step " + std::to_string(m));
      Reset();
      MIPackageSaveResult result{};
      ASSERT_FALSE(SaveWithFault(2, k, FaultyFileOps::Mode::kFail, &result, m));
      if (m != 0 && fStepsTaken < m)
        break;  // past the last step of the failed save
      // The first save's version may be the last good one only when it was not reported as
      // put right.
      const bool firstMayStand =
          result == MIPackageSaveResult::kSaved || result == MIPackageSaveResult::kFailedBackupsLeft;
      EXPECT_EQ(SaveWithFault(3, 0, FaultyFileOps::Mode::kFail, &result), false);
      EXPECT_EQ(result, MIPackageSaveResult::kSaved) << first << ", then saving again";
      fAsked = 0;
      EXPECT_EQ(Reopen(first + ", then saving again"), 3);
      EXPECT_EQ(fAsked, 0) << first;
      EXPECT_FALSE(Has("project~.zov")) << first;

      for (int j = 1;; ++j) {
        const std::string context = first + ", then stopping at step " + std::to_string(j) + " of the next save";
        Reset();
        ASSERT_FALSE(SaveWithFault(2, k, FaultyFileOps::Mode::kFail, &result, m));
        if (!SaveWithFault(3, j, FaultyFileOps::Mode::kStop, &result))
          break;  // past the last step of the next save
        const int version = Reopen(context);
        EXPECT_TRUE(version == 1 || version == 3 || (firstMayStand && version == 2)) << context << ": " << version;
      }

      // With backups kept, the pair set aside is the last good document with its own master.
      Reset();
      ASSERT_FALSE(SaveWithFault(2, k, FaultyFileOps::Mode::kFail, &result, m));
      fOps.FailAt(0, FaultyFileOps::Mode::kFail);
      if (MIPackageSave(fOps, fPackage, SaveSteps(3), true) != MIPackageSaveResult::kSaved) {
        ADD_FAILURE() << first << ", then saving again with backups kept: not saved";
        continue;
      }
      const std::string kept = ReadText(File("project~.zov"));
      EXPECT_TRUE(kept == "archive v1" || (firstMayStand && kept == "archive v2")) << first << ": " << kept;
      EXPECT_EQ(ReadText(File("Master~.mov")), "master v" + kept.substr(kept.rfind('v') + 1)) << first;
    }
  }
}

TEST_F(MIPackageTest, ACorruptArchiveOpensFromTheBackupAndKeepsTheCorruptedPair) {
  WritePackageText(File("project~.zov"), "archive v1");
  WritePackageText(File("Master~.mov"), "master v1");
  WritePackageText(File("project.zov"), "garbage");
  WritePackageText(File("Master.mov"), "master v2");
  MIPosixFileOps ops;
  ASSERT_TRUE(MIPackagePrepareWorkingMaster(ops, fPackage));
  int version = 0;
  EXPECT_EQ(MIPackageOpen(ops, fPackage, OpenSteps(&version)), MIPackageOpenResult::kOpenedFromBackup);
  EXPECT_EQ(fAsked, 1);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(ReadText(File("Master.mov")), "master v1");
  EXPECT_EQ(ReadText(File("WorkingMaster.mov")), "master v1");
  EXPECT_EQ(ReadText(File("project.corrupted")), "garbage");
  EXPECT_EQ(ReadText(File("Master.corrupted")), "master v2");
  EXPECT_FALSE(Has("project~.zov"));
  EXPECT_FALSE(Has("Master~.mov"));

  // A second recovery never replaces the first one's pair.
  WritePackageText(File("project~.zov"), "archive v1");
  WritePackageText(File("project.zov"), "garbage again");
  EXPECT_EQ(MIPackageOpen(ops, fPackage, OpenSteps(&version)), MIPackageOpenResult::kOpenedFromBackup);
  EXPECT_EQ(ReadText(File("project.corrupted")), "garbage");
  EXPECT_EQ(ReadText(File("project 2.corrupted")), "garbage again");
}

TEST_F(MIPackageTest, CancellingTheRecoveryChangesNothing) {
  WritePackageText(File("project~.zov"), "archive v0");
  WritePackageText(File("project.zov"), "garbage");
  MIPosixFileOps ops;
  int version = 0;
  EXPECT_EQ(MIPackageOpen(ops, fPackage, OpenSteps(&version, false)), MIPackageOpenResult::kCancelled);
  EXPECT_EQ(ReadText(File("project.zov")), "garbage");
  EXPECT_EQ(ReadText(File("project~.zov")), "archive v0");
  EXPECT_FALSE(Has("project.corrupted"));
}

TEST_F(MIPackageTest, AnUnreadableBackupPutsTheOriginalPairBack) {
  WritePackageText(File("project~.zov"), "also garbage");
  WritePackageText(File("Master~.mov"), "master v0");
  WritePackageText(File("project.zov"), "garbage");
  MIPosixFileOps ops;
  int version = 0;
  EXPECT_EQ(MIPackageOpen(ops, fPackage, OpenSteps(&version)), MIPackageOpenResult::kFailed);
  EXPECT_EQ(fAsked, 1);
  EXPECT_EQ(fToldUnreadable, 1);
  EXPECT_EQ(ReadText(File("project.zov")), "garbage");
  EXPECT_EQ(ReadText(File("Master.mov")), "master v1");
  EXPECT_EQ(ReadText(File("project~.zov")), "also garbage");
  EXPECT_EQ(ReadText(File("Master~.mov")), "master v0");
  EXPECT_FALSE(Has("project.corrupted"));
  EXPECT_FALSE(Has("Master.corrupted"));
}

// After OK, each rename and the copy of the recovery made to fail: the user is told which
// step failed and that the package is as it was, and it is.
TEST_F(MIPackageTest, ARecoveryThatCannotPutTheBackupInPlaceSaysWhyAndChangesNothing) {
  const std::vector<std::string> expected = {
      "\"project.zov\" could not be renamed \"project.corrupted\"",
      "\"Master.mov\" could not be renamed \"Master.corrupted\"",
      "\"Master~.mov\" could not be renamed \"Master.mov\"",
      "\"project~.zov\" could not be renamed \"project.zov\"",
      "the working movie could not be made from \"Master.mov\""};
  for (size_t k = 1; k <= expected.size(); ++k) {
    SCOPED_TRACE(k);
    Reset();
    WritePackageText(File("project~.zov"), "archive v0");
    WritePackageText(File("Master~.mov"), "master v0");
    WritePackageText(File("project.zov"), "garbage");
    std::map<std::string, std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(fPackage))
      before[entry.path().filename().string()] = ReadText(entry.path().string());
    fRecoveryFailures.clear();
    fOps.FailAt(static_cast<int>(k), FaultyFileOps::Mode::kFail);
    int version = 0;
    EXPECT_EQ(MIPackageOpen(fOps, fPackage, OpenSteps(&version)), MIPackageOpenResult::kFailed);
    fOps.FailAt(0, FaultyFileOps::Mode::kFail);
    EXPECT_EQ(fToldUnreadable, 0);
    ASSERT_EQ(fRecoveryFailures.size(), 1u);
    EXPECT_EQ(fRecoveryFailures[0], expected[k - 1]);
    EXPECT_TRUE(fPutBack);
    std::map<std::string, std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(fPackage))
      after[entry.path().filename().string()] = ReadText(entry.path().string());
    EXPECT_EQ(after, before);
  }
}

TEST_F(MIPackageTest, AMissingArchiveWithABackupGoesToRecoveryWithTheMasterInPlace) {
  // A save that stopped right after setting the archive aside: the master in place is the
  // backup archive's own.
  std::filesystem::rename(File("project.zov"), File("project~.zov"));
  MIPosixFileOps ops;
  int version = 0;
  EXPECT_EQ(MIPackageOpen(ops, fPackage, OpenSteps(&version)), MIPackageOpenResult::kOpenedFromBackup);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(ReadText(File("Master.mov")), "master v1");
  EXPECT_FALSE(Has("Master.corrupted"));
}

TEST_F(MIPackageTest, AnUnreadableArchiveWithoutBackupFailsWithoutAsking) {
  WritePackageText(File("project.zov"), "garbage");
  MIPosixFileOps ops;
  int version = 0;
  EXPECT_EQ(MIPackageOpen(ops, fPackage, OpenSteps(&version)), MIPackageOpenResult::kFailed);
  EXPECT_EQ(fAsked, 0);
  EXPECT_EQ(ReadText(File("project.zov")), "garbage");
}

TEST_F(MIPackageTest, MakingTheWorkingMovieKeepsTheFolderTimes) {
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, fPackage.c_str(), old, 0), 0);
  WritePackageText(File("WorkingMaster.mov"), "stale edits");
  MIPosixFileOps ops;
  ASSERT_TRUE(MIPackagePrepareWorkingMaster(ops, fPackage));
  EXPECT_EQ(ReadText(File("WorkingMaster.mov")), "master v1");
  struct stat info {};
  ASSERT_EQ(::stat(fPackage.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'000'000'000);
}

TEST_F(MIPackageTest, AMasterLeftAsideIsPutBackBeforeTheWorkingMovieIsMade) {
  std::filesystem::rename(File("Master.mov"), File("Master~.mov"));
  MIPosixFileOps ops;
  ASSERT_TRUE(MIPackagePrepareWorkingMaster(ops, fPackage));
  EXPECT_EQ(ReadText(File("Master.mov")), "master v1");
  EXPECT_EQ(ReadText(File("WorkingMaster.mov")), "master v1");
}

TEST_F(MIPackageTest, AccessTellsAReadOnlyVolumeFromAProtectedArchive) {
  EXPECT_EQ(MIPackageCheckAccess(fOps, fPackage), MIPackageAccess::kWritable);
  ::chmod(File("project.zov").c_str(), 0444);
  EXPECT_EQ(MIPackageCheckAccess(fOps, fPackage), MIPackageAccess::kNotWritable);
  fOps.fReadOnlyVolume = true;
  EXPECT_EQ(MIPackageCheckAccess(fOps, fPackage), MIPackageAccess::kReadOnlyVolume);
}

// What stopped saves and recoveries leave behind: the package's own temporaries once they
// have not changed for a while. A copy a person made beside the archive or the master, under
// whatever name, stays; so do a temporary that may still be written, a folder, a link, and
// every ".corrupted" file whatever became of its twin.
TEST_F(MIPackageTest, TheCleanUpAfterASaveRemovesOnlyItsOwnStaleLeftovers) {
  const struct {
    const char* name;
    const char* text;
    bool recent;
    bool removed;
    mode_t mode = 0644;
  } cases[] = {
      {".project.zov.saving-a1B2c3", "archi", false, true},
      {".Master.mov.saving-Zx9Yw8", "mast", false, true},
      {".WorkingMaster.mov.saving-q1w2e3", "", false, true},
      {".Settings.plist.saving-AbCdEf", "<pl", false, true},
      {".WorkingMaster.mov.writing-0123456789abcdef", "moo", false, true},
      {".dvStream.dv.sound-Ab12Cd", "RIFF", false, true},
      // A sound's copy into the package stopped before it took its link's place.
      {".voice.wav.copying-Ab12Cd", "RIFF", false, true},
      {".take 2.aif.copying-9zY8xW", "FORM", false, true},
      {"..voice.wav.copying-Ab12Cd.copyQ1w2E3", "RI", false, true, 0600},
      // What earlier versions' copies left when killed: an empty file still of mkstemp's mode.
      {".Master.mov.Zx9Yw8", "", false, true, 0600},
      {".Settings.plist.Q1w2E3", "", false, true, 0600},
      // A person's files under such names, of that mode too: not empty, so no killed copy left them.
      {".Master.mov.Ab12Cd", "master v0", false, false, 0600},
      {".project.zov.Ab12Cd", "archive v0", false, false, 0600},
      // The earlier archive writer's name: nothing tells what it left from a person's file.
      {"project.zov.a1B2c3", "", false, false},
      // Still being written, perhaps.
      {".project.zov.saving-R3cEnt", "", true, false},
      {".Master.mov.saving-n0wN0w", "mast", true, false},
      {".dvStream.dv.sound-n0wN0w", "RIFF", true, false},
      {".voice.wav.copying-n0wN0w", "RIFF", true, false},
      {"project.zov.Nw56Rt", "", true, false},
      // A person's copies, complete archives and movies.
      {"project.zov.backup", "archive v1", false, false},
      {"project.zov.before", "archive v1", false, false},
      {"project.zov.keep01", "archive v0", false, false},
      {".Master.mov.keep01", "master v0", false, false},
      {"Settings.plist.before", "settings", false, false},
      // Not names the package's code makes.
      {".project.zov.saving-toolong", "", false, false},
      {".project.zov.saving-ab", "", false, false},
      {"project.zov.toolong", "", false, false},
      {"project.zov.ab", "", false, false},
      {"project.zov.ab-c_d", "", false, false},
      {".WorkingMaster.mov.writing-0123456789ABCDEF", "", false, false},
      {"take.mov.a1B2c3", "", false, false},
      {".take.mov.saving-a1B2c3", "", false, false},
      {"dvStream.dv.sound-a1B2c3", "", false, false},
      {".dvStream.dv.sound-toolong", "", false, false},
      {".voice.wav.copying-toolong", "", false, false},
      {"voice.wav.copying-Ab12Cd", "", false, false},
      {"..copying-Ab12Cd", "", false, false},
      {".voice.wav.own", "", false, false},
      {"..voice.wav.copyQ1w2E3", "", false, false},
      {"..voice.wav.copying-Ab12Cd.copyQ1w2", "", false, false},
      // Recoveries' pairs, alone or whole: the master's twin may have been renamed by the user.
      {"Master.corrupted", "master v2", true, false},
      {"Master 3.corrupted", "master v3", false, false},
      {"Master 2.corrupted", "master v2", false, false},
      {"project 2.corrupted", "garbage", false, false},
      {"project 4.corrupted", "garbage", false, false},
  };
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec old[2] = {{now.tv_sec - 3600, 0}, {now.tv_sec - 3600, 0}};
  for (const auto& c : cases) {
    WritePackageText(File(c.name), c.text);
    ::chmod(File(c.name).c_str(), c.mode);
    if (!c.recent)
      ::utimensat(AT_FDCWD, File(c.name).c_str(), old, 0);
  }
  std::filesystem::create_directory(File(".project.zov.saving-F0lder"));
  ASSERT_EQ(::symlink("Master.mov", File(".Master.mov.saving-L1nked").c_str()), 0);
  for (const char* name : {".project.zov.saving-F0lder", ".Master.mov.saving-L1nked"})
    ::utimensat(AT_FDCWD, File(name).c_str(), old, AT_SYMLINK_NOFOLLOW);

  std::vector<std::string> removed = MIPackageRemoveStaleLeftovers(fOps, fPackage, now);
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(Has(c.name), !c.removed) << c.name;
    if (c.removed)
      expected.push_back(c.name);
    else
      EXPECT_EQ(ReadText(File(c.name)), c.text) << c.name;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  EXPECT_TRUE(Has(".project.zov.saving-F0lder"));
  EXPECT_TRUE(std::filesystem::is_symlink(File(".Master.mov.saving-L1nked")));
  for (const char* own : {"project.zov", "Master.mov", "WorkingMaster.mov", "Settings.plist", "0x1.mtga"})
    EXPECT_TRUE(Has(own)) << own;
}

// Empty files a person made under names earlier versions' writes used are kept: only what
// those writers left when killed (hidden, empty, still of mkstemp's mode 0600) goes. A stray
// marker of a replace stopped part way goes too, but not from a package being built.
TEST_F(MIPackageTest, EmptyFilesAPersonNamedLikeEarlierTemporariesStay) {
  const struct {
    const char* name;
    mode_t mode;
    bool removed;
  } cases[] = {
      {"project.zov.keep01", 0644, false},
      {"project.zov.Zx9Yw8", 0600, false},
      {".Master.mov.keep01", 0644, false},
      {".Settings.plist.keep01", 0664, false},
      {".WorkingMaster.mov.q1W2e3", 0600, true},
      {".project.zov.Ab12Cd", 0600, true},
  };
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec old[2] = {{now.tv_sec - 3600, 0}, {now.tv_sec - 3600, 0}};
  for (const auto& c : cases) {
    WritePackageText(File(c.name), "");
    ::chmod(File(c.name).c_str(), c.mode);
    ::utimensat(AT_FDCWD, File(c.name).c_str(), old, 0);
  }
  ASSERT_TRUE(MIWritePackageBuildMarker(fPackage, "0123ABCD-0123-4567-89AB-0123456789AB"));
  std::vector<std::string> removed = MIPackageRemoveStaleLeftovers(fOps, fPackage, now);
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected = {kMIPackageBuildMarker};
  for (const auto& c : cases) {
    EXPECT_EQ(Has(c.name), !c.removed) << c.name;
    if (c.removed)
      expected.push_back(c.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);

  // The package a new document builds keeps its marker through the builder's own save.
  TestFolder folder("mi-package-built");
  const std::string built = folder.File(MIPackageBuildName("Song.ZOK", "0123ABCD-0123-4567-89AB-0123456789AB", false));
  std::filesystem::create_directory(built);
  ASSERT_TRUE(MIWritePackageBuildMarker(built, "0123ABCD-0123-4567-89AB-0123456789AB"));
  EXPECT_TRUE(MIPackageRemoveStaleLeftovers(fOps, built, now).empty());
  EXPECT_TRUE(MIHasPackageBuildMarker(built, "0123ABCD-0123-4567-89AB-0123456789AB"));
}

// A save that stopped after copying its new master but before writing its archive leaves that
// master beside the backup pair, and a reopen recovers from the pair. The master no archive
// names is set aside under a temporary's name, which a later clean-up removes; no
// ".corrupted" file is made, so none is ever removed for lack of a twin.
TEST_F(MIPackageTest, TheMasterOfASaveThatNeverWroteItsArchiveGoesAsThatSavesTemporary) {
  std::filesystem::rename(File("project.zov"), File("project~.zov"));
  std::filesystem::rename(File("Master.mov"), File("Master~.mov"));
  WritePackageText(File("Master.mov"), "master v2");
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ::utimensat(AT_FDCWD, File("Master.mov").c_str(), old, 0);
  MIPosixFileOps ops;
  int version = 0;
  EXPECT_EQ(MIPackageOpen(ops, fPackage, OpenSteps(&version)), MIPackageOpenResult::kOpenedFromBackup);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(ReadText(File("Master.mov")), "master v1");
  EXPECT_FALSE(Has("Master.corrupted"));
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(fPackage))
    if (entry.path().filename().string().rfind(".Master.mov.saving-", 0) == 0)
      aside.push_back(entry.path().filename().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadText(File(aside[0])), "master v2");
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  EXPECT_EQ(MIPackageRemoveStaleLeftovers(ops, fPackage, now), aside);
  EXPECT_EQ(ReadText(File("project.zov")), "archive v1");
}

TEST(MIPackagePathTest, OverlapMeansTheSameFolderAnInsideOrAnOutside) {
  TestFolder folder("mi-package-path");
  const std::string package = folder.File("Song.ZOK");
  std::filesystem::create_directory(package);
  EXPECT_TRUE(MIPathOverlapsPackage(package, package));
  EXPECT_TRUE(MIPathOverlapsPackage(package + "/", package));
  EXPECT_TRUE(MIPathOverlapsPackage(package + "/copy.ZOK", package));
  EXPECT_TRUE(MIPathOverlapsPackage(folder.Path(), package));
  EXPECT_TRUE(MIPathOverlapsPackage(folder.Path() + "/./Song.ZOK", package));
  EXPECT_FALSE(MIPathOverlapsPackage(folder.File("Song copy.ZOK"), package));
  EXPECT_FALSE(MIPathOverlapsPackage(folder.File("Song.ZOKX"), package));
  std::filesystem::create_directory_symlink(package, folder.File("link"));
  EXPECT_TRUE(MIPathOverlapsPackage(folder.File("link/inner.ZOK"), package));
  EXPECT_TRUE(MIIsPackagePath("/a/Song.ZOK/"));
  EXPECT_TRUE(MIIsPackagePath("/a/Old.diviriz"));
  EXPECT_FALSE(MIIsPackagePath("/a/.ZOK"));
}

TEST(MIPackagePathTest, RemovingATreeRemovesLinksNotWhatTheyPointTo) {
  TestFolder folder("mi-package-tree");
  std::filesystem::create_directories(folder.File("tree/inner"));
  std::filesystem::create_directory(folder.File("kept"));
  WritePackageText(folder.File("kept/file"), "x");
  WritePackageText(folder.File("tree/inner/file"), "y");
  std::filesystem::create_directory_symlink(folder.File("kept"), folder.File("tree/link"));
  MIPosixFileOps ops;
  EXPECT_TRUE(MIRemoveTree(ops, folder.File("tree")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("tree")));
  EXPECT_EQ(ReadText(folder.File("kept/file")), "x");
}

TEST(MIFileOpsTest, ACopyReplacesInOneStepAndKeepsTheMode) {
  TestFolder folder("mi-fileops");
  std::string big(3 << 20, 'a');
  for (size_t i = 0; i < big.size(); i += 4097)
    big[i] = static_cast<char>('a' + i % 26);
  WritePackageText(folder.File("from"), big);
  ::chmod(folder.File("from").c_str(), 0640);
  WritePackageText(folder.File("to"), "old");
  MIPosixFileOps ops;
  ASSERT_TRUE(ops.copy(folder.File("from"), folder.File("to")));
  EXPECT_EQ(ReadText(folder.File("to")), big);
  struct stat info {};
  ASSERT_EQ(::stat(folder.File("to").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_FALSE(ops.copy(folder.File("missing"), folder.File("to")));
  EXPECT_EQ(ReadText(folder.File("to")), big);
  EXPECT_EQ(ops.list(folder.Path()).size(), 2u);
}

// The package reached by the descriptor of the folder held ("/proc/self/fd/N"): that path is
// the folder itself, never taken as a link, while in the package nothing but a regular file is
// copied, whatever stands at its name (a link to a file outside, a pipe, which is not waited
// on). A copy from a file's own descriptor path copies that file.
TEST(MIFileOpsTest, APackageReachedByItsDescriptorCopiesOnlyItsRegularFiles) {
  TestFolder folder("mi-fileops-held");
  const std::string package = folder.File("Song.ZOK");
  std::filesystem::create_directory(package);
  WritePackageText(folder.File("secret.txt"), "the user's own words");
  WritePackageText(package + "/Master.mov", "master v1");
  const std::shared_ptr<const PlatformPackageFolder> held = PlatformPackageFolder::Hold(package);
  ASSERT_NE(held, nullptr);
  const std::string in = held->PathBeneath();
  MIPosixFileOps ops;
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_TRUE(ops.setTimes(in, old[0], old[1]));
  const MIFileInfo info = ops.stat(in);
  EXPECT_TRUE(info.isFolder && !info.isSymlink);
  EXPECT_EQ(info.modificationTime.tv_sec, 1'000'000'000);
  ASSERT_TRUE(MIPackagePrepareWorkingMaster(ops, in));
  EXPECT_EQ(ReadText(package + "/WorkingMaster.mov"), "master v1");
  EXPECT_EQ(ops.stat(in).modificationTime.tv_sec, 1'000'000'000);

  const PlatformFileDescriptor own = held->HoldFile("Master.mov");
  ASSERT_TRUE(own);
  ASSERT_TRUE(ops.copy(PlatformDescriptorPath(own.Get()), in + "/copy.mov"));
  EXPECT_EQ(ReadText(package + "/copy.mov"), "master v1");
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } strangers[] = {
      {"a link to a file outside", [&](const std::string& path) { std::filesystem::create_symlink(folder.File("secret.txt"), path); }},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
  };
  for (const auto& stranger : strangers) {
    SCOPED_TRACE(stranger.what);
    std::filesystem::remove(package + "/Master.mov");
    stranger.plant(package + "/Master.mov");
    EXPECT_FALSE(ops.copy(in + "/Master.mov", in + "/WorkingMaster.mov"));
    EXPECT_FALSE(MIPackagePrepareWorkingMaster(ops, in));
    EXPECT_EQ(ReadText(package + "/WorkingMaster.mov"), "master v1");
  }
}

}  // namespace

namespace {

constexpr const char* kBuildId = "0123ABCD-0123-4567-89AB-0123456789AB";

std::string BuildIdNumbered(int n) {
  std::string id = kBuildId;
  id[id.size() - 1] = static_cast<char>('0' + n);
  return id;
}

}  // namespace

// What a Save To or a new document killed part way leaves beside its destination: the copy it
// was building (gigabytes, hidden) goes; the package it had moved aside to replace goes when its
// replacement stands, and takes its name back when it does not. A copy still being built or a
// replace still going on (its maker holds the lock, here or in another process), every name or
// kind of entry those builders never make, and every folder without its build's marker stay
// as they are.
TEST(MIPackageBuildsTest, WhatKilledCopiesLeftIsRemovedOrPutBackAndNothingElse) {
  TestFolder folder("mi-package-builds");
  MIPosixFileOps ops;
  auto makePackage = [&](const std::string& name, const std::string& text) {
    std::filesystem::create_directory(folder.File(name));
    WritePackageText(folder.File(name) + "/project.zov", text);
  };
  // What a builder makes: the folder with its build's marker.
  auto makeBuild = [&](const std::string& name, const std::string& id, const std::string& text) {
    makePackage(name, text);
    ASSERT_TRUE(MIWritePackageBuildMarker(folder.File(name), id));
  };
  makePackage("Song.ZOK", "the song");
  // Abandoned builds.
  const std::string saveToBuild = MIPackageBuildName("Song.ZOK", BuildIdNumbered(1), true);
  const std::string newDocBuild = MIPackageBuildName("Song.ZOK", BuildIdNumbered(2), false);
  EXPECT_EQ(saveToBuild, std::string(".Song.ZOK-") + BuildIdNumbered(1) + ".tmp");
  EXPECT_EQ(newDocBuild, std::string(".Song-") + BuildIdNumbered(2) + ".ZOK");
  makeBuild(saveToBuild, BuildIdNumbered(1), "half a copy");
  std::filesystem::create_directory(folder.File(saveToBuild) + "/media");
  WritePackageText(folder.File(saveToBuild) + "/media/0x1.mtga", "audio");
  makeBuild(newDocBuild, BuildIdNumbered(2), "half a new one");
  // Replaced, with the replacement in place.
  const std::string replacedBySaveTo = MIPackageAsideName("Song.ZOK", BuildIdNumbered(3), true);
  const std::string replacedByNew = MIPackageAsideName("Song.ZOK", BuildIdNumbered(4), false);
  EXPECT_EQ(replacedBySaveTo, std::string(".Song.ZOK-") + BuildIdNumbered(3) + ".old");
  EXPECT_EQ(replacedByNew, std::string(".Song-") + BuildIdNumbered(4) + "-old");
  makeBuild(replacedBySaveTo, BuildIdNumbered(3), "the song before");
  makeBuild(replacedByNew, BuildIdNumbered(4), "the song before that");
  // Moved aside, and the copy never took its name.
  makeBuild(MIPackageAsideName("Tune.ZOK", BuildIdNumbered(5), true), BuildIdNumbered(5), "the tune");
  makeBuild(MIPackageAsideName("Air.ZOK", BuildIdNumbered(6), false), BuildIdNumbered(6), "the air");
  // Still being built, by this process and by another.
  const std::string building = MIPackageBuildName("Song.ZOK", BuildIdNumbered(7), true);
  const std::string buildingElsewhere = MIPackageBuildName("Song.ZOK", BuildIdNumbered(8), true);
  makeBuild(building, BuildIdNumbered(7), "copying");
  makeBuild(buildingElsewhere, BuildIdNumbered(8), "copying there");
  // Moved aside by a replace that another process is making now: its replacement is not in
  // place yet, and the package must not come back under its name meanwhile.
  const std::string replacingElsewhere = MIPackageAsideName("Live.ZOK", BuildIdNumbered(8), true);
  makeBuild(replacingElsewhere, BuildIdNumbered(8), "replaced there");
  MIPackageLockResult result = MIPackageLockResult::kUnavailable;
  const auto buildLock = MIPackageLock::acquire(folder.File(building), &result);
  ASSERT_EQ(result, MIPackageLockResult::kLocked);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    MIPackageLockResult childResult = MIPackageLockResult::kUnavailable;
    const auto lock = MIPackageLock::acquire(folder.File(buildingElsewhere), &childResult);
    const auto asideLock = MIPackageLock::acquire(folder.File(replacingElsewhere), &childResult);
    (void)!::write(ready[1], "y", 1);
    for (;;)
      ::pause();
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  // Not the builders' names or kinds.
  const std::vector<std::string> others = {
      std::string("Song.ZOK-") + kBuildId + ".tmp",                 // not hidden
      ".Song.ZOK-0123abcd-0123-4567-89ab-0123456789ab.tmp",         // not the identifier's case
      ".Song.ZOK-0123ABCD-0123-3567-89AB-0123456789AB.tmp",         // not a version 4 identifier
      ".Song.ZOK-backup.tmp",                                       // no identifier
      std::string(".notes-") + kBuildId + ".tmp",                   // a Save To only makes packages
      std::string(".Song.ZOK-") + kBuildId + ".bak",                // another ending
  };
  for (const std::string& name : others)
    makePackage(name, "the user's");
  // Folders of a person's that merely carry a build's name: no marker, another build's
  // marker, a marker that is a link to a real one, a marker that says something else.
  const std::string unmarkedBuild = MIPackageBuildName("Song.ZOK", "ABCDEF01-2345-4678-9ABC-DEF012345670", true);
  const std::string unmarkedAside = MIPackageAsideName("Notes.ZOK", "ABCDEF01-2345-4678-9ABC-DEF012345671", false);
  const std::string otherMarker = MIPackageBuildName("Song.ZOK", "ABCDEF01-2345-4678-9ABC-DEF012345678", false);
  const std::string linkedMarker = MIPackageAsideName("Song.ZOK", "ABCDEF01-2345-4678-9ABC-DEF012345679", true);
  const std::string wrongMarker = MIPackageAsideName("Song.ZOK", "ABCDEF01-2345-4678-9ABC-DEF01234567A", false);
  const std::vector<std::string> lookAlikes = {unmarkedBuild, unmarkedAside, otherMarker, linkedMarker, wrongMarker};
  for (const std::string& name : lookAlikes)
    makePackage(name, "the user's");
  ASSERT_TRUE(MIWritePackageBuildMarker(folder.File(otherMarker), BuildIdNumbered(2)));
  std::filesystem::create_symlink(folder.File(saveToBuild) + "/" + kMIPackageBuildMarker,
                                  folder.File(linkedMarker) + "/" + kMIPackageBuildMarker);
  WritePackageText(folder.File(wrongMarker) + "/" + kMIPackageBuildMarker, "mine");
  const std::string fileBuild = std::string(".Song.ZOK-") + BuildIdNumbered(9) + ".tmp";
  WritePackageText(folder.File(fileBuild), "a file, not a folder");
  const std::string linkBuild = std::string(".Song.ZOK-") + BuildIdNumbered(0) + ".tmp";
  std::filesystem::create_directory_symlink(folder.File("Song.ZOK"), folder.File(linkBuild));

  std::vector<std::string> done = MIRemoveAbandonedPackageBuilds(ops, folder.Path());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  std::sort(done.begin(), done.end());
  std::vector<std::string> expected = {saveToBuild,
                                       newDocBuild,
                                       replacedBySaveTo,
                                       replacedByNew,
                                       MIPackageAsideName("Tune.ZOK", BuildIdNumbered(5), true),
                                       MIPackageAsideName("Air.ZOK", BuildIdNumbered(6), false)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(done, expected);
  for (const std::string& name : {saveToBuild, newDocBuild, replacedBySaveTo, replacedByNew})
    EXPECT_FALSE(std::filesystem::exists(folder.File(name))) << name;
  EXPECT_EQ(ReadText(folder.File("Song.ZOK/project.zov")), "the song");
  EXPECT_EQ(ReadText(folder.File("Tune.ZOK/project.zov")), "the tune");
  EXPECT_EQ(ReadText(folder.File("Air.ZOK/project.zov")), "the air");
  EXPECT_EQ(ReadText(folder.File(building) + "/project.zov"), "copying");
  EXPECT_EQ(ReadText(folder.File(buildingElsewhere) + "/project.zov"), "copying there");
  EXPECT_EQ(ReadText(folder.File(replacingElsewhere) + "/project.zov"), "replaced there");
  EXPECT_FALSE(std::filesystem::exists(folder.File("Live.ZOK")));
  for (const std::string& name : others)
    EXPECT_EQ(ReadText(folder.File(name) + "/project.zov"), "the user's") << name;
  for (const std::string& name : lookAlikes)
    EXPECT_EQ(ReadText(folder.File(name) + "/project.zov"), "the user's") << name;
  // A package put back loses the marker it was moved aside with.
  for (const char* back : {"Tune.ZOK", "Air.ZOK"})
    EXPECT_FALSE(std::filesystem::exists(folder.File(back) + "/" + kMIPackageBuildMarker)) << back;
  EXPECT_EQ(ReadText(folder.File(fileBuild)), "a file, not a folder");
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File(linkBuild)));
  EXPECT_EQ(ReadText(folder.File("Song.ZOK/project.zov")), "the song");
}

// A name too long to take the identifier beside it is cut between characters, never inside
// one: the names of a build and of a package moved aside are UTF-8 as the name was (as the
// file dialogs and file managers show them), keep as much of the name as fits, and are read
// back as the builder's own.
TEST(MIPackageBuildsTest, ALongNameIsCutBetweenItsCharacters) {
  // A folder entry's 255 bytes less the dot, the dash, the identifier and four bytes.
  constexpr size_t kRoom = 255 - 1 - 1 - 36 - 4;
  for (const std::string character : {"\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"})
    for (const bool saveTo : {true, false}) {
      // A Save To keeps the extension within the room.
      const size_t fits = saveTo ? kRoom - 4 : kRoom;
      // The cut falls `into` bytes into the character (at its start, ..., just after it).
      for (size_t into = 0; into <= character.size(); ++into) {
        const std::string head = std::string(fits - into, 'n') + character + std::string(40, 'x');
        const std::string kept = head.substr(0, into == character.size() ? fits : fits - into);
        for (const bool aside : {false, true}) {
          const std::string made = aside ? MIPackageAsideName(head + ".ZOK", kBuildId, saveTo)
                                         : MIPackageBuildName(head + ".ZOK", kBuildId, saveTo);
          SCOPED_TRACE(std::to_string(character.size()) + "-byte character, cut " + std::to_string(into) +
                       " bytes into it, " + (saveTo ? "Save To" : "new document") + (aside ? ", aside" : ", build"));
          EXPECT_LE(made.size(), 255u);
          EXPECT_TRUE(ZzUTF16Length(made).has_value()) << "the name is cut inside a character";
          EXPECT_EQ(made.rfind("." + kept + (saveTo ? ".ZOK-" : "-") + kBuildId, 0), 0u) << made;
          std::string finalName, identifier;
          EXPECT_EQ(MIClassifyPackageBuildName(made, &finalName, &identifier),
                    aside ? MIPackageBuildKind::kAside : MIPackageBuildKind::kBuild);
          EXPECT_EQ(identifier, kBuildId);
        }
      }
    }
}
