#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Zz/ZzException.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// The rate a document read without an output player takes: one PAL frame is 1764 frames.
constexpr uint32_t kDocRate = kVostDefaultAudioFrameRate;
constexpr VostTime kPalFrame = 1764;

class DocumentVideoTest : public ::testing::Test {
protected:
  DocumentVideoTest() {
    VostRegisterDocumentModelClasses();
    fs::create_directory(fProject);
  }

  TestFolder fFolder{"doc-video"};
  std::string fProject = fFolder.Path() + "/project";
};

TEST_F(DocumentVideoTest, HandsOutTheDocumentsOwnVideoReferences) {
  TVostDoc doc(kDocRate, fProject.c_str());
  TVostDocVideoDocument* document = doc.GetVideoDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->GetDoc(), &doc);
  EXPECT_EQ(document->GetTLC(), doc.GetTLC());
  EXPECT_EQ(document->GetProjectFolderPath(), fProject);

  bool isNew = false;
  VostChunkFile* source = document->GetNewVideoDataFileRef("/media/a.mov", &isNew);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(document->GetNewVideoDataFileRef("/media/a.mov", &isNew), source);
  EXPECT_FALSE(isNew);
  // A rendered file has no source: every request is a new reference.
  VostChunkFile* rendered = document->GetNewVideoDataFileRef("", &isNew);
  EXPECT_TRUE(isNew);
  VostChunkFile* another = document->GetNewVideoDataFileRef("", &isNew);
  EXPECT_TRUE(isNew);
  EXPECT_NE(rendered, another);
  EXPECT_EQ(doc.GetDataFileRefCount(), 3);
  EXPECT_EQ(VostChunkFile::FromArchivable(doc.GetDataFileRef(1)), rendered);
  EXPECT_EQ(rendered->GetArchivable(), doc.GetDataFileRef(1));
  EXPECT_EQ(rendered->GetFilePath(), fProject + "/MovieFile_1.mov");

  document->DeleteNewVideoDataFileRef(another);
  EXPECT_EQ(doc.GetDataFileRefCount(), 2);
  EXPECT_EQ(doc.GetNextMovieFileIndex(), 2u);

  document->SetReferenceToExternalFile(source);
  EXPECT_TRUE(doc.GetDataFileRef(0)->IsReferenceToExternalFile());
  EXPECT_EQ(source->GetFilePath(), "/media/a.mov");
}

TEST_F(DocumentVideoTest, TakesTheImportChoicesFromTheApplication) {
  TVostDoc doc(kDocRate, fProject.c_str());
  const TVostDocVideoDocument* document = doc.GetVideoDocument();
  EXPECT_FALSE(document->IsReferencingExternalFiles());
  EXPECT_DOUBLE_EQ(document->GetStillClipDuration(), 5.0);
  MEApplicationServices services;
  MEApplicationPreferences preferences;
  preferences.referenceExternalFiles = true;
  preferences.stillClipDefaultDuration = 2.5f;
  services.SetPreferences(preferences);
  TVostMediaEngine::SetApplicationServices(&services);
  EXPECT_TRUE(document->IsReferencingExternalFiles());
  EXPECT_DOUBLE_EQ(document->GetStillClipDuration(), 2.5);
  TVostMediaEngine::SetApplicationServices(nullptr);
}

TEST_F(DocumentVideoTest, DescribesTheWorkingMovieToTheEffects) {
  struct Case {
    int codec;
    int32_t width, height;
    QTTimeValue frame, oneSecond;
  };
  for (const Case& c : {Case{0, 721, 577, 24, 600}, Case{2, 321, 241, 20, 600}, Case{1, 721, 481, 100, 3000}}) {
    TVostDoc doc(fProject.c_str(), false, c.codec);
    const VostEffectDocumentServices& services = *doc.GetVideoDocument();
    EXPECT_EQ(services.GetWorkingMovieWidth(), c.width) << c.codec;
    EXPECT_EQ(services.GetWorkingMovieHeight(), c.height) << c.codec;
    EXPECT_EQ(services.GetWorkingMovieFrameDuration(), c.frame) << c.codec;
    EXPECT_EQ(services.TimeValueFromVostTime(doc.GetAudioFrameRate()), c.oneSecond) << c.codec;
  }
}

std::vector<uint8_t> Save(const TVostDoc& doc) {
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  EXPECT_EQ(handler.WriteArchiveWithCPPHead(nullptr, &doc), kVostArchiveWriteOK) << handler.GetFailureReason();
  block.resize(handler.GetSizeWritten());
  return block;
}

std::unique_ptr<TVostDoc> Read(std::vector<uint8_t> bytes, const std::string& folder) {
  bytes.push_back(0);
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  handler.SetFolderPath(folder);
  std::unique_ptr<TVostDoc> doc = handler.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
  EXPECT_NE(doc, nullptr) << handler.GetFailureReason();
  return doc;
}

TEST_F(DocumentVideoTest, ANewDocumentWithAVideoClipReopensShowingTheSameFrames) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  const VostTime times[] = {0, 10 * kPalFrame, 40 * kPalFrame, 49 * kPalFrame};
  std::vector<QTImage> shown;
  std::vector<uint8_t> saved;
  uint32_t uses = 0;
  {
    TVostDoc doc(kDocRate, fProject.c_str());
    VostErr err;
    TVostWSObjPos pos{doc.GetTLC(), 0, 0, 0};
    auto* clip = new TVideoClip("clip", source, doc.GetVideoDocument(), nullptr, &err, pos);
    ASSERT_EQ(clip->GetParent(), doc.GetTLC());
    for (VostTime t : times) {
      shown.push_back(doc.GetMasterMovie()->GetMoviePicture(t));
      ASSERT_FALSE(shown.back().IsNull()) << t;
    }
    ASSERT_EQ(doc.GetDataFileRefCount(), 1);
    uses = doc.GetDataFileRef(0)->GetRefCount();
    saved = Save(doc);
  }
  EXPECT_TRUE(fs::exists(fProject + "/WorkingMaster.mov"));
  std::unique_ptr<TVostDoc> read = Read(saved, fProject);
  ASSERT_NE(read, nullptr);
  TVostMasterMovie* movie = read->GetMasterMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetDocument(), read->GetVideoDocument());
  ASSERT_EQ(read->GetDataFileRefCount(), 1);
  // The clip and the working movie count their uses again as they are read and laid out.
  EXPECT_EQ(read->GetDataFileRef(0)->GetRefCount(), uses);
  for (size_t i = 0; i < std::size(times); ++i) {
    const QTImage picture = movie->GetMoviePicture(times[i]);
    ASSERT_FALSE(picture.IsNull()) << times[i];
    ASSERT_EQ(picture.Height(), shown[i].Height());
    EXPECT_EQ(0, std::memcmp(picture.Data(), shown[i].Data(), picture.Stride() * picture.Height())) << times[i];
  }
  // Opened once more, the movie file written on reading already holds this movie.
  EXPECT_TRUE(read->OpenWorkingMovie(nullptr));
}

TEST_F(DocumentVideoTest, AMissingWorkingMovieFileIsRebuiltWhenTheDocumentIsRead) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  std::vector<uint8_t> saved;
  QTImage before;
  {
    TVostDoc doc(kDocRate, fProject.c_str());
    VostErr err;
    TVostWSObjPos pos{doc.GetTLC(), 0, 0, 0};
    new TVideoClip("clip", source, doc.GetVideoDocument(), nullptr, &err, pos);
    before = doc.GetMasterMovie()->GetMoviePicture(20 * kPalFrame);
    saved = Save(doc);
  }
  fs::remove(fProject + "/WorkingMaster.mov");
  std::unique_ptr<TVostDoc> read = Read(saved, fProject);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(fs::exists(fProject + "/WorkingMaster.mov"));
  const QTImage after = read->GetMasterMovie()->GetMoviePicture(20 * kPalFrame);
  ASSERT_FALSE(after.IsNull());
  ASSERT_FALSE(before.IsNull());
  EXPECT_EQ(0, std::memcmp(after.Data(), before.Data(), after.Stride() * after.Height()));
}

// Clip A over frames 0..50 on the top-level container; clip B inside a fade-in effect over
// frames 30..80. Their overlap (30..50) is joined by a transition.
TEST_F(DocumentVideoTest, FadesAndTransitionsShowInTheWorkingMovieAndAfterReopening) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  const VostTime times[] = {10 * kPalFrame, 31 * kPalFrame, 40 * kPalFrame, 49 * kPalFrame, 70 * kPalFrame};
  std::vector<QTImage> shown;
  std::vector<uint8_t> saved;
  int32_t transitionUses = 0;
  std::vector<uint32_t> trackIDs;
  {
    TVostDoc doc(kDocRate, fProject.c_str());
    VostErr err;
    TVostWSObjPos aPos{doc.GetTLC(), 0, 0, 1};
    auto* a = new TVideoClip("a", source, doc.GetVideoDocument(), nullptr, &err, aPos);
    auto* fade = new TVideoEffect(&doc, nullptr, nullptr);
    fade->CreateFadeEffectDescription(0, 100);
    fade->__SetPos({doc.GetTLC(), 0, 30 * kPalFrame, 0});
    doc.GetTLC()->_AddChild(fade);
    TVostWSObjPos bPos{fade, 0, 0, 0};
    auto* b = new TVideoClip("b", source, doc.GetVideoDocument(), nullptr, &err, bPos);
    fade->_SetLength(b->GetDuration());
    doc.GetMasterMovie()->RebuildFromTree();
    for (VostTime t : times) {
      shown.push_back(doc.GetMasterMovie()->GetMoviePicture(t));
      ASSERT_FALSE(shown.back().IsNull()) << t;
    }
    TVideoXFadeEffect* transition = doc.GetTLC()->FindTransitionBetweenChildren(a, fade);
    ASSERT_NE(transition, nullptr);
    EXPECT_GT(transition->GetRefCount(), 0);
    EXPECT_EQ(transition->GetAbsoluteStartTime(), 30 * kPalFrame);
    // Past the overlap the fade shows clip B's frame 30 at the share of the fade run so far.
    const FrameColour colour = ColourOfFrame(30);
    const QTPixel plain{colour.r, colour.g, colour.b};
    const QTPixel faded = doc.GetMasterMovie()->GetMoviePicture(60 * kPalFrame).At(10, 10);
    for (auto [f, p] : {std::pair{faded.r, plain.r}, std::pair{faded.g, plain.g}, std::pair{faded.b, plain.b}})
      EXPECT_NEAR(f, p * 0.6, 3.0) << int{f} << " of " << int{p};
    transitionUses = transition->GetRefCount();
    for (long h = 0; h < doc.GetMasterMovie()->GetHierarchyCount(); ++h)
      trackIDs.push_back(doc.GetMasterMovie()->GetHierarchy(h)->GetTrack()->GetTrackID());
    saved = Save(doc);
  }
  std::unique_ptr<TVostDoc> read = Read(saved, fProject);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetTLC()->GetChildrenCount(), 3);
  // The layout read with the document is the one in use, and each layer is counted once.
  std::vector<uint32_t> readIDs;
  for (long h = 0; h < read->GetMasterMovie()->GetHierarchyCount(); ++h)
    readIDs.push_back(read->GetMasterMovie()->GetHierarchy(h)->GetTrack()->GetTrackID());
  EXPECT_EQ(readIDs, trackIDs);
  for (long i = 0; i < read->GetTLC()->GetChildrenCount(); ++i)
    if (auto* transition = dynamic_cast<TVideoXFadeEffect*>(read->GetTLC()->GetChild(i)))
      EXPECT_EQ(transition->GetRefCount(), transitionUses);
  for (size_t i = 0; i < std::size(times); ++i) {
    const QTImage picture = read->GetMasterMovie()->GetMoviePicture(times[i]);
    ASSERT_FALSE(picture.IsNull()) << times[i];
    EXPECT_EQ(0, std::memcmp(picture.Data(), shown[i].Data(), picture.Stride() * picture.Height())) << times[i];
  }
}

}  // namespace
