// The chunk file table: its record, old documents, and the clean-up that must only ever
// remove the package's own internal files.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>

#include "Platform/BigEndian.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEMTGAWave.h"
#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "support/TestDocumentArchive.h"
#include "support/NoiseWave.h"
#include "support/TestFolder.h"
#include "support/PackageFolderAt.h"
#include "support/RenamedPackage.h"

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "x"; }
std::string ChunkTableFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class MEAudioChunkFileManagerTest : public ::testing::Test {
 protected:
  std::string Chunk(int index) const { return MEMTGAAudioFile::GetChunkFilePath(fFolder.Path(), index); }

  TestFolder fFolder{"chunktable"};
  TVostDoc fDoc{48000, fFolder.Path().c_str()};
  MEAudioChunkFileManager* fManager = fDoc.GetAudioChunkFileManager();
};

// The clean-up removes the files of unused entries, and of entries this process made and
// discarded; files beyond the table that another session wrote (one that ended before a
// save leaves its recordings so) are not its own.
TEST_F(MEAudioChunkFileManagerTest, DeleteUnusedFilesRemovesUnusedAndDiscardedFilesOnly) {
  fManager->AllocateNewZeroRefMTGAChunkIndex();
  fManager->AllocateNewZeroRefMTGAChunkIndex();
  fManager->AllocateNewZeroRefMTGAChunkIndex();
  for (int i : {0, 1, 2, 3, 5}) Touch(Chunk(i));
  fManager->DiscardUnusedEntry(2);
  const MEAudioChunk held(&fDoc, 0, 0, 10);
  EXPECT_EQ(fManager->DeleteUnusedFiles(), 2);
  EXPECT_TRUE(Exists(Chunk(0)));
  EXPECT_FALSE(Exists(Chunk(1)));
  EXPECT_FALSE(Exists(Chunk(2)));
  EXPECT_TRUE(Exists(Chunk(3)));
  EXPECT_TRUE(Exists(Chunk(5)));
}

// What an import undone for good made goes: from the given entry on, the file of an unused
// internal entry and the link of an unused external one that lies in the project folder. An
// entry a chunk still uses, one before the first, a link elsewhere and the sound a link
// leads to stay.
TEST_F(MEAudioChunkFileManagerTest, ForgettingUnusedEntriesRemovesOnlyTheirFilesAndLinksInTheFolder) {
  TestFolder outside{"chunktable-sounds"};
  const std::string sound = outside.Path() + "/take.wav";
  Touch(sound);
  const auto entryLinkedFrom = [&](const std::string& link) {
    EXPECT_EQ(::symlink(sound.c_str(), link.c_str()), 0);
    const MEAudioChunkFileIndex index = fManager->AllocateNewZeroRefMTGAChunkIndex();
    fManager->SetChunkFileExternalSFP(index, link.c_str());
    return index;
  };
  const MEAudioChunkFileIndex before = fManager->AllocateNewZeroRefMTGAChunkIndex();
  Touch(Chunk(before));
  const MEAudioChunkFileIndex first = fManager->AllocateNewZeroRefMTGAChunkIndex();
  Touch(Chunk(first));
  const MEAudioChunkFileIndex used = fManager->AllocateNewZeroRefMTGAChunkIndex();
  Touch(Chunk(used));
  const MEAudioChunk chunk(&fDoc, used, 0, 10);
  const std::string link = fFolder.Path() + "/take.wav";
  entryLinkedFrom(link);
  const std::string linkElsewhere = outside.Path() + "/take-link.wav";
  const MEAudioChunkFileIndex elsewhere = entryLinkedFrom(linkElsewhere);
  const MEAudioChunkFileIndex last = fManager->AllocateNewZeroRefMTGAChunkIndex();
  Touch(Chunk(last));

  EXPECT_EQ(fManager->ForgetUnusedEntriesFrom(first), 3);
  EXPECT_TRUE(Exists(Chunk(before)));
  EXPECT_FALSE(Exists(Chunk(first)));
  EXPECT_TRUE(Exists(Chunk(used)));
  EXPECT_FALSE(Exists(link));
  EXPECT_TRUE(Exists(sound));
  EXPECT_TRUE(Exists(linkElsewhere));
  EXPECT_FALSE(Exists(Chunk(last)));
  // The entries left are the ones kept: the last ones leave the table, so that their
  // numbers are given again.
  EXPECT_EQ(fManager->GetNbChunkFileInfos(), long(elsewhere) + 1);
  EXPECT_EQ(fManager->GetRefCount(used), 1);
  ASSERT_NE(fManager->GetChunkFileInfo(elsewhere), nullptr);
  EXPECT_EQ(fManager->GetChunkFileInfo(elsewhere)->fPath, linkElsewhere);
}

TEST_F(MEAudioChunkFileManagerTest, NewChunksAreCountedAndIndexesNeverReused) {
  {
    const MEAudioChunk chunk = fManager->AllocateNewZeroRefMTGAChunk();
    EXPECT_EQ(chunk.GetFileIndex(), 0);
    EXPECT_EQ(chunk.GetStart(), 0);
    EXPECT_EQ(chunk.GetDuration(), 0);
    EXPECT_EQ(fManager->GetRefCount(0), 1);
  }
  EXPECT_EQ(fManager->GetRefCount(0), 0);
  fManager->DeleteUnusedFiles();
  EXPECT_EQ(fManager->GetNewIndex(), 1);
  fManager->RetainFile(-1);
  fManager->ReleaseFile(-1);
  EXPECT_EQ(fManager->GetRefCount(1), 0);
}

TEST_F(MEAudioChunkFileManagerTest, NeverRemovesExternalFilesLinksOrFilesOutsideTheFolder) {
  TestFolder outside("outside");
  const std::string precious = outside.File("precious.wav");
  Touch(precious);
  const MEAudioChunkFileIndex external = fManager->AllocateNewZeroRefMTGAChunkIndex();
  fManager->SetChunkFileExternalSFP(external, precious.c_str());
  // A link planted under the next internal name points outside the package.
  ASSERT_EQ(::symlink(precious.c_str(), Chunk(1).c_str()), 0);
  fManager->DeleteUnusedFiles();
  EXPECT_TRUE(Exists(precious));
  EXPECT_TRUE(Exists(Chunk(1)));
  EXPECT_EQ(fManager->GetSFPPath(external), precious);
  EXPECT_FALSE(fManager->IsChunkFileMTGA(external));
}

// Making the project self-contained copies every sound in use that lies outside the package,
// whether named by its path or through a link of the package; a folder beside the package
// whose name only begins with the package's ("Song.ZOK2" beside "Song.ZOK") is outside it.
// What already lies in the package stays where it is, and the originals are left alone. A
// sound's sidecar is copied with it.
TEST_F(MEAudioChunkFileManagerTest, SelfContainedCopiesTheSoundsOfAFolderWhoseNameExtendsThePackages) {
  TestFolder parent("chunktable-siblings");
  const std::string package = parent.File("Song.ZOK");
  const std::string sibling = parent.File("Song.ZOK2");
  ASSERT_TRUE(std::filesystem::create_directory(package));
  ASSERT_TRUE(std::filesystem::create_directory(sibling));
  TVostDoc doc(48000, package.c_str());
  MEAudioChunkFileManager* manager = doc.GetAudioChunkFileManager();
  struct Sound {
    const char* what;
    std::string file;  // where the sound lies
    std::string link;  // the link of the package the entry names, or none
    bool copied;
  } sounds[] = {
      {"by its path, beside the package", sibling + "/take.wav", "", true},
      {"through a link, beside the package", sibling + "/linked.wav", package + "/linked.wav", true},
      {"by its path, in the package", package + "/inside.wav", "", false},
  };
  std::vector<MEAudioChunk> used;
  std::vector<MEAudioChunkFileIndex> entries;
  std::map<std::string, std::string> bytes;
  unsigned seed = 1;
  for (const Sound& sound : sounds) {
    // Real sounds: a copy takes only a file that reads as the sound it is named as.
    ASSERT_TRUE(WriteNoiseWaveFile(sound.file, 480, seed++));
    bytes[sound.what] = ChunkTableFileText(sound.file);
    if (!sound.link.empty()) ASSERT_EQ(::symlink(sound.file.c_str(), sound.link.c_str()), 0);
    const MEAudioChunkFileIndex index = manager->AllocateNewZeroRefMTGAChunkIndex();
    manager->SetChunkFileExternalSFP(index, (sound.link.empty() ? sound.file : sound.link).c_str());
    entries.push_back(index);
    used.emplace_back(&doc, index, 0, 10);
  }

  // A sound's sidecar (its resource fork and Finder information) goes with it.
  std::ofstream(sibling + "/._take.wav", std::ios::binary) << "the resource fork of take.wav";

  EXPECT_EQ(manager->ExternalFilesInUseOutside(package).size(), 2u);
  ASSERT_TRUE(doc.MakeProjectSelfContained(nullptr));
  EXPECT_EQ(ChunkTableFileText(package + "/._take.wav"), "the resource fork of take.wav");
  EXPECT_FALSE(std::filesystem::exists(package + "/._linked.wav"));
  for (size_t i = 0; i < std::size(sounds); ++i) {
    const Sound& sound = sounds[i];
    SCOPED_TRACE(sound.what);
    const std::string played = manager->GetSFPPath(entries[i]);
    EXPECT_EQ(std::filesystem::canonical(played).parent_path(), std::filesystem::canonical(package))
        << "the entry still plays " << played;
    EXPECT_EQ(ChunkTableFileText(played), bytes[sound.what]);
    EXPECT_EQ(ChunkTableFileText(sound.file), bytes[sound.what]);
    if (!sound.copied) EXPECT_EQ(played, sound.file);
  }
  EXPECT_TRUE(manager->ExternalFilesInUseOutside(package).empty());
}

// The sounds copied by Make Project Self-Contained go into the folder the document holds: with
// the package renamed and a copy put at the path the document last knew, the sound through
// the package's link and the one by its path land in the renamed package, its link replaced
// by the sound, and the copy at the old path stays as it was made. A name taken in the package
// (a link to a file of the user's) is passed over for a free one, never written through.
TEST_F(MEAudioChunkFileManagerTest, SelfContainedCopiesGoIntoTheRenamedPackageNeverTheCopyAtItsOldPath) {
  TestFolder parent("chunktable-renamed");
  const std::string package = parent.File("Song.ZOK"), media = parent.File("media");
  ASSERT_TRUE(std::filesystem::create_directory(package));
  ASSERT_TRUE(std::filesystem::create_directory(media));
  const std::string secret = media + "/secret.txt";
  std::ofstream(secret) << "the user's own\n";
  TVostDoc doc(48000, package.c_str());
  MEAudioChunkFileManager* manager = doc.GetAudioChunkFileManager();
  ASSERT_TRUE(WriteNoiseWaveFile(media + "/take.wav", 480, 1));
  ASSERT_TRUE(WriteNoiseWaveFile(media + "/linked.wav", 480, 2));
  ASSERT_EQ(::symlink((media + "/linked.wav").c_str(), (package + "/linked.wav").c_str()), 0);
  // The sound's own name in the package is taken by a link a sender planted.
  ASSERT_EQ(::symlink(secret.c_str(), (package + "/take.wav").c_str()), 0);
  std::vector<MEAudioChunk> used;
  for (const std::string& path : {media + "/take.wav", package + "/linked.wav"}) {
    const MEAudioChunkFileIndex index = manager->AllocateNewZeroRefMTGAChunkIndex();
    manager->SetChunkFileExternalSFP(index, path.c_str());
    used.emplace_back(&doc, index, 0, 10);
  }
  const RenamedPackage renamed(package, parent.File("Song renamed.ZOK"));
  ASSERT_TRUE(doc.MakeProjectSelfContained(nullptr));
  EXPECT_TRUE(renamed.CopyUntouched()) << "written into the copy at the old path";
  const std::map<std::string, std::string> tree = PackageTreeOf(renamed.Path());
  EXPECT_EQ(tree.at("linked.wav"), ChunkTableFileText(media + "/linked.wav"));
  EXPECT_EQ(tree.at("take_2.wav"), ChunkTableFileText(media + "/take.wav"));
  EXPECT_EQ(tree.at("take.wav"), "-> " + secret);
  EXPECT_EQ(ChunkTableFileText(secret), "the user's own\n");
}

// A table written with an entry that is external, has a path and claims to be deletable.
std::vector<uint8_t> CraftedTable(const std::string& path, unsigned long version) {
  std::vector<uint8_t> block(path.size() + 256);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  const long one = 1, zero = 0, length = static_cast<long>(path.size() + 1);
  writer.WriteSInt32(one);
  writer.WriteSInt32(zero);
  if (version >= 0x10035) writer.WriteSInt32(one);
  writer.WriteSInt32(length);
  writer.WriteRawData(path.c_str(), static_cast<unsigned long>(length));
  writer.WriteSInt32(one);
  block.resize(writer.GetSizeWritten());
  return block;
}

TEST_F(MEAudioChunkFileManagerTest, AnExternalEntryReadAsDeletableIsNeverRemoved) {
  TestFolder outside("outside");
  const std::string precious = outside.File("precious.aif");
  Touch(precious);
  for (const std::string& path : {precious, Chunk(0)}) {
    TVostDoc doc(48000, fFolder.Path().c_str());
    // Outside a top-level read the file version is 0, so the entry has no alias flag.
    std::vector<uint8_t> old = CraftedTable(path, 0);
    old.push_back(0);
    VostMemArchiveHandler oldReader(old.data(), old.size(), false);
    doc.GetAudioChunkFileManager()->ReadFromArchive(&oldReader);
    const MEChunkFileInfo* info = doc.GetAudioChunkFileManager()->GetChunkFileInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->fDeletable);
    EXPECT_FALSE(info->fInternal);
    Touch(Chunk(0));
    doc.GetAudioChunkFileManager()->DeleteUnusedFiles();
    EXPECT_TRUE(Exists(path));
  }
}

// A stored path holds at most 4096 bytes with its terminating zero; a longer one is a
// damaged table and the read is refused.
TEST_F(MEAudioChunkFileManagerTest, AStoredPathOfMoreThan4096BytesIsRefused) {
  for (size_t bytes : {size_t{4096}, size_t{4097}}) {
    SCOPED_TRACE(bytes);
    TVostDoc doc(48000, fFolder.Path().c_str());
    const std::string path = "/" + std::string(bytes - 2, 'p');
    std::vector<uint8_t> table = CraftedTable(path, 0);
    table.push_back(0);
    VostMemArchiveHandler reader(table.data(), table.size(), false);
    bool refused = false;
    try {
      doc.GetAudioChunkFileManager()->ReadFromArchive(&reader);
    } catch (const VostArchiveReadError&) {
      refused = true;
    }
    EXPECT_EQ(refused, bytes > 4096);
    if (refused)
      EXPECT_EQ(reader.GetFailureReason(), "a chunk file path of 4097 bytes");
    else
      EXPECT_EQ(doc.GetAudioChunkFileManager()->GetPath(0), path);
  }
}

// An entry that a chunk still uses outlives a request to discard it: the chunk keeps its
// file, and the table keeps its size.
TEST_F(MEAudioChunkFileManagerTest, DiscardingAnEntryAChunkStillUsesKeepsIt) {
  TestFolder outside("outside");
  const std::string theirs = outside.File("theirs.wav");
  Touch(theirs);
  const MEAudioChunkFileIndex external = fManager->AllocateNewZeroRefMTGAChunkIndex();
  fManager->SetChunkFileExternalSFP(external, theirs.c_str());
  const MEAudioChunkFileIndex last = fManager->AllocateNewZeroRefMTGAChunkIndex();
  {
    const MEAudioChunk usesExternal(&fDoc, external, 0, 10);
    const MEAudioChunk usesLast(&fDoc, last, 0, 10);
    fManager->DiscardUnusedEntry(external);
    EXPECT_FALSE(fManager->IsChunkFileMTGA(external));
    EXPECT_EQ(usesExternal.GetSFPPath(), theirs);
    fManager->DiscardUnusedEntry(last);
    EXPECT_EQ(fManager->GetNbChunkFileInfos(), 2);
    EXPECT_EQ(fManager->GetRefCount(last), 1);
  }
  // Unused now, the last entry leaves the table.
  fManager->DiscardUnusedEntry(last);
  EXPECT_EQ(fManager->GetNbChunkFileInfos(), 1);
}

// A table that lists the user's own file under an internal name as not deletable (as a
// document made elsewhere may): saved, reopened and cleaned up, the project folder still
// holds that file byte for byte, while a deletable leftover beside it goes.
TEST_F(MEAudioChunkFileManagerTest, AFileListedAsNotDeletableSurvivesTheCleanUpAfterASave) {
  VostRegisterDocumentModelClasses();
  std::vector<uint8_t> theirs(3000);
  for (size_t i = 0; i < theirs.size(); ++i) theirs[i] = static_cast<uint8_t>(i * 7 + 3);
  TestFolder::WriteBytes(Chunk(0), theirs);
  Touch(Chunk(1));
  // The table as read: entry 0 internal, without a path, not deletable; entry 1 deletable.
  std::vector<uint8_t> table(256);
  VostMemArchiveHandler writer(table.data(), table.size(), true);
  writer.WriteSInt32(2);
  for (long deletable : {0L, 1L}) {
    writer.WriteSInt32(1L);
    writer.WriteSInt32(0L);
    writer.WriteSInt32(deletable);
  }
  // What follows the table in a document (the count check reckons with at least 32
  // bytes an entry).
  table.resize(writer.GetSizeWritten() + 64);
  VostMemArchiveHandler reader(table.data(), table.size(), false);
  fManager->ReadFromArchive(&reader);
  ASSERT_FALSE(fManager->GetChunkFileInfo(0)->fDeletable);
  ASSERT_TRUE(fManager->GetChunkFileInfo(1)->fDeletable);

  const std::string file = fFolder.File("Project.zov");
  TestFolder::WriteBytes(file, SaveDocumentToBytes(fDoc));
  std::unique_ptr<TVostDoc> reopened = ReadDocumentFromBytes(TestFolder::ReadBytes(file), fFolder.Path());
  ASSERT_NE(reopened, nullptr);
  ASSERT_EQ(reopened->GetAudioChunkFileManager()->GetNbChunkFileInfos(), 2);
  EXPECT_FALSE(reopened->GetAudioChunkFileManager()->GetChunkFileInfo(0)->fDeletable);
  reopened->DeleteUnusedFiles();
  EXPECT_EQ(TestFolder::ReadBytes(Chunk(0)), theirs);
  EXPECT_FALSE(Exists(Chunk(1)));
  fDoc.DeleteUnusedFiles();
  EXPECT_EQ(TestFolder::ReadBytes(Chunk(0)), theirs);
}

TEST_F(MEAudioChunkFileManagerTest, AnExternalEntryPlaysTheTargetOfItsLinkFile) {
  TestFolder outside("outside");
  const std::string sound = outside.File("a.wav");
  Touch(sound);
  const std::string link = fFolder.File("a.aif");
  ASSERT_EQ(::symlink(sound.c_str(), link.c_str()), 0);
  const MEAudioChunkFileIndex index = fManager->AllocateNewZeroRefMTGAChunkIndex();
  fManager->SetChunkFileExternalSFP(index, link.c_str());
  EXPECT_EQ(fManager->GetPath(index), link);
  EXPECT_EQ(fManager->GetSFPPath(index), sound);
  EXPECT_EQ(MEAudioChunk(&fDoc, index, 0, 1).GetSFPPath(), sound);
}

// Whatever sits at the next chunk name (a package someone sent may hold a link there) is
// passed over and left as it was: the new file goes to the next free name, and nothing is
// written through a link, nor is the link or the folder removed.
TEST_F(MEAudioChunkFileManagerTest, NewChunkFilesPassOverEveryEntryAndWriteThroughNone) {
  TestFolder outside("outside");
  const std::string precious = outside.File("precious.txt");
  Touch(precious);
  const struct {
    const char* kind;
    std::function<void(const std::string&)> plant;
  } kinds[] = {
      {"link to an outside file", [&](const std::string& at) { ASSERT_EQ(::symlink(precious.c_str(), at.c_str()), 0); }},
      {"dangling link",
       [&](const std::string& at) { ASSERT_EQ(::symlink(outside.File("none").c_str(), at.c_str()), 0); }},
      {"folder", [](const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); }},
      {"fifo", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.kind);
    const MEAudioChunkFileIndex planted = MEAudioChunkFileIndex(fManager->GetNbChunkFileInfos());
    kind.plant(Chunk(planted));
    struct stat before {};
    ASSERT_EQ(::lstat(Chunk(planted).c_str(), &before), 0);

    const MEAudioChunk chunk = fManager->AllocateNewZeroRefMTGAChunk();
    EXPECT_EQ(chunk.GetFileIndex(), planted + 1);
    MEMTGAAudioFile file;
    ASSERT_TRUE(file.OpenSaveNewChunkFile(&fDoc, chunk, 1).IsOK());
    ASSERT_TRUE(file.Close().IsOK());

    struct stat after {};
    ASSERT_EQ(::lstat(Chunk(planted).c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::ifstream in(precious);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
    EXPECT_FALSE(Exists(outside.File("none")));
    // Neither is the clean-up after a save any danger to it.
    fManager->DeleteUnusedFiles();
    EXPECT_TRUE(Exists(Chunk(planted)));
  }
  // Both writers refuse a name that is taken rather than write through it or replace it.
  MEMTGAAudioFile file;
  EXPECT_EQ(file.OpenSaveMTGA(Chunk(0).c_str(), 48000, 1, kMEMTGAAudioFileFmtFloat32).code,
            kVostErrCannotOpenFileForWriting);
  EXPECT_EQ(file.OpenSaveNewChunkFile(&fDoc, MEAudioChunk(&fDoc, 0, 0, 0), 1).code, kVostErrCannotOpenFileForWriting);
  std::ifstream in(precious);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

// A session that recorded or imported, then ended without saving, leaves files numbered
// beyond the saved table. New entries pass over them, and no clean-up removes them.
TEST_F(MEAudioChunkFileManagerTest, NewEntriesPassOverFilesLeftBeyondTheTable) {
  fManager->AllocateNewZeroRefMTGAChunkIndex();
  const MEAudioChunk held(&fDoc, 0, 0, 10);
  for (int i : {0, 1, 2}) Touch(Chunk(i));

  const MEAudioChunk fresh = fManager->AllocateNewZeroRefMTGAChunk();
  EXPECT_EQ(fresh.GetFileIndex(), 3);
  for (MEAudioChunkFileIndex i : {1, 2}) {
    EXPECT_TRUE(fManager->IsChunkFileMTGA(i));
    EXPECT_EQ(fManager->GetRefCount(i), 0);
  }
  MEMTGAAudioFile file;
  ASSERT_TRUE(file.OpenSaveNewChunkFile(&fDoc, fresh, 1).IsOK());
  ASSERT_TRUE(file.Close().IsOK());

  fManager->DeleteUnusedFiles();
  EXPECT_TRUE(Exists(Chunk(0)));
  EXPECT_TRUE(Exists(Chunk(1)));
  EXPECT_TRUE(Exists(Chunk(2)));
  EXPECT_TRUE(Exists(Chunk(3)));
  // What is found at an open beyond the table is set aside, out of the clean-up's way; the
  // files of entries (in use, or passed over and so kept) stay.
  Touch(Chunk(5));
  const std::vector<VostRecoveredFile> moved = fManager->SetAsideUnsavedFiles();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].path, std::string(kVostSetAsideFolder) + "/mtgaudiochunk0x5.mtga");
  for (int i : {0, 1, 2, 3}) EXPECT_TRUE(Exists(Chunk(i)));
  EXPECT_FALSE(Exists(Chunk(5)));
  EXPECT_TRUE(Exists(fFolder.File(moved.at(0).path)));
}

TEST_F(MEAudioChunkFileManagerTest, AnEntryWithATwoCharacterPathIsA39ByteRecord) {
  MEChunkFileInfo info;
  info.fInternal = false;
  info.fPath = "ab";
  std::vector<uint8_t> block(256);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(info.WriteToArchive(&writer));
  block.resize(writer.GetSizeWritten());
  const std::vector<uint8_t> expected = {0, 0, 7, 0xB5, 0, 0, 0, 0, 0, 0, 7, 0xB5, 0, 0, 0, 0,
                                         0, 0, 7, 0xB5, 0, 0, 0, 3, 0, 0, 7, 0xB7, 'a', 'b', 0,
                                         0, 0, 7, 0xB5, 0, 0, 0, 1};
  EXPECT_EQ(block, expected);
}

TEST_F(MEAudioChunkFileManagerTest, OldDocumentsGetTheirInternalEntriesFromACount) {
  fManager->SetOldStyleRefsUpToExc(3);
  ASSERT_EQ(fManager->GetNbChunkFileInfos(), 3);
  for (MEAudioChunkFileIndex i = 0; i < 3; ++i) {
    EXPECT_TRUE(fManager->IsChunkFileMTGA(i));
    EXPECT_TRUE(fManager->GetChunkFileInfo(i)->fDeletable);
    EXPECT_EQ(fManager->GetRefCount(i), 0);
    EXPECT_EQ(fManager->GetPath(i), Chunk(i));
  }
  fManager->SetOldStyleRefsUpToExc(5);
  EXPECT_EQ(fManager->GetNbChunkFileInfos(), 3);
}

}  // namespace

namespace {

// A recording as the recorder leaves it when the program is killed: the header written at
// the start (frame count 0), the frames after it, and part of a frame at the end.
std::vector<float> WriteKilledRecording(const std::string& path, uint32_t channels, long frames) {
  uint8_t header[MEMTGAAudioFile::kHeaderSize] = {};
  StoreBE32(header, MEMTGAAudioFile::kMagic);
  StoreBE32(header + 4, MEMTGAAudioFile::kVersion);
  StoreBE32(header + 8, 44100);
  StoreBE32(header + 12, channels);
  StoreBE32(header + 16, kMEMTGAAudioFileFmtFloat32);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  std::vector<float> samples(size_t(frames) * channels);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = float((i * 7919) % 2001) / 1000.0f - 1.0f;
    uint8_t sample[4];
    StoreBEFloat(sample, samples[i]);
    bytes.append(reinterpret_cast<const char*>(sample), 4);
  }
  // Part of a frame that the kill cut short.
  bytes.append("\x3f\x80", 2);
  std::ofstream(path, std::ios::binary) << bytes;
  return samples;
}

}  // namespace

// What a killed recorder leaves becomes a WAVE file of the same rate, channels and samples:
// the import's own reader and libsndfile read every frame back. A name that is taken, or a
// file that is no recording, gives no WAVE file and leaves nothing behind.
TEST_F(MEAudioChunkFileManagerTest, AKilledRecordingBecomesAWaveFileWithEverySample) {
  for (const uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    const std::string take = fFolder.File("take" + std::to_string(channels) + ".mtga");
    const std::vector<float> samples = WriteKilledRecording(take, channels, 30000);
    MEMTGAAudioFile read;
    ASSERT_TRUE(read.OpenReadMTGA(take.c_str()).IsOK());
    EXPECT_EQ(read.GetNbFrames(), 0);  // what the header says
    read.Close();
    EXPECT_EQ(MEMTGAFramesPresent(take), 30000);

    const std::string wave = fFolder.File("take" + std::to_string(channels) + ".wav");
    const MEMTGAWaveResult result = MEWriteMTGAAsWave(take, wave);
    ASSERT_TRUE(result.ok) << result.failure;
    EXPECT_EQ(result.frames, 30000);
    MESFPAudioFile imported;
    ASSERT_TRUE(imported.OpenRead(wave.c_str()).IsOK());
    EXPECT_EQ(imported.GetNbFrames(), 30000);
    SF_INFO info{};
    SNDFILE* file = sf_open(wave.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, int(channels));
    std::vector<float> back(samples.size() + 16);
    EXPECT_EQ(sf_readf_float(file, back.data(), 30016), 30000);
    sf_close(file);
    back.resize(samples.size());
    EXPECT_TRUE(back == samples);

    const std::string before = [&] {
      std::ifstream in(wave, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_FALSE(MEWriteMTGAAsWave(take, wave).ok);
    std::ifstream in(wave, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  }
  Touch(fFolder.File("junk.mtga"));
  EXPECT_FALSE(MEWriteMTGAAsWave(fFolder.File("junk.mtga"), fFolder.File("junk.wav")).ok);
  EXPECT_FALSE(Exists(fFolder.File("junk.wav")));
  for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
    EXPECT_EQ(entry.path().filename().string().find("converting"), std::string::npos) << entry.path();
}

// A disk that fills while the WAVE file is written: the conversion says the file could not be
// written, not that it reads back wrong, and leaves nothing at the destination or beside it.
TEST_F(MEAudioChunkFileManagerTest, AWaveFileTheDiskHasNoRoomForIsToldAsSuchAndLeavesNothing) {
  constexpr off_t kRoom = 1024;
  const struct {
    const char* what;
    MEWaveWriteFunction write;
  } cases[] = {
      {"no room past the first kilobyte",
       [](int file, const void* data, size_t size, off_t at) {
         if (at + off_t(size) > kRoom) {
           errno = ENOSPC;
           return ssize_t(-1);
         }
         return ::pwrite(file, data, size, at);
       }},
      {"writes cut short at the first kilobyte, then nothing written",
       [](int file, const void* data, size_t size, off_t at) {
         if (at >= kRoom) return ssize_t(0);
         return ::pwrite(file, data, std::min(size, size_t(kRoom - at)), at);
       }},
      // Every sample written, then the header's last update (its sizes) fails: the library
      // does not say so, the file would read back as holding no frame.
      {"the header's last update fails",
       [samplesWritten = false](int file, const void* data, size_t size, off_t at) mutable {
         if (at > 0) {
           samplesWritten = true;
         } else if (samplesWritten) {
           errno = ENOSPC;
           return ssize_t(-1);
         }
         return ::pwrite(file, data, size, at);
       }},
  };
  const std::string take = fFolder.File("take.mtga");
  WriteKilledRecording(take, 2, 30000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string wave = fFolder.File("take.wav");
    const MEWaveWriteFunction before = MESetWaveWriteFunction(c.write);
    const MEMTGAWaveResult result = MEWriteMTGAAsWave(take, wave);
    MESetWaveWriteFunction(before);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, "the WAVE file could not be written (is the disk full?)");
    EXPECT_FALSE(Exists(wave));
    for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
      EXPECT_EQ(entry.path().filename().string().find("converting"), std::string::npos) << entry.path();
  }
  // With room again, the same recording converts.
  EXPECT_TRUE(MEWriteMTGAAsWave(take, fFolder.File("take.wav")).ok);
}

// At an open, an unsaved recording becomes a WAVE file in the folder of recovered recordings
// and its internal file goes; so does a sound the journal says was rendered (a line of the
// journal destroys nothing); a file with no frame goes; a file that is no recording is moved
// as it is; the saved table's files stay.
TEST_F(MEAudioChunkFileManagerTest, UnsavedRecordingsAndRendersAreKeptAsWaveFiles) {
  fManager->SetOldStyleRefsUpToExc(1);
  const MEAudioChunk held(&fDoc, 0, 0, 10);
  WriteKilledRecording(Chunk(0), 1, 100);
  const std::vector<float> recorded = WriteKilledRecording(Chunk(1), 2, 5000);
  VostNoteDocumentFileOrigin(&fDoc, Chunk(1), VostFileOrigin::kRecording);
  WriteKilledRecording(Chunk(2), 2, 5000);
  VostNoteDocumentFileOrigin(&fDoc, Chunk(2), VostFileOrigin::kRender);
  WriteKilledRecording(Chunk(3), 1, 0);
  Touch(Chunk(4));

  const std::vector<VostRecoveredFile> kept = fManager->SetAsideUnsavedFiles();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].path, std::string(kVostSetAsideFolder) + "/mtgaudiochunk0x1.wav");
  EXPECT_EQ(kept[0].origin, VostFileOrigin::kRecording);
  EXPECT_TRUE(kept[0].playable);
  EXPECT_EQ(kept[1].path, std::string(kVostSetAsideFolder) + "/mtgaudiochunk0x2.wav");
  EXPECT_EQ(kept[1].origin, VostFileOrigin::kRender);
  EXPECT_TRUE(kept[1].playable);
  EXPECT_EQ(kept[2].path, std::string(kVostSetAsideFolder) + "/mtgaudiochunk0x4.mtga");
  EXPECT_EQ(kept[2].origin, VostFileOrigin::kUnknown);
  EXPECT_FALSE(kept[2].playable);
  EXPECT_TRUE(Exists(Chunk(0)));
  for (int i : {1, 2, 3, 4}) EXPECT_FALSE(Exists(Chunk(i))) << i;
  SF_INFO info{};
  SNDFILE* file = sf_open(fFolder.File(kept[0].path).c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  std::vector<float> back(recorded.size());
  EXPECT_EQ(sf_readf_float(file, back.data(), 5000), 5000);
  sf_close(file);
  EXPECT_TRUE(back == recorded);
}

// Closing with "Don't Save" removes only what this process made since the save: the files of
// a table read from a saved document are not its own, though no save has happened yet.
TEST_F(MEAudioChunkFileManagerTest, DontSaveAfterAnOpenLeavesTheSavedDocumentsFiles) {
  fManager->SetOldStyleRefsUpToExc(3);
  for (int i : {0, 1, 2}) Touch(Chunk(i));
  const MEAudioChunkFileIndex fresh = fManager->AllocateNewZeroRefMTGAChunkIndex();
  ASSERT_EQ(fresh, 3);
  Touch(Chunk(fresh));
  EXPECT_EQ(fManager->DeleteFilesNotSaved(), 1);
  for (int i : {0, 1, 2}) EXPECT_TRUE(Exists(Chunk(i))) << i;
  EXPECT_FALSE(Exists(Chunk(fresh)));
}

// Two runs that were killed leave files of the same name: the second one set aside never
// takes the first one's place.
TEST_F(MEAudioChunkFileManagerTest, SettingAsideNeverReplacesWhatWasSetAsideBefore) {
  for (const char* bytes : {"first run", "second run", "third run"}) {
    std::ofstream(Chunk(7)) << bytes;
    EXPECT_FALSE(VostSetFileAside(FolderAt(fFolder.Path()).get(), "mtgaudiochunk0x7.mtga").empty()) << bytes;
  }
  const std::string aside = fFolder.File(kVostSetAsideFolder);
  for (const auto& [name, bytes] : {std::pair{"mtgaudiochunk0x7.mtga", "first run"},
                                     std::pair{"mtgaudiochunk0x7 2.mtga", "second run"},
                                     std::pair{"mtgaudiochunk0x7 3.mtga", "third run"}}) {
    std::ifstream in(aside + "/" + name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << name;
  }
}
