// The files of an open package kept readable: once the package folder is removed, every file
// and link it held is still there to copy, and what the package no longer holds is let go.

#include "Source/MI/Document/MIHeldPackageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

std::string HeldTestFileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteHeldTestFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What the holder reads now, by name: a file's bytes through its descriptor, "-> target" for
// a link.
std::map<std::string, std::string> ReadThroughHolder(const MIHeldPackageFiles& held) {
  std::map<std::string, std::string> read;
  for (const MIHeldPackageEntry& entry : held.entries())
    read[entry.name] = entry.isLink ? "-> " + entry.linkTarget : HeldTestFileContents(entry.readablePath);
  return read;
}

TEST(MIHeldPackageFilesTest, APackageRemovedAfterItsFilesWereHeldStillReadsWhatItHeldAtTheLastUpdate) {
  TestFolder folder("mi-held-package");
  const std::string package = folder.File("Song.ZOK");
  fs::create_directories(package + "/Recovered Recordings");
  WriteHeldTestFile(package + "/mtgaudiochunk0x1.mtga", "first take");
  WriteHeldTestFile(package + "/Recovered Recordings/take.wav", "kept take");
  WriteHeldTestFile(package + "/.package.lock", "");
  WriteHeldTestFile(folder.File("outside.wav"), "the user's");
  fs::create_symlink(folder.File("outside.wav"), package + "/outside.wav");
  fs::create_symlink("Recovered Recordings/take.wav", package + "/take.wav");

  MIHeldPackageFiles held;
  const auto door = PlatformPackageFolder::Hold(package);
  ASSERT_NE(door, nullptr);
  held.update(*door);
  const std::map<std::string, std::string> first = {
      {"mtgaudiochunk0x1.mtga", "first take"},
      {"Recovered Recordings/take.wav", "kept take"},
      {"outside.wav", "-> " + folder.File("outside.wav")},
      {"take.wav", "-> Recovered Recordings/take.wav"},
  };
  EXPECT_EQ(ReadThroughHolder(held), first);

  // A file replaced under its name is held afresh, a new one is taken up, one removed is let
  // go; the folder then removed with everything in it.
  WriteHeldTestFile(package + "/mtgaudiochunk0x1.mtga.new", "second take");
  fs::rename(package + "/mtgaudiochunk0x1.mtga.new", package + "/mtgaudiochunk0x1.mtga");
  WriteHeldTestFile(package + "/mtgaudiochunk0x2.mtga", "reversed");
  fs::remove(package + "/take.wav");
  held.update(*door);
  fs::remove_all(package);
  const std::map<std::string, std::string> second = {
      {"mtgaudiochunk0x1.mtga", "second take"},
      {"mtgaudiochunk0x2.mtga", "reversed"},
      {"Recovered Recordings/take.wav", "kept take"},
      {"outside.wav", "-> " + folder.File("outside.wav")},
  };
  EXPECT_EQ(ReadThroughHolder(held), second);
  // The folder held, now gone, changes nothing.
  held.update(*door);
  EXPECT_EQ(ReadThroughHolder(held), second);
  EXPECT_EQ(held.readablePath("take.wav"), "");
  held.clear();
  EXPECT_EQ(held.size(), 0u);
}

}  // namespace
