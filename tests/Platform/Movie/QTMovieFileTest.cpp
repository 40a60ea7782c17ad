#include "MovieTestSupport.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fstream>

namespace {

// A working movie of the usual shape: a background, two clip tracks, an effect track fed
// by both through 'ssrc' references, a disabled text track with inline samples.
std::unique_ptr<QTMovie> MakeWorkingMovie(const std::string& clipPath)
{
  auto movie = std::make_unique<QTMovie>(600);
  QTTrack* background = movie->NewTrack(721, 577, 0);
  background->SetLayer(1500);
  QTMedia* backgroundMedia = background->NewMedia(kQTVideoMediaType, 600);
  const uint32_t backgroundDesc =
      backgroundMedia->AddSampleDescription({QTMakeFourCC("jpeg"), backgroundMedia->AddDataRef(clipPath), 32, 32});
  backgroundMedia->AddSampleRun({1, 1, backgroundDesc, 0, 1, 25, nullptr});
  background->InsertMedia(0, 0, 1);
  background->ScaleSegment(0, 24, 600 * 36000);

  QTTrack* tracks[2];
  for (int i = 0; i < 2; ++i) {
    tracks[i] = movie->NewTrack(721, 577, 0);
    tracks[i]->SetLayer(1000);
    QTMedia* media = tracks[i]->NewMedia(kQTVideoMediaType, 600);
    const uint32_t desc = media->AddSampleDescription({QTMakeFourCC("png "), media->AddDataRef(clipPath), 64, 48});
    media->AddSampleRun({24, 12, desc, 0, 1, 25, nullptr});
    tracks[i]->InsertEmptySegment(0, 600);
    tracks[i]->InsertMedia(600 + 120 * i, 24 * i, 240);
  }
  tracks[1]->ScaleSegment(720, 240, 120);
  tracks[1]->SetMatrix(QTMatrix{0.5, 0, 0, 0.5, 10, 20});

  QTTrack* effect = movie->NewTrack(721, 577, 0);
  effect->SetLayer(1000);
  QTMedia* effectMedia = effect->NewMedia(kQTVideoMediaType, 600);
  const uint32_t effectDesc = effectMedia->AddSampleDescription({QTMakeFourCC("dslv"), effectMedia->AddDataRef("")});
  const QTTimeValue sample = effectMedia->AddMediaSample({9, 8, 7, 6, 5}, 120, effectDesc);
  effect->InsertEmptySegment(0, 720);
  effect->InsertMedia(720, sample, 120);
  const uint32_t a = effect->AddReference(kQTSourceReference, tracks[0]->GetID());
  const uint32_t b = effect->AddReference(kQTSourceReference, tracks[1]->GetID());
  effect->SetInputMap({{a, kQTVideoMediaType, QTMakeFourCC("srcA")}, {b, kQTVideoMediaType, QTMakeFourCC("srcB")}});

  QTTrack* text = movie->NewTrack(721, 577, 0);
  text->SetEnabled(false);
  text->SetLayer(-32000);
  QTMedia* textMedia = text->NewMedia(kQTTextMediaType, 600);
  textMedia->SetPlayHints(0x100, 0x100);
  const uint32_t textDesc = textMedia->AddSampleDescription({QTMakeFourCC("text"), textMedia->AddDataRef("")});
  const QTTimeValue first = textMedia->AddMediaSample({'h', 'i', 0, 1}, 24, textDesc, 2);
  text->InsertMedia(first, first, 48);
  movie->DisposeTrack(movie->NewTrack(1, 1, 0)); // the next id stays past a disposed one
  movie->SetPosterTime(1234);
  return movie;
}

TEST(QTMovieFileTest, SavedMovieOpensAgainWithTheSameModel)
{
  TestFolder folder;
  const auto movie = MakeWorkingMovie(folder.File("clip.mov"));
  const std::string path = folder.File("WorkingMaster.mov");
  ASSERT_EQ(QTMovieFile::Write(*movie, path), kQTNoErr);
  std::unique_ptr<QTMovie> reopened;
  ASSERT_EQ(QTMovieFile::Read(path, reopened), kQTNoErr);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->SameModelAs(*movie));
  EXPECT_EQ(reopened->GetNextTrackID(), 7u);
  EXPECT_EQ(reopened->GetPosterTime(), 1234);
  EXPECT_EQ(reopened->GetTrack(5)->GetMedia()->GetPlayHints(), 0x100u);
  // Writing the reopened movie gives the same bytes: nothing is lost or added.
  EXPECT_EQ(QTMovieFile::Flatten(*reopened), QTMovieFile::Flatten(*movie));
  EXPECT_FALSE(std::filesystem::exists(path + ".writing"));
}

// A movie names the files of its own folder relative to it: the folder moved or copied with
// its movie names its own files (a copy never the original's), while a file elsewhere keeps
// its absolute path; the bytes name no absolute place inside the folder.
TEST(QTMovieFileTest, FilesOfTheMoviesFolderFollowTheFolderWhenItMovesOrIsCopied)
{
  TestFolder folder;
  const std::string package = folder.File("A/Song.ZOK");
  std::filesystem::create_directories(package + "/Takes");
  const std::string outside = folder.File("outside.mov");
  auto movie = MakeWorkingMovie(package + "/MovieFile_0.mov");
  QTMedia* media = movie->GetIndTrack(2)->GetMedia();
  media->AddDataRef(package + "/Takes/Take_1.mov");
  media->AddDataRef(outside);
  ASSERT_EQ(QTMovieFile::Write(*movie, package + "/WorkingMaster.mov"), kQTNoErr);
  std::ifstream in(package + "/WorkingMaster.mov", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.find(package), std::string::npos);
  EXPECT_NE(bytes.find(outside), std::string::npos);

  const std::string copy = folder.File("B/Copy.ZOK");
  std::filesystem::create_directories(folder.File("B"));
  std::filesystem::copy(package, copy, std::filesystem::copy_options::recursive);
  std::unique_ptr<QTMovie> reopened;
  ASSERT_EQ(QTMovieFile::Read(copy + "/WorkingMaster.mov", reopened), kQTNoErr);
  EXPECT_EQ(reopened->GetIndTrack(1)->GetMedia()->GetDataRefs(), std::vector<std::string>{copy + "/MovieFile_0.mov"});
  EXPECT_EQ(reopened->GetIndTrack(2)->GetMedia()->GetDataRefs(),
            (std::vector<std::string>{copy + "/MovieFile_0.mov", copy + "/Takes/Take_1.mov", outside}));
  // In memory, without a folder, the references are kept as they are.
  std::unique_ptr<QTMovie> parsed;
  const std::vector<uint8_t> flat = QTMovieFile::Flatten(*movie);
  ASSERT_EQ(QTMovieFile::Parse(flat.data(), flat.size(), parsed), kQTNoErr);
  EXPECT_TRUE(parsed->SameModelAs(*movie));
}

// A relative reference that ".." or a link of the movie's folder leads out of the folder
// names the outside file it leads to, by that file's own path, never by a name in the
// folder; a link that stays in the folder names the folder's file.
TEST(QTMovieFileTest, ARelativeReferenceLedOutOfTheFolderNamesTheOutsideFile)
{
  TestFolder folder;
  const std::string package = folder.File("A/Song.ZOK");
  std::filesystem::create_directories(package + "/Takes");
  std::filesystem::create_directory_symlink("..", package + "/Up");
  std::filesystem::create_directory_symlink("Takes", package + "/Inner");
  auto movie = MakeWorkingMovie(package + "/MovieFile_0.mov");
  QTMedia* media = movie->GetIndTrack(2)->GetMedia();
  for (const char* ref : {"../../outside.mov", "Up/beside.mov", "Inner/Take_1.mov", "Takes/../Takes/Take_2.mov"})
    media->AddDataRef(ref);
  const std::vector<uint8_t> flat = QTMovieFile::Flatten(*movie);
  std::ofstream(package + "/WorkingMaster.mov", std::ios::binary)
      .write(reinterpret_cast<const char*>(flat.data()), static_cast<std::streamsize>(flat.size()));
  std::unique_ptr<QTMovie> reopened;
  ASSERT_EQ(QTMovieFile::Read(package + "/WorkingMaster.mov", reopened), kQTNoErr);
  const std::string top = std::filesystem::canonical(folder.File("")).string();
  EXPECT_EQ(reopened->GetIndTrack(2)->GetMedia()->GetDataRefs(),
            (std::vector<std::string>{package + "/MovieFile_0.mov", top + "/outside.mov", top + "/A/beside.mov",
                                      package + "/Takes/Take_1.mov", package + "/Takes/Take_2.mov"}));
}

TEST(QTMovieFileTest, OtherReadersListTheTracksAndDurations)
{
  TestFolder folder;
  const std::string clip = folder.File("clip.mov");
  ASSERT_TRUE(WriteColourMovie(clip, 12, 64, 48, 25, 1));
  const auto movie = MakeWorkingMovie(clip);
  const std::string path = folder.File("WorkingMaster.mov");
  ASSERT_EQ(QTMovieFile::Write(*movie, path), kQTNoErr);

  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "enable_drefs", "1", 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, &options), 0);
  av_dict_free(&options);
  ASSERT_EQ(format->nb_streams, 5u);
  EXPECT_GT(format->duration, 0);
  const QTFourCC tags[] = {QTMakeFourCC("jpeg"), QTMakeFourCC("png "), QTMakeFourCC("png "),
                           QTMakeFourCC("dslv"), QTMakeFourCC("text")};
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    EXPECT_EQ(stream->id, int(i + 1)) << "track id of stream " << i;
    EXPECT_GT(stream->duration, 0) << "stream " << i;
    // The tag is stored little-endian by the reader.
    EXPECT_EQ(__builtin_bswap32(stream->codecpar->codec_tag), tags[i]) << "stream " << i;
  }
  avformat_close_input(&format);
}

TEST(QTMovieFileTest, DamagedFilesAreRefusedWithoutAHalfReadMovie)
{
  TestFolder folder;
  const auto movie = MakeWorkingMovie(folder.File("clip.mov"));
  const std::vector<uint8_t> bytes = QTMovieFile::Flatten(*movie);
  std::unique_ptr<QTMovie> reopened = std::make_unique<QTMovie>();
  // Every truncation fails cleanly.
  for (size_t size = 0; size < bytes.size(); size += 7) {
    EXPECT_NE(QTMovieFile::Parse(bytes.data(), size, reopened), kQTNoErr) << "cut at " << size;
    EXPECT_FALSE(reopened);
  }
  // Flipped bytes never crash. When the file still reads, it is a consistent movie: either the
  // flip landed where the model keeps nothing and the movie is the original, or the movie it
  // gives is one that saves and opens again unchanged, to the byte.
  for (size_t at = 0; at < bytes.size(); at += 3) {
    std::vector<uint8_t> damaged = bytes;
    damaged[at] ^= 0xA5;
    if (QTMovieFile::Parse(damaged.data(), damaged.size(), reopened) != kQTNoErr) {
      EXPECT_FALSE(reopened) << "flip at " << at;
      continue;
    }
    ASSERT_TRUE(reopened) << "flip at " << at;
    const std::vector<uint8_t> saved = QTMovieFile::Flatten(*reopened);
    if (saved == bytes) {
      EXPECT_TRUE(reopened->SameModelAs(*movie)) << "flip at " << at;
      continue;
    }
    std::unique_ptr<QTMovie> again;
    ASSERT_EQ(QTMovieFile::Parse(saved.data(), saved.size(), again), kQTNoErr) << "flip at " << at;
    EXPECT_TRUE(again->SameModelAs(*reopened)) << "flip at " << at;
    EXPECT_EQ(QTMovieFile::Flatten(*again), saved) << "flip at " << at;
  }
}

TEST(QTMovieFileTest, ForeignMovieFilesAreRefused)
{
  TestFolder folder;
  const std::string clip = folder.File("clip.mov");
  ASSERT_TRUE(WriteColourMovie(clip, 2, 16, 16, 25, 1));
  std::unique_ptr<QTMovie> movie;
  EXPECT_EQ(QTMovieFile::Read(clip, movie), kQTBadMovieFileErr);
  EXPECT_EQ(QTMovieFile::Read(folder.File("missing.mov"), movie), kQTFileNotFoundErr);
  EXPECT_FALSE(movie);
}

TEST(QTMovieFileTest, FailedWriteKeepsThePreviousFile)
{
  TestFolder folder;
  const auto movie = MakeWorkingMovie(folder.File("clip.mov"));
  const std::string path = folder.File("WorkingMaster.mov");
  ASSERT_EQ(QTMovieFile::Write(*movie, path), kQTNoErr);
  const auto size = std::filesystem::file_size(path);
  // A write that fails part way (as on a full disk) leaves the old file, and nothing beside it.
  {
    FileSizeLimit limit(64);
    EXPECT_NE(QTMovieFile::Write(*movie, path), kQTNoErr);
  }
  EXPECT_EQ(std::filesystem::file_size(path), size);
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    EXPECT_EQ(entry.path().filename().string(), "WorkingMaster.mov");
  QTMovie empty;
  EXPECT_EQ(QTMovieFile::Write(empty, folder.File("no/such/folder.mov")), kQTFileNotFoundErr);
}

} // namespace
