/*
 * Imports movie and picture files as clips into a test document and checks the clip, the
 * document's file references, the project folder and the master movie together. A successful
 * import places the clip in the container, adds or reuses a reference and lays the file out in the
 * master movie; a failed one must leave no reference behind. The clips belong to the tests, so a
 * placed clip is taken out of the container before the test ends. The source files are made once
 * and shared, while each test has a fresh document and project folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Platform/Movie/MovieTestSupport.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDataFileRef.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "Zz/ZzException.h"
#include "support/TestFolder.h"

using namespace vost_video_test;
namespace fs = std::filesystem;

namespace {


// Source files outside the project: a 2-second movie, a picture, a text file, a truncated
// movie; and a document whose project folder starts empty.
class VideoClipImportTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sSources = new TestFolder("clip-import-sources");
    const std::string& dir = sSources->Path();
    ASSERT_TRUE(WriteColourMovie(dir + "/movie.mov", 50, 64, 48, 25, 1));
    ASSERT_TRUE(WriteStillPicture(dir + "/still.png", 640, 480, FrameColour{200, 40, 40}));
    // Has a movie's extension, so only its contents can give it away.
    std::ofstream(dir + "/text.mov") << "this is not a movie";
    fs::copy_file(dir + "/movie.mov", dir + "/truncated.mov");
    // Keeps the first third of a good movie, so the file starts like a real one but breaks off.
    fs::resize_file(dir + "/truncated.mov", fs::file_size(dir + "/movie.mov") / 3);
  }
  static void TearDownTestSuite() {
    delete sSources;
    sSources = nullptr;
  }

  VideoClipImportTest() {
    // The folder is created before the master movie is built, since the working movie has its
    // background file there.
    fs::create_directory(fProject);
    fMovie = std::make_unique<TVostMasterMovie>(&fDocument, 0);
  }
  ~VideoClipImportTest() override {
    // The master movie goes first because it holds a pointer to the document. The loop then
    // deletes whatever is still in the container and relies on each deletion taking the child out
    // of it.
    fMovie.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }

  // Returns a clip object even when the import fails; err tells the outcome, and HasMedia is then
  // false.
  std::unique_ptr<TVideoClip> Import(const std::string& source, VostErr& err, VostTime start = 0) {
    TVostWSObjPos pos{&fTLC, 0, start, 0};
    return std::make_unique<TVideoClip>("clip", Source(source), &fDocument, nullptr, &err, pos);
  }
  static std::string Source(const std::string& name) { return sSources->Path() + "/" + name; }
  // The media files of the project, the working movie's background aside.
  size_t FilesInProject() const {
    size_t count = 0;
    // rfind with position 0 is a test for a prefix. The background files and the origins journal
    // are skipped, so the result counts imported media only.
    for (const auto& entry : fs::directory_iterator(fProject))
      count += entry.path().filename().string().rfind("background.", 0) == 0 ||
                       entry.path().filename() == kVostOriginsJournal
                   ? 0
                   : 1;
    return count;
  }
  // Clips made here are owned by the test, not by the container.
  void Unplace(TVideoClip* clip) { clip->SetOuttaHierarchy(); }

  static TestFolder* sSources;
  // The order of these members matters: each initialiser uses earlier ones, the project path
  // needing the folder and the document needing fDoc, fTLC and the path. Destruction runs in
  // reverse, so the folder goes last.
  TestFolder fFolder{"clip-import"};
  std::string fProject = fFolder.Path() + "/project";
  TVostDoc fDoc{kRate};
  TVostTLC fTLC{"tlc", &fDoc};
  TestVideoDocument fDocument{&fDoc, &fTLC, fProject};
  std::unique_ptr<TVostMasterMovie> fMovie;
};

TestFolder* VideoClipImportTest::sSources = nullptr;

TEST_F(VideoClipImportTest, AMovieIsCopiedIntoTheProjectOnce) {
  VostErr err;
  // The start is deliberately 3 units off a frame boundary; the clip must land on frame 10
  // exactly.
  std::unique_ptr<TVideoClip> first = Import("movie.mov", err, 10 * kFrame + 3);
  ASSERT_TRUE(err.IsOK());
  ASSERT_TRUE(first->HasMedia());
  EXPECT_EQ(first->GetParent(), &fTLC);
  EXPECT_EQ(first->GetAbsoluteStartTime(), 10 * kFrame);
  EXPECT_EQ(first->GetDuration(), 2 * kSecond);
  ASSERT_EQ(fDocument.fRefs.size(), 1u);
  TestChunkFile* ref = fDocument.fRefs[0].second;
  EXPECT_EQ(first->GetTrimmedChunkList()->GetChunk(0).GetFile(), ref);
  EXPECT_EQ(fs::file_size(ref->fPath), fs::file_size(Source("movie.mov")));
  EXPECT_TRUE(fMovie->GetOriginalTrack()->HasFile(ref));
  EXPECT_EQ(FilesInProject(), 1u);

  // Importing the same source again must reuse the first reference and its file instead of making
  // a second copy.
  std::unique_ptr<TVideoClip> second = Import("movie.mov", err, 100 * kFrame);
  ASSERT_TRUE(err.IsOK());
  EXPECT_EQ(fDocument.fRefs.size(), 1u);
  EXPECT_EQ(second->GetTrimmedChunkList()->GetChunk(0).GetFile(), ref);
  EXPECT_EQ(FilesInProject(), 1u);
  // Frame 110 lies inside the second clip, which covers frames 100 to 149, so the shared file is
  // really shown there.
  EXPECT_FALSE(fMovie->GetMoviePicture(110 * kFrame).IsNull());
  Unplace(first.get());
  Unplace(second.get());
}

TEST_F(VideoClipImportTest, WithExternalReferencesTheSourceIsUsedInPlace) {
  fDocument.fExternal = true;
  VostErr err;
  std::unique_ptr<TVideoClip> clip = Import("movie.mov", err);
  ASSERT_TRUE(err.IsOK());
  EXPECT_EQ(fDocument.fRefs[0].second->fPath, Source("movie.mov"));
  EXPECT_EQ(FilesInProject(), 0u);
  Unplace(clip.get());
}

struct BadSource {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique in the table.
  const char* what;
  const char* name;
};

const BadSource kBadSources[] = {
    {"missing", "nothing-here.mov"},
    {"not_a_movie", "text.mov"},
    {"truncated", "truncated.mov"},
    {"a_url", "../../../http:/example.com/x.mov"},
};

class VideoClipBadSourceTest : public VideoClipImportTest, public ::testing::WithParamInterface<BadSource> {};

TEST_P(VideoClipBadSourceTest, LeavesTheDocumentAsItWas) {
  // The layout is recorded before the import, to be compared with the one after the failure.
  const std::string before = fMovie->DescribeLayout();
  VostErr err;
  std::unique_ptr<TVideoClip> clip = Import(GetParam().name, err);
  EXPECT_EQ(err.code, kVostErrTVideoClipCannotOpenVideoFile);
  EXPECT_FALSE(clip->HasMedia());
  EXPECT_EQ(clip->GetParent(), nullptr);
  EXPECT_EQ(fTLC.GetChildrenCount(), 0);
  EXPECT_TRUE(fDocument.fRefs.empty());
  EXPECT_EQ(FilesInProject(), 0u);
  EXPECT_EQ(fMovie->DescribeLayout(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoClipBadSourceTest, ::testing::ValuesIn(kBadSources),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(VideoClipImportTest, AFailedCopyGivesAWriteErrorAndDropsTheNewReference) {
  // The source is good but the destination folder does not exist, so the failure comes at the
  // copy, after the source was accepted. That is why the error differs from that of a bad source.
  fDocument.fFolder = fFolder.Path() + "/no/such/folder";
  VostErr err;
  std::unique_ptr<TVideoClip> clip = Import("movie.mov", err);
  EXPECT_EQ(err.code, kVostErrErrorWritingInFile);
  EXPECT_FALSE(clip->HasMedia());
  EXPECT_TRUE(fDocument.fRefs.empty());
}

TEST_F(VideoClipImportTest, AStillPictureBecomesAClipOfTheStillDuration) {
  fDocument.fStillSeconds = 3.0;
  VostErr err;
  std::unique_ptr<TVideoClip> clip = Import("still.png", err);
  ASSERT_TRUE(err.IsOK());
  // The length is rounded to whole frames of the picture file, so it may exceed three seconds by
  // less than two frames.
  EXPECT_GE(clip->GetDuration(), 3 * kSecond);
  EXPECT_LT(clip->GetDuration(), 3 * kSecond + 2 * kFrame);
  ASSERT_EQ(fDocument.fRefs.size(), 1u);
  EXPECT_TRUE(fs::exists(fDocument.fRefs[0].second->fPath));
  // Two seconds in is far past the single frame of the file, so a picture here shows that the
  // still was really lengthened.
  const QTImage shown = fMovie->GetMoviePicture(2 * kSecond);
  ASSERT_FALSE(shown.IsNull());
  const QTPixel centre = shown.At(shown.Width() / 2, shown.Height() / 2);
  EXPECT_NEAR(centre.r, 200, 12);
  EXPECT_NEAR(centre.g, 40, 12);
  // The same layout comes out of a rebuild, which lengthens the one-frame file again.
  TVostMasterMovie rebuilt(&fDocument, 0, false);
  // The rebuild works from the document's tree, so the clip has to stay in the container until the
  // layouts have been compared.
  rebuilt.RebuildFromTree();
  EXPECT_EQ(rebuilt.DescribeLayout(), fMovie->DescribeLayout());
  Unplace(clip.get());
}

TEST_F(VideoClipImportTest, AClipOverAnExistingReferenceLengthensStillsOnlyWhenAsked) {
  VostErr err;
  std::unique_ptr<TVideoClip> still = Import("still.png", err);
  ASSERT_TRUE(err.IsOK());
  TestChunkFile* ref = fDocument.fRefs[0].second;
  TVostWSObjPos pos{&fTLC, 0, 300 * kFrame, 0};
  // With the last argument false the clip keeps the file's own short length; the same reference
  // with true gives at least five seconds.
  TVideoClip once(ref, &fDocument, &err, pos, false);
  // The picture movie is written at the picture format's 30 frames a second: its one frame
  // covers at most two frames of 25.
  EXPECT_GT(once.GetDuration(), 0);
  EXPECT_LE(once.GetDuration(), 2 * kFrame);
  EXPECT_STREQ(once.GetName(), "MovieFile_0.mov");
  TVideoClip lengthened(ref, &fDocument, &err, pos, true);
  EXPECT_GE(lengthened.GetDuration(), 5 * kSecond);
  Unplace(still.get());
  // These two clips live on the stack, so they must not be left to the fixture's destructor, which
  // deletes what the container still holds.
  Unplace(&once);
  Unplace(&lengthened);
}

}  // namespace
