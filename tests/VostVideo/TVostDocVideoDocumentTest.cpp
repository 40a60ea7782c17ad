#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Capture/DvTakeWriter.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTMovie.h"
#include "support/TestDocumentArchive.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Zz/ZzException.h"
#include "support/RenamedPackage.h"
#include "support/TestFolder.h"
#include "support/TitledAlerts.h"

namespace {

namespace fs = std::filesystem;

// The rate a document read without an output player takes: one PAL frame is 1764 frames.
constexpr uint32_t kVideoDocRate = kVostDefaultAudioFrameRate;
constexpr VostTime kVideoDocPalFrame = 1764;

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
  TVostDoc doc(kVideoDocRate, fProject.c_str());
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
  TVostDoc doc(kVideoDocRate, fProject.c_str());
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

// A clip of the movie at `source` at the start of the document, kept by it; false when the
// import failed (the clip is then dropped).
bool ImportClip(TVostDoc& doc, const std::string& source) {
  VostErr err;
  TVostWSObjPos pos{doc.GetTLC(), 0, 0, 0};
  auto clip = std::make_unique<TVideoClip>("clip", source, doc.GetVideoDocument(), nullptr, &err, pos);
  if (clip->GetParent() == nullptr) return false;
  clip.release();
  return true;
}

// Every movie file the document writes into its package goes into the folder it holds: the
// package renamed just before the write, with a copy put at the path the document last knew,
// the file lands in the renamed package and the copy stays as it was made. An import reads
// its copy back by that path, which names the copy now: it fails there, but writes nothing
// into the copy either.
TEST_F(DocumentVideoTest, EveryMovieWriterWritesIntoThePackageItHoldsWhateverStandsAtItsOldPath) {
  const std::string colours = fFolder.Path() + "/colours.mov", other = fFolder.Path() + "/other.mov",
                    still = fFolder.Path() + "/still.png";
  ASSERT_TRUE(WriteColourMovie(colours, 10, 64, 48, 25, 1));
  ASSERT_TRUE(WriteColourMovie(other, 5, 64, 48, 25, 1));
  ASSERT_TRUE(WriteStillPicture(still, 64, 48, FrameColour{200, 40, 40}));
  const auto importing = [](const std::string& source) {
    return [source](TVostDoc& doc) { EXPECT_FALSE(ImportClip(doc, source)); };
  };
  const struct {
    const char* writer;
    // What it writes in the package (removed before, when there); empty for an import.
    const char* written;
    std::function<void(TVostDoc&)> write;
  } cases[] = {
      {"a render", "MovieFile_1.mov",
       [](TVostDoc& doc) {
         VostErr err;
         VostRenderRequest request;
         request.end = 4 * kVideoDocPalFrame;
         EXPECT_NE(VostRenderMovieIntoSingleTrackMovie(err, *doc.GetMasterMovie(), doc.GetVideoDocument(), nullptr,
                                                       request),
                   nullptr)
             << err.code << "/" << err.subCode;
       }},
      {"the working movie", "WorkingMaster.mov", [](TVostDoc& doc) { EXPECT_TRUE(doc.GetMasterMovie()->UpdateFile()); }},
      {"the background", "background.mov", [](TVostDoc& doc) { doc.GetMasterMovie()->CreateBackground(); }},
      {"a DV take", "MovieFile_1.mov",
       [](TVostDoc& doc) {
         VostDataFileRef* ref = doc.GetNewVideoDataFileRef(nullptr, nullptr);
         ASSERT_NE(ref, nullptr);
         DvTakeWriter writer;
         EXPECT_EQ(writer.Open(doc.CreateOwnFile(ref->GetFilePath()), DvSystem::kPal, 48000), kQTNoErr);
         EXPECT_EQ(writer.Close(), kQTNoErr);
       }},
      {"an imported movie's copy", "", importing(other)},
      {"an imported still", "", importing(still)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    const std::string package = fFolder.Path() + "/P" + std::to_string(++n) + ".ZOK";
    ASSERT_TRUE(fs::create_directory(package));
    TVostDoc doc(kVideoDocRate, package.c_str());
    ASSERT_TRUE(ImportClip(doc, colours));
    if (*c.written != '\0') fs::remove(package + "/" + c.written);
    const RenamedPackage renamed(package, package + " renamed");
    c.write(doc);
    EXPECT_TRUE(renamed.CopyUntouched()) << "written into the copy at the old path";
    if (*c.written != '\0') EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(renamed.File(c.written))));
  }
}

// Make Project Self-Contained copies a movie used where it lies to the name the document gives
// it in its package. Something put at that name (a link to a file of the user's, a pipe) is
// refused with a message that names it: nothing is written through it or in its place, and
// the movie is still used where it lies.
TEST_F(DocumentVideoTest, MakeProjectSelfContainedRefusesAMovieNameTakenInThePackage) {
  const std::string colours = fFolder.Path() + "/colours.mov", secret = fFolder.Path() + "/secret.txt";
  ASSERT_TRUE(WriteColourMovie(colours, 10, 64, 48, 25, 1));
  std::ofstream(secret) << "the user's own\n";
  MEApplicationServices services;
  MEApplicationPreferences preferences;
  preferences.referenceExternalFiles = true;
  services.SetPreferences(preferences);
  TVostMediaEngine::SetApplicationServices(&services);
  const struct {
    const char* planted;
    const char* said;
    std::function<bool(const std::string&)> plant;
    mode_t type;
  } cases[] = {
      {"a link", "is a link", [&](const std::string& at) { return ::symlink(secret.c_str(), at.c_str()) == 0; }, S_IFLNK},
      {"a pipe", "is not a regular file", [](const std::string& at) { return ::mkfifo(at.c_str(), 0644) == 0; },
       S_IFIFO},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted);
    const std::string package = fFolder.Path() + "/S" + std::to_string(++n) + ".ZOK";
    ASSERT_TRUE(fs::create_directory(package));
    TVostDoc doc(kVideoDocRate, package.c_str());
    ASSERT_TRUE(ImportClip(doc, colours));
    ASSERT_EQ(doc.GetDataFileRefCount(), 1);
    VostDataFileRef* ref = doc.GetDataFileRef(0);
    ASSERT_TRUE(ref->IsReferenceToExternalFile());
    const std::string target = ref->GetFilePathInSelfContainedProject();
    ASSERT_TRUE(c.plant(target));
    TitledAlerts alerts;
    EXPECT_FALSE(doc.MakeProjectSelfContained(nullptr));
    EXPECT_TRUE(ref->IsReferenceToExternalFile());
    EXPECT_EQ(ref->GetFilePath(), colours);
    struct stat info {};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    EXPECT_EQ(PackageTreeOf(fFolder.Path()).at("secret.txt"), "the user's own\n");
    ASSERT_EQ(alerts.fAlerts.size(), 1u);
    EXPECT_NE(alerts.fAlerts[0].find("\"" + fs::path(target).filename().string() + "\" in it " + c.said),
              std::string::npos)
        << alerts.fAlerts[0];
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}

// Expects the movie to show at each of `times` the picture it showed there before.
void ExpectShowsAgain(TVostMasterMovie& movie, std::span<const VostTime> times, const std::vector<QTImage>& shown) {
  ASSERT_EQ(times.size(), shown.size());
  for (size_t i = 0; i < times.size(); ++i) {
    const QTImage picture = movie.GetMoviePicture(times[i]);
    ASSERT_FALSE(picture.IsNull()) << times[i];
    ASSERT_EQ(picture.Height(), shown[i].Height());
    EXPECT_EQ(0, std::memcmp(picture.Data(), shown[i].Data(), picture.Stride() * picture.Height())) << times[i];
  }
}

TEST_F(DocumentVideoTest, ANewDocumentWithAVideoClipReopensShowingTheSameFrames) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  const VostTime times[] = {0, 10 * kVideoDocPalFrame, 40 * kVideoDocPalFrame, 49 * kVideoDocPalFrame};
  std::vector<QTImage> shown;
  std::vector<uint8_t> saved;
  uint32_t uses = 0;
  {
    TVostDoc doc(kVideoDocRate, fProject.c_str());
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
    saved = SaveDocumentToBytes(doc);
  }
  EXPECT_TRUE(fs::exists(fProject + "/WorkingMaster.mov"));
  std::unique_ptr<TVostDoc> read = ReadDocumentFromBytes(saved, fProject);
  ASSERT_NE(read, nullptr);
  TVostMasterMovie* movie = read->GetMasterMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetDocument(), read->GetVideoDocument());
  ASSERT_EQ(read->GetDataFileRefCount(), 1);
  // The clip and the working movie count their uses again as they are read and laid out.
  EXPECT_EQ(read->GetDataFileRef(0)->GetRefCount(), uses);
  ASSERT_NO_FATAL_FAILURE(ExpectShowsAgain(*movie, times, shown));
  // Opened once more, the movie file written on reading already holds this movie.
  EXPECT_TRUE(read->OpenWorkingMovie(nullptr));
}

TEST_F(DocumentVideoTest, AMissingWorkingMovieFileIsRebuiltWhenTheDocumentIsRead) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  std::vector<uint8_t> saved;
  QTImage before;
  {
    TVostDoc doc(kVideoDocRate, fProject.c_str());
    VostErr err;
    TVostWSObjPos pos{doc.GetTLC(), 0, 0, 0};
    new TVideoClip("clip", source, doc.GetVideoDocument(), nullptr, &err, pos);
    before = doc.GetMasterMovie()->GetMoviePicture(20 * kVideoDocPalFrame);
    saved = SaveDocumentToBytes(doc);
  }
  fs::remove(fProject + "/WorkingMaster.mov");
  std::unique_ptr<TVostDoc> read = ReadDocumentFromBytes(saved, fProject);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(fs::exists(fProject + "/WorkingMaster.mov"));
  const QTImage after = read->GetMasterMovie()->GetMoviePicture(20 * kVideoDocPalFrame);
  ASSERT_FALSE(after.IsNull());
  ASSERT_FALSE(before.IsNull());
  EXPECT_EQ(0, std::memcmp(after.Data(), before.Data(), after.Stride() * after.Height()));
}

// Clip A over frames 0..50 on the top-level container; clip B inside a fade-in effect over
// frames 30..80. Their overlap (30..50) is joined by a transition.
TEST_F(DocumentVideoTest, FadesAndTransitionsShowInTheWorkingMovieAndAfterReopening) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  const VostTime times[] = {10 * kVideoDocPalFrame, 31 * kVideoDocPalFrame, 40 * kVideoDocPalFrame, 49 * kVideoDocPalFrame, 70 * kVideoDocPalFrame};
  std::vector<QTImage> shown;
  std::vector<uint8_t> saved;
  int32_t transitionUses = 0;
  std::vector<uint32_t> trackIDs;
  {
    TVostDoc doc(kVideoDocRate, fProject.c_str());
    VostErr err;
    TVostWSObjPos aPos{doc.GetTLC(), 0, 0, 1};
    auto* a = new TVideoClip("a", source, doc.GetVideoDocument(), nullptr, &err, aPos);
    auto* fade = new TVideoEffect(&doc, nullptr, nullptr);
    fade->CreateFadeEffectDescription(0, 100);
    fade->__SetPos({doc.GetTLC(), 0, 30 * kVideoDocPalFrame, 0});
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
    EXPECT_EQ(transition->GetAbsoluteStartTime(), 30 * kVideoDocPalFrame);
    // Past the overlap the fade shows clip B's frame 30 at the share of the fade run so far.
    const FrameColour colour = ColourOfFrame(30);
    const QTPixel plain{colour.r, colour.g, colour.b};
    const QTPixel faded = doc.GetMasterMovie()->GetMoviePicture(60 * kVideoDocPalFrame).At(10, 10);
    for (auto [f, p] : {std::pair{faded.r, plain.r}, std::pair{faded.g, plain.g}, std::pair{faded.b, plain.b}})
      EXPECT_NEAR(f, p * 0.6, 3.0) << int{f} << " of " << int{p};
    transitionUses = transition->GetRefCount();
    for (long h = 0; h < doc.GetMasterMovie()->GetHierarchyCount(); ++h)
      trackIDs.push_back(doc.GetMasterMovie()->GetHierarchy(h)->GetTrack()->GetTrackID());
    saved = SaveDocumentToBytes(doc);
  }
  std::unique_ptr<TVostDoc> read = ReadDocumentFromBytes(saved, fProject);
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
  ASSERT_NO_FATAL_FAILURE(ExpectShowsAgain(*read->GetMasterMovie(), times, shown));
  // The movie file written on opening reads back, effect samples and all: it is kept.
  EXPECT_TRUE(read->OpenWorkingMovie(read->GetVideoEffects()));
}

// Clips a and b overlap; the document also holds a transition between b and c, which do
// not, as a document written elsewhere may.
TEST_F(DocumentVideoTest, ReopeningDropsTransitionsThatNoPieceOfTheMovieShows) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  std::vector<uint8_t> saved;
  {
    TVostDoc doc(kVideoDocRate, fProject.c_str());
    VostErr err;
    std::vector<TVideoObject*> clips;
    for (auto [name, frame, vertical] : {std::tuple{"a", 0, 1}, std::tuple{"b", 30, 0}, std::tuple{"c", 100, 1}}) {
      TVostWSObjPos pos{doc.GetTLC(), 0, frame * kVideoDocPalFrame, vertical};
      clips.push_back(new TVideoClip(name, source, doc.GetVideoDocument(), nullptr, &err, pos));
    }
    ASSERT_NE(doc.GetTLC()->FindTransitionBetweenChildren(clips[0], clips[1]), nullptr);
    doc.GetTLC()->GetTransitionFor(clips[1], clips[2]);
    saved = SaveDocumentToBytes(doc);
  }
  std::unique_ptr<TVostDoc> read = ReadDocumentFromBytes(saved, fProject);
  ASSERT_NE(read, nullptr);
  TVostTLC* tlc = read->GetTLC();
  ASSERT_EQ(tlc->GetChildrenCount(), 4);
  std::vector<TVideoObject*> clip;
  for (long i = 0; i < tlc->GetChildrenCount(); ++i)
    if (tlc->GetChild(i)->GetType() == VostWSObjType::kVideoClip)
      clip.push_back(dynamic_cast<TVideoObject*>(tlc->GetChild(i)));
  ASSERT_EQ(clip.size(), 3u);
  TVideoXFadeEffect* kept = tlc->FindTransitionBetweenChildren(clip[0], clip[1]);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetRefCount(), 1);
  EXPECT_EQ(tlc->FindTransitionBetweenChildren(clip[1], clip[2]), nullptr);
  EXPECT_EQ(read->GetReleasedTransitionsCount(), 1);
  EXPECT_NE(read->FindEffectDescInOldTransitions(clip[2], clip[1]), nullptr);
  // The transition read with the document was shown before it was saved: it is not new.
  EXPECT_EQ(read->GetTransitionsInUseCount(), 0);
  // Its uses are those of the movie laid out on opening, so moving b off a lets it go.
  clip[1]->SetPos({tlc, 0, 200 * kVideoDocPalFrame, 0});
  EXPECT_EQ(tlc->FindTransitionBetweenChildren(clip[0], clip[1]), nullptr);
  EXPECT_EQ(tlc->GetChildrenCount(), 3);
  EXPECT_EQ(read->GetReleasedTransitionsCount(), 2);
}

// A pair that lost its transition is remembered; once one of its clips leaves the tree
// (held only by an undo record, which is never saved) the saved document no longer names
// the pair, so no clip is read that nothing owns.
TEST_F(DocumentVideoTest, ASavedDocumentRemembersOnlyTransitionsOfClipsInItsTree) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  std::vector<uint8_t> saved;
  {
    TVostDoc doc(kVideoDocRate, fProject.c_str());
    TVostTLC* tlc = doc.GetTLC();
    VostErr err;
    const auto clip = [&](const char* name, VostTime start, int vertical) {
      TVostWSObjPos pos{tlc, 0, start, vertical};
      return new TVideoClip(name, source, doc.GetVideoDocument(), nullptr, &err, pos);
    };
    TVideoClip* a = clip("a", 0, 1);
    TVideoClip* b = clip("b", 30 * kVideoDocPalFrame, 0);
    TVideoClip* c = clip("c", 300 * kVideoDocPalFrame, 1);
    ASSERT_NE(tlc->FindTransitionBetweenChildren(a, b), nullptr);
    b->SetPos({tlc, 0, 280 * kVideoDocPalFrame, 0});
    ASSERT_NE(tlc->FindTransitionBetweenChildren(b, c), nullptr);
    // b leaves: a and b, then b and c, are remembered, and a and c never met.
    b->SetOuttaHierarchy();
    const std::unique_ptr<TVideoClip> heldByUndo(b);
    ASSERT_NE(doc.FindEffectDescInOldTransitions(a, b), nullptr);
    ASSERT_NE(doc.FindEffectDescInOldTransitions(b, c), nullptr);
    saved = SaveDocumentToBytes(doc);
    // The pair is still remembered in the session, where undo can bring b back.
    EXPECT_NE(doc.FindEffectDescInOldTransitions(a, b), nullptr);
  }
  std::unique_ptr<TVostDoc> read = ReadDocumentFromBytes(saved, fProject);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetTLC()->GetChildrenCount(), 2);
  EXPECT_EQ(read->GetOldTransitionsDescCount(), 0);
}

// Titles live in the working movie as rendered samples; a reopened document renders them
// again into the movie laid out on opening, so they show as they did.
TEST_F(DocumentVideoTest, TitlesShowTheSamePixelsAfterReopening) {
  const auto params = [](const char* text, VostRGBAColor colour, int32_t scrolling, bool keyed) {
    TextParams p;
    p.scrolling = scrolling;
    p.keyed = keyed;
    p.color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(VostRGBAColor{0.2f, 0.4f, 0.6f, 1.0f}));
    p.duration = 2 * kVideoDocRate;
    p.textJustify = 1;
    p.verticalTextAlignment = 1;
    VostStyledText styled{text, {VostTextRun{static_cast<int32_t>(std::strlen(text)), "Sans", 48, colour,
                                             VostTextAlignment::kCenter}}};
    p.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
    return p;
  };
  const VostTime times[] = {kVideoDocRate / 2, kVideoDocRate + kVideoDocRate / 2, 2 * kVideoDocRate + kVideoDocRate / 2,
                            3 * kVideoDocRate + kVideoDocRate / 2};
  std::vector<QTImage> shown;
  std::vector<uint8_t> saved;
  {
    TVostDoc doc(kVideoDocRate, fProject.c_str());
    // Rendered twice: the movie's text media holds a draft before the title.
    TextParams draft = params("Draft", {1, 1, 0, 1}, 0, false);
    auto* title = new TVostTextClip("still", &doc, TVostWSObjPos{doc.GetTLC(), 0, kVideoDocRate, 0}, draft);
    title->SetTextSpecs(params("Still", {1, 1, 0, 1}, 0, false));
    TextParams rising = params("Rising", {1, 0, 0, 1}, 2, false);
    new TVostTextClip("rising", &doc, TVostWSObjPos{doc.GetTLC(), 0, 2 * kVideoDocRate, 1}, rising);
    TextParams keyed = params("Keyed", {0, 1, 0, 1}, 0, true);
    new TVostTextClip("keyed", &doc, TVostWSObjPos{doc.GetTLC(), 0, kVideoDocRate / 4, 2}, keyed);
    for (VostTime t : times)
      shown.push_back(doc.GetMasterMovie()->GetMoviePicture(t));
    saved = SaveDocumentToBytes(doc);
  }
  // The titles show over their spans, each in its own colours; the keyed one over both.
  const auto green = [](const QTImage& image) {
    long n = 0;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        n += image.At(x, y).g > 200 && image.At(x, y).r < 60 ? 1 : 0;
    return n;
  };
  ASSERT_FALSE(shown[1].IsNull());
  EXPECT_GT(green(shown[0]), 100);
  EXPECT_GT(green(shown[1]), 100);
  EXPECT_EQ(green(shown[3]), 0);
  EXPECT_EQ(shown[1].At(2, 2), (QTPixel{51, 102, 153, 255}));
  EXPECT_EQ(shown[0].At(2, 2), (QTPixel{255, 255, 255, 255}));
  EXPECT_EQ(shown[1].At(2, 2), (QTPixel{51, 102, 153, 255}));
  EXPECT_EQ(shown[3].At(2, 2), (QTPixel{51, 102, 153, 255}));
  std::unique_ptr<TVostDoc> read = ReadDocumentFromBytes(saved, fProject);
  ASSERT_NE(read, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExpectShowsAgain(*read->GetMasterMovie(), times, shown));
  auto* title = dynamic_cast<TVostTextClip*>(read->GetTLC()->GetChild(0));
  ASSERT_NE(title, nullptr);
  VostStyledText styled;
  ASSERT_TRUE(title->GetStyledText(styled));
  EXPECT_EQ(styled.text, "Still");
  EXPECT_EQ(read->GetMasterMovie()->GetTextTrackCount(), 1);
  // Laid again in its place, the title shows its own samples, not the draft's.
  title->SetPos({read->GetTLC(), 0, kVideoDocRate, 0});
  const QTImage relaid = read->GetMasterMovie()->GetMoviePicture(times[1]);
  ASSERT_FALSE(relaid.IsNull());
  EXPECT_EQ(0, std::memcmp(relaid.Data(), shown[1].Data(), relaid.Stride() * relaid.Height()));
  // Laid out afresh from the tree, the titles are rendered again and show the same.
  read->GetMasterMovie()->RebuildFromTree();
  ASSERT_NO_FATAL_FAILURE(ExpectShowsAgain(*read->GetMasterMovie(), times, shown));
  // And a movie file missing on opening is written anew with them.
  std::filesystem::remove(fProject + "/WorkingMaster.mov");
  std::unique_ptr<TVostDoc> again = ReadDocumentFromBytes(saved, fProject);
  ASSERT_NE(again, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExpectShowsAgain(*again->GetMasterMovie(), times, shown));
}

// Reading a document lays its working movie out again from the tree: its titles are
// rendered again too, and a title rendered after that goes into the new movie.
TEST_F(DocumentVideoTest, TitlesShowInTheWorkingMovieAfterReopening) {
  auto title = [](VostRGBAColor background) {
    VostStyledText styled;
    styled.text = "Title";
    styled.runs = {VostTextRun{5, "Sans", 40.0f, VostRGBAColor{1, 1, 1, 1}, VostTextAlignment::kCenter}};
    TextParams params;
    params.color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(background));
    params.duration = 25 * kVideoDocPalFrame;
    params.textJustify = 1;
    params.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
    return params;
  };
  const QTPixel blue{51, 102, 153, 255};
  std::vector<uint8_t> saved;
  {
    TVostDoc doc(kVideoDocRate, fProject.c_str());
    TextParams params = title({0.2f, 0.4f, 0.6f, 1.0f});
    new TVostTextClip("first", &doc, TVostWSObjPos{doc.GetTLC(), 0, 0, 0}, params);
    ASSERT_EQ(doc.GetMasterMovie()->GetMoviePicture(10 * kVideoDocPalFrame).At(2, 2), blue);
    saved = SaveDocumentToBytes(doc);
  }
  std::unique_ptr<TVostDoc> read = ReadDocumentFromBytes(saved, fProject);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetMasterMovie()->GetMoviePicture(10 * kVideoDocPalFrame).At(2, 2), blue);
  TextParams params = title({0.6f, 0.4f, 0.2f, 1.0f});
  new TVostTextClip("second", read.get(), TVostWSObjPos{read->GetTLC(), 0, 40 * kVideoDocPalFrame, 0}, params);
  EXPECT_EQ(read->GetMasterMovie()->GetMoviePicture(50 * kVideoDocPalFrame).At(2, 2), (QTPixel{153, 102, 51, 255}));
  EXPECT_EQ(read->GetMasterMovie()->GetMoviePicture(10 * kVideoDocPalFrame).At(2, 2), blue);
}

}  // namespace

namespace {

// The channel distance between a pixel and a frame colour.
int Distance(const QTPixel& p, const FrameColour& c) {
  return std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b);
}

// Two clips of one colour-coded source over each other: the lower on frames 0..50, the
// upper on frames 20..70, so that at frame f of their overlap the lower shows source frame
// f and the upper source frame f - 20.
class VideoSoloTest : public DocumentVideoTest {
protected:
  VideoSoloTest() {
    EXPECT_TRUE(WriteColourMovie(fSource, 50, 64, 48, 25, 1));
    VostErr err;
    TVostWSObjPos lowerPos{fDoc.GetTLC(), 0, 0, 0};
    fLower = new TVideoClip("lower", fSource, fDoc.GetVideoDocument(), nullptr, &err, lowerPos);
    TVostWSObjPos upperPos{fDoc.GetTLC(), 0, 20 * kVideoDocPalFrame, 1};
    fUpper = new TVideoClip("upper", fSource, fDoc.GetVideoDocument(), nullptr, &err, upperPos);
  }

  QTPixel PixelAtFrame(int frame) {
    const QTImage picture = fDoc.GetMasterMovie()->GetMoviePicture(frame * kVideoDocPalFrame);
    EXPECT_FALSE(picture.IsNull()) << frame;
    return picture.IsNull() ? QTPixel{} : picture.At(10, 10);
  }

  std::string fSource = fFolder.Path() + "/colours.mov";
  TVostDoc fDoc{kVideoDocRate, fProject.c_str()};
  TVideoClip* fLower = nullptr;
  TVideoClip* fUpper = nullptr;
};

TEST_F(VideoSoloTest, TheSoloedClipAloneShowsWhereTheClipsOverlapUntilTheSoloEnds) {
  // Without a solo the document's transition hands the picture from the lower clip to the
  // upper across the overlap: at its last frames the picture is (nearly) the upper's.
  const QTPixel before = PixelAtFrame(48);
  EXPECT_LT(Distance(before, ColourOfFrame(28)), Distance(before, ColourOfFrame(48)));
  const QTImage beforeMiddle = fDoc.GetMasterMovie()->GetMoviePicture(35 * kVideoDocPalFrame);

  fDoc.SetVideoSoloObject(fLower);
  for (int frame : {20, 35, 48}) {
    const FrameColour lower = ColourOfFrame(frame);
    EXPECT_LE(Distance(PixelAtFrame(frame), lower), 6) << frame;
  }
  // The upper clip's own span beyond the lower's shows nothing of it: the white background.
  EXPECT_EQ(PixelAtFrame(60), (QTPixel{255, 255, 255, 255}));

  fDoc.SetVideoSoloObject(fUpper);
  for (int frame : {20, 35, 48})
    EXPECT_LE(Distance(PixelAtFrame(frame), ColourOfFrame(frame - 20)), 6) << frame;

  fDoc.SetVideoSoloObject(nullptr);
  const QTPixel after = PixelAtFrame(48);
  EXPECT_EQ(after, before);
  EXPECT_LT(Distance(after, ColourOfFrame(28)), Distance(after, ColourOfFrame(48)));
  const QTImage afterMiddle = fDoc.GetMasterMovie()->GetMoviePicture(35 * kVideoDocPalFrame);
  ASSERT_FALSE(afterMiddle.IsNull());
  EXPECT_EQ(0, std::memcmp(afterMiddle.Data(), beforeMiddle.Data(), afterMiddle.Stride() * afterMiddle.Height()));
}

// The document's seeks move its working movie: one row per seek, each on a new document
// with one 50-frame clip (the document ends at frame 50).
TEST_F(DocumentVideoTest, SeeksMoveTheWorkingMovieAsTheAudioStandsAndAsAsked) {
  const std::string source = fFolder.Path() + "/colours.mov";
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  // One frame is 24 units of the movie's 600 a second.
  struct Row {
    const char* what;
    bool playing;
    bool poster;
    std::function<void(TVostDoc&)> seek;
    QTTimeValue movieTime;
    QTTimeValue posterTime;
    VostTime audioTime;
  };
  const Row rows[] = {
      {"stopped, just before a frame's middle", false, false, [](TVostDoc& d) { d.Seek(10 * kVideoDocPalFrame + 880); },
       240, 0, 10 * kVideoDocPalFrame + 880},
      {"stopped, past a frame's middle", false, false, [](TVostDoc& d) { d.Seek(10 * kVideoDocPalFrame + 900); }, 264, 0,
       10 * kVideoDocPalFrame + 900},
      {"stopped, within a frame of the movie", false, false, [](TVostDoc& d) { d.Seek(kVideoDocPalFrame - 100); }, 24, 0,
       kVideoDocPalFrame - 100},
      {"stopped with poster-on-seek", false, true, [](TVostDoc& d) { d.Seek(20 * kVideoDocPalFrame + 5); }, 480, 480,
       20 * kVideoDocPalFrame + 5},
      {"playing with poster-on-seek", true, true, [](TVostDoc& d) { d.Seek(30 * kVideoDocPalFrame); }, 720, 0,
       30 * kVideoDocPalFrame},
      {"playing, within a frame of the movie", true, false, [](TVostDoc& d) { d.Seek(kVideoDocPalFrame - 100); }, 0, 0,
       kVideoDocPalFrame - 100},
      {"to the end", false, false, [](TVostDoc& d) { d.SeekToEnd(); }, 1200, 0, 50 * kVideoDocPalFrame},
      {"to the end with poster-on-seek", false, true, [](TVostDoc& d) { d.SeekToEnd(); }, 1200, 1200,
       50 * kVideoDocPalFrame},
      {"to the start", false, false, [](TVostDoc& d) { d.Seek(12 * kVideoDocPalFrame); d.SeekToStart(); }, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TVostDoc doc(kVideoDocRate, fProject.c_str());
    VostErr err;
    TVostWSObjPos pos{doc.GetTLC(), 0, 0, 0};
    new TVideoClip("clip", source, doc.GetVideoDocument(), nullptr, &err, pos);
    doc.GetTLC()->_SetLength(50 * kVideoDocPalFrame);
    QTMovie& movie = *doc.GetMasterMovie()->GetMovie();
    MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
    if (row.playing) player->Play();
    doc.SetPosterOnSeek(row.poster);
    row.seek(doc);
    EXPECT_EQ(movie.GetClock().GetValue(), row.movieTime);
    EXPECT_EQ(movie.GetPosterTime(), row.posterTime);
    EXPECT_EQ(player->GetPlayPos(), row.audioTime);
    EXPECT_FALSE(movie.GetClock().IsRunning());
    // Preroll readies the movie where the audio will start, and leaves its clock alone.
    doc.Preroll(17 * kVideoDocPalFrame);
    EXPECT_EQ(movie.GetClock().GetPrerolledValue(), 408);
    EXPECT_EQ(movie.GetClock().GetValue(), row.movieTime);
    player->Stop();
  }
}

TEST_F(DocumentVideoTest, FollowingTheAudioStartsAndStopsTheMoviesClock) {
  TVostDoc doc(kVideoDocRate, fProject.c_str());
  const QTMovieClock& clock = doc.GetMasterMovie()->GetMovie()->GetClock();
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  struct Step {
    bool playing;
    bool follow;
    bool running;
  };
  // Stopped audio never starts the clock; playing audio does; not following always stops it.
  for (const Step& step : {Step{false, true, false}, Step{true, true, true}, Step{true, false, false},
                           Step{true, true, true}, Step{false, false, false}}) {
    if (step.playing)
      player->Play();
    else
      player->Stop();
    doc.SetDoesUpdateMovieVostTime(step.follow);
    EXPECT_EQ(clock.IsRunning(), step.running) << step.playing << step.follow;
    EXPECT_EQ(doc.GetDoesUpdateMovieVostTime(), step.follow);
  }
}

// Every file of the folder, below it too, with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A long scrolling title renders with a progress window that can be cancelled; cancelling
// it while the document opens stops the titles only.
TEST_F(DocumentVideoTest, CancellingTheTitlesWhileOpeningOpensTheDocumentAndRendersThemLater) {
  const auto title = [](const char* text, VostRGBAColor background, int32_t scrolling) {
    TextParams p;
    p.scrolling = scrolling;
    p.color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(background));
    p.duration = 10 * kVideoDocRate;
    p.textJustify = 1;
    VostStyledText styled{text, {VostTextRun{static_cast<int32_t>(std::strlen(text)), "Sans", 40,
                                             {1, 1, 1, 1}, VostTextAlignment::kCenter}}};
    p.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
    return p;
  };
  const VostTime times[] = {kVideoDocRate, 5 * kVideoDocRate, 12 * kVideoDocRate, 15 * kVideoDocRate};
  std::vector<QTImage> shown;
  std::vector<uint8_t> saved;
  {
    TVostDoc doc(kVideoDocRate, fProject.c_str());
    TextParams rising = title("Rising", {0.2f, 0.4f, 0.6f, 1.0f}, 2);
    new TVostTextClip("rising", &doc, TVostWSObjPos{doc.GetTLC(), 0, 0, 0}, rising);
    TextParams still = title("Still", {0.6f, 0.4f, 0.2f, 1.0f}, 0);
    new TVostTextClip("still", &doc, TVostWSObjPos{doc.GetTLC(), 0, 11 * kVideoDocRate, 0}, still);
    for (VostTime t : times)
      shown.push_back(doc.GetMasterMovie()->GetMoviePicture(t));
    saved = SaveDocumentToBytes(doc);
  }
  const std::map<std::string, std::string> package = FolderBytes(fProject);
  ASSERT_TRUE(package.contains(fProject + "/WorkingMaster.mov"));

  std::unique_ptr<TVostDoc> read;
  {
    MIScriptedProgressPresenter presenter;
    presenter.AnswerAtRun(1);
    read = ReadDocumentFromBytes(saved, fProject);
    EXPECT_EQ(presenter.runs, 1);
    EXPECT_EQ(presenter.title, "Creating Text Clip...");
    EXPECT_EQ(presenter.openSessions, 0);
  }
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetTLC()->GetChildrenCount(), 2);
  auto* rising = dynamic_cast<TVostTextClip*>(read->GetTLC()->GetChild(0));
  auto* still = dynamic_cast<TVostTextClip*>(read->GetTLC()->GetChild(1));
  ASSERT_NE(rising, nullptr);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(rising->GetAbsoluteStartTime(), 0);
  EXPECT_EQ(still->GetAbsoluteStartTime(), 11 * kVideoDocRate);
  // The cancelled title and the one after it wait; meanwhile the movie shows nothing of
  // them, not samples left over from the saved movie.
  EXPECT_TRUE(rising->IsTitlePending());
  EXPECT_TRUE(still->IsTitlePending());
  EXPECT_TRUE(read->GetMasterMovie()->HasPendingTitles());
  EXPECT_NE(read->GetMasterMovie()->GetMoviePicture(times[2]).At(2, 2), shown[2].At(2, 2));
  EXPECT_EQ(FolderBytes(fProject), package);

  // Later, the titles render and show as they did.
  EXPECT_TRUE(read->RenderPendingTitles());
  EXPECT_FALSE(read->GetMasterMovie()->HasPendingTitles());
  ASSERT_NO_FATAL_FAILURE(ExpectShowsAgain(*read->GetMasterMovie(), times, shown));
  EXPECT_EQ(FolderBytes(fProject), package);
}

// A cancel while the pending titles render leaves the rest for another time.
TEST_F(DocumentVideoTest, CancellingThePendingTitlesAgainLeavesThemPending) {
  TVostDoc doc(kVideoDocRate, fProject.c_str());
  TextParams p;
  p.scrolling = 2;
  p.duration = 10 * kVideoDocRate;
  VostStyledText styled{"Up", {VostTextRun{2, "Sans", 40, {0, 0, 0, 1}, VostTextAlignment::kCenter}}};
  p.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
  auto* clip = new TVostTextClip("up", &doc, TVostWSObjPos{doc.GetTLC(), 0, 0, 0}, p);
  EXPECT_FALSE(clip->IsTitlePending());
  {
    MIScriptedProgressPresenter presenter;
    presenter.AnswerAtRun(3);
    doc.GetMasterMovie()->RebuildFromTree();
    EXPECT_TRUE(clip->IsTitlePending());
    presenter.AnswerAtRun(presenter.runs + 2);
    EXPECT_FALSE(doc.RenderPendingTitles());
    EXPECT_TRUE(clip->IsTitlePending());
  }
  EXPECT_TRUE(doc.RenderPendingTitles());
  EXPECT_FALSE(clip->IsTitlePending());
}

}  // namespace
