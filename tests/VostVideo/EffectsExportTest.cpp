// A document with a transition, a fade, a video effect and a title, exported from its
// working movie into a movie file: the exported pictures, decoded again with FFmpeg, show
// what the effect catalogue renders from the same source frames and parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTFrameDecoder.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Source/Vost/VostMovieExport.h"
#include "Source/Vost/VostVideoDocumentServices.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "support/TestDocumentArchive.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDocRate = kVostDefaultAudioFrameRate;
// One PAL frame in audio frames, and in the working movie's time scale (600).
constexpr VostTime kPalFrame = 1764;
constexpr int64_t kMovieFrame = 24;
constexpr int kSourceFrames = 20;
// Codec loss allowed per channel: Motion JPEG of flat colours at the exporter's quality.
constexpr int kTolerance = 6;

// Every picture of a movie file's first video stream, decoded and converted to RGBA at
// its own size, in presentation order.
std::vector<QTImage> DecodeAllFrames(const std::string& path) {
  std::vector<QTImage> pictures;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return pictures;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
  AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (decoder && avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) >= 0 &&
      avcodec_open2(decoder, codec, nullptr) >= 0) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    auto receive = [&] {
      while (avcodec_receive_frame(decoder, frame) >= 0) {
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                      frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        QTImage picture = QTImage::ForOverwrite(frame->width, frame->height);
        uint8_t* planes[4] = {picture.MakeWritable(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(picture.Stride()), 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        pictures.push_back(picture);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
        receive();
      av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return pictures;
}

std::vector<uint8_t> Flattened(QTAtomContainer desc) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(QTFlattenAtomContainer(desc, &bytes), kQTNoErr);
  return bytes;
}

QTAtomContainer Unflattened(const std::vector<uint8_t>& bytes) {
  QTAtomContainer container = nullptr;
  EXPECT_EQ(QTUnflattenAtomContainer(bytes.data(), bytes.size(), &container), kQTNoErr);
  return container;
}

// The span of an object on the working movie's time scale.
struct Span {
  int64_t start;
  int64_t duration;
  double Progress(int64_t t) const { return double(t - start) / double(duration); }
};

Span SpanOf(const TVostWSObj& object) {
  return {object.GetAbsoluteStartTime() / kPalFrame * kMovieFrame, object.GetDuration() / kPalFrame * kMovieFrame};
}

int Difference(QTPixel a, QTPixel b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class EffectsExportTest : public ::testing::Test {
protected:
  EffectsExportTest() {
    VostRegisterDocumentModelClasses();
    fs::create_directory(fProject);
    av_log_set_level(AV_LOG_ERROR);
  }
  ~EffectsExportTest() override { TVostMediaEngine::SetApplicationServices(nullptr); }

  // Frame k of the source file as its decoder gives it.
  QTImage SourceFrame(int k) {
    if (!fSource) {
      EXPECT_EQ(QTFrameDecoder::Open(fSourcePath, 1, fSource), kQTNoErr);
    }
    return fSource ? fSource->PictureAt(k, 25) : QTImage();
  }

  // Clip a over frames 0..20 above clip b over 12..32, both of the colour source.
  std::pair<TVideoClip*, TVideoClip*> AddOverlappingPair(TVostDoc& doc) {
    VostErr err;
    TVostWSObjPos aPos{doc.GetTLC(), 0, 0, 1};
    auto* a = new TVideoClip("a", fSourcePath, doc.GetVideoDocument(), nullptr, &err, aPos);
    TVostWSObjPos bPos{doc.GetTLC(), 0, 12 * kPalFrame, 0};
    return {a, new TVideoClip("b", fSourcePath, doc.GetVideoDocument(), nullptr, &err, bPos)};
  }

  TestFolder fFolder{"effects-export"};
  std::string fProject = fFolder.Path() + "/project";
  std::string fSourcePath = fFolder.Path() + "/colours.mov";
  std::unique_ptr<QTFrameDecoder> fSource;
};

// Frames 0..20: clip A; 12..32 clip B, joined to A by a wipe over 12..20; 32..52 clip C
// fading out; 52..72 clip D brightened by a tweened brightness effect; 72..84 a title.
TEST_F(EffectsExportTest, ExportedPicturesShowTheTransitionFadeEffectAndTitle) {
  ASSERT_TRUE(WriteColourMovie(fSourcePath, kSourceFrames, 64, 48, 25, 1));

  // New transitions take the application's default effect: a wipe, its progress run by
  // how the pair overlaps.
  QTAtomContainer wipe = Unflattened(EffectDescription(QTMakeFourCC("wipe"), {}));
  MEApplicationServices services;
  MEApplicationPreferences preferences;
  preferences.defaultTransitionDesc = wipe;
  preferences.automaticTransitionParameters = true;
  services.SetPreferences(preferences);
  TVostMediaEngine::SetApplicationServices(&services);

  TVostDoc doc(kDocRate, fProject.c_str());
  TVostWSObj* tlc = doc.GetTLC();
  VostErr err;
  TVostWSObjPos aPos{tlc, 0, 0, 1};
  auto* a = new TVideoClip("a", fSourcePath, doc.GetVideoDocument(), nullptr, &err, aPos);
  TVostWSObjPos bPos{tlc, 0, 12 * kPalFrame, 0};
  auto* b = new TVideoClip("b", fSourcePath, doc.GetVideoDocument(), nullptr, &err, bPos);

  auto* fade = new TVideoEffect(&doc, nullptr, nullptr);
  fade->CreateFadeEffectDescription(100, 0);
  fade->__SetPos({tlc, 0, 32 * kPalFrame, 0});
  tlc->_AddChild(fade);
  TVostWSObjPos cPos{fade, 0, 0, 0};
  auto* c = new TVideoClip("c", fSourcePath, doc.GetVideoDocument(), nullptr, &err, cPos);
  fade->_SetLength(c->GetDuration());

  QTAtomContainer brightness =
      Unflattened(EffectDescription(QTMakeFourCC("bril"), {{QTMakeFourCC("brit"), -20, 30}}));
  auto* bright = new TVideoEffect(&doc, nullptr, &brightness);
  QTDisposeAtomContainer(brightness);
  bright->__SetPos({tlc, 0, 52 * kPalFrame, 0});
  tlc->_AddChild(bright);
  TVostWSObjPos dPos{bright, 0, 0, 0};
  auto* d = new TVideoClip("d", fSourcePath, doc.GetVideoDocument(), nullptr, &err, dPos);
  bright->_SetLength(d->GetDuration());

  // The effects were put in place without telling the working movie; it lays them out now.
  TVostMasterMovie& working = *doc.GetMasterMovie();
  working.RebuildFromTree();

  TextParams text;
  text.scrolling = 0;
  text.keyed = false;
  text.color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(VostRGBAColor{0.2f, 0.4f, 0.6f, 1.0f}));
  text.duration = 12 * kPalFrame;
  text.textJustify = 1;
  text.verticalTextAlignment = 1;
  VostStyledText styled;
  styled.text = "TITLE";
  styled.runs = {VostTextRun{5, "Sans", 120.0f, VostRGBAColor{1, 1, 1, 1}, VostTextAlignment::kCenter}};
  text.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
  TVostWSObjPos titlePos{tlc, 0, 72 * kPalFrame, 0};
  auto* title = new TVostTextClip("title", &doc, titlePos, text);
  ASSERT_EQ(SpanOf(*title).start, 72 * kMovieFrame);

  TVideoXFadeEffect* transition = doc.GetTLC()->FindTransitionBetweenChildren(a, b);
  ASSERT_NE(transition, nullptr);
  ASSERT_EQ(SpanOf(*transition).start, 12 * kMovieFrame);
  ASSERT_EQ(SpanOf(*transition).duration, 8 * kMovieFrame);

  // Out through the export of the working movie, in the codec type for pictures: Motion
  // JPEG at full quality, 720 x 576, 30 frames a second.
  VostRenderRequest request;
  request.start = 0;
  request.end = 84 * kPalFrame;
  request.forPictures = true;
  VostChunkFile* exported = VostRenderMovieIntoSingleTrackMovie(err, working, doc.GetVideoDocument(), nullptr, request);
  ASSERT_NE(exported, nullptr) << err.code << "/" << err.subCode;
  QTExportFormat format;
  ASSERT_TRUE(QTMovieExporter::GetFormat(working.GetWorkingCodecTypeForPictures(), format));
  const std::vector<QTImage> pictures = DecodeAllFrames(exported->GetFilePath());
  const int64_t frames = (84 * kMovieFrame * format.rateNum + 600 * format.rateDen - 1) / (600 * format.rateDen);
  ASSERT_EQ(int64_t(pictures.size()), frames);
  const int width = format.width;
  const int height = format.height;

  const Span wipeSpan = SpanOf(*transition);
  const Span fadeSpan = SpanOf(*fade);
  const Span brightSpan = SpanOf(*bright);
  const std::vector<uint8_t> wipeDesc = Flattened(transition->GetEffectDesc());
  const std::vector<uint8_t> fadeDesc = Flattened(fade->GetEffectDesc());
  const std::vector<uint8_t> brightDesc = Flattened(bright->GetEffectDesc());
  const QTPixel titleBackground{51, 102, 153, 255};

  int compared[4] = {};
  for (size_t i = 0; i < pictures.size(); ++i) {
    const QTImage& picture = pictures[i];
    ASSERT_EQ(picture.Width(), width);
    ASSERT_EQ(picture.Height(), height);
    // The movie time the exporter took this picture at, and the source frame shown there.
    const int64_t t = int64_t(i) * 600 * format.rateDen / format.rateNum;
    const int64_t frame = t / kMovieFrame;
    // Pictures on the frame where one object gives way to the next are left out.
    if (frame == 0 || frame == 20 || frame == 32 || frame == 52 || frame == 72 || frame >= 83)
      continue;
    QTImage expected;
    int which = -1;
    double edge = -1;
    if (frame < 12) {
      expected = SourceFrame(int(frame)).Scaled(width, height);
    } else if (frame < 20) {
      which = 0;
      const double p = wipeSpan.Progress(t);
      expected = QTEffectCatalog::Render(wipeDesc, p, SourceFrame(int(frame)), SourceFrame(int(frame - 12)), width, height);
      edge = p * width;
    } else if (frame < 32) {
      expected = SourceFrame(int(frame - 12)).Scaled(width, height);
    } else if (frame < 52) {
      which = 1;
      expected = QTEffectCatalog::Render(fadeDesc, fadeSpan.Progress(t), SourceFrame(int(frame - 32)), QTImage(), width, height);
    } else if (frame < 72) {
      which = 2;
      expected = QTEffectCatalog::Render(brightDesc, brightSpan.Progress(t), SourceFrame(int(frame - 52)), QTImage(), width, height);
    } else {
      which = 3;
      // The title fills the picture with its background and draws its text in white.
      for (auto [x, y] : {std::pair{8, 8}, std::pair{8, height / 2}, std::pair{width - 8, height - 8}})
        EXPECT_LE(Difference(picture.At(x, y), titleBackground), kTolerance) << "picture " << i;
      int white = 0;
      for (int y = height / 2 - 40; y < height / 2 + 40; ++y)
        for (int x = 0; x < width; ++x)
          white += Difference(picture.At(x, y), QTPixel{255, 255, 255, 255}) <= kTolerance ? 1 : 0;
      EXPECT_GT(white, 1000) << "picture " << i;
      // The working movie shows the same picture at that time.
      const QTImage shown = working.GetMoviePicture(t / kMovieFrame * kPalFrame).Scaled(width, height);
      for (int x : {8, width / 4, width - 8})
        EXPECT_LE(Difference(picture.At(x, height / 2 - 50), shown.At(x, height / 2 - 50)), kTolerance) << x;
      ++compared[which];
      continue;
    }
    ASSERT_FALSE(expected.IsNull()) << "picture " << i;
    for (int y : {24, height / 3, 2 * height / 3, height - 24})
      for (int x = 16; x < width - 16; x += 48) {
        if (edge >= 0 && std::abs(x - edge) < 12)
          continue;
        EXPECT_LE(Difference(picture.At(x, y), expected.At(x, y)), kTolerance)
            << "picture " << i << " at " << x << "," << y;
      }
    if (which >= 0)
      ++compared[which];
  }
  // Every effect was seen on several pictures, each at its own progress.
  for (int n : compared)
    EXPECT_GE(n, 6);
  // The wipe is under way: the two clips' frames differ, and both show.
  const QTImage middle = pictures[size_t((wipeSpan.start + wipeSpan.duration / 2) * format.rateNum / (600 * format.rateDen))];
  EXPECT_GT(Difference(middle.At(16, height / 2), middle.At(width - 16, height / 2)), 20);
  QTDisposeAtomContainer(wipe);
}


// ---- export of a selection ----

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything of a document an export must leave as it was: its archive, its working movie
// file and the movie as it would write it now, every flag and use count of its tree, its
// solo objects and its lists of transitions.
struct DocumentState {
  std::vector<uint8_t> archive;
  std::vector<uint8_t> movieFile;
  std::vector<uint8_t> movieRewritten;
  std::string tree;
  TVostWSObj* videoSolo = nullptr;
  long inUse = 0;
  long released = 0;
  bool operator==(const DocumentState&) const = default;
};

void DescribeTree(const TVostWSObj* object, std::string& out) {
  out += std::string(object->GetName()) + (object->IsMutedFlag() ? " muted" : " shown");
  if (const auto* video = dynamic_cast<const TVideoObject*>(object))
    out += " uses " + std::to_string(video->GetRefCount());
  out += " {";
  for (long i = 0; i < object->GetChildrenCount(); ++i)
    DescribeTree(object->GetChild(i), out);
  out += "} ";
}

DocumentState StateOf(TVostDoc& doc, const std::string& project) {
  DocumentState state;
  state.archive = SaveDocumentToBytes(doc);
  const std::string moviePath = project + "/" + TVostMasterMovie::kFileName;
  state.movieFile = FileBytes(moviePath);
  const std::string rewritten = project + "/rewritten.mov";
  EXPECT_EQ(QTMovieFile::Write(*doc.GetMasterMovie()->GetMovie(), rewritten), kQTNoErr);
  state.movieRewritten = FileBytes(rewritten);
  fs::remove(rewritten);
  DescribeTree(doc.GetTLC(), state.tree);
  state.videoSolo = doc.GetVideoSoloObject();
  state.inUse = doc.GetTransitionsInUseCount();
  state.released = doc.GetReleasedTransitionsCount();
  return state;
}

bool IsBlack(QTPixel pixel) { return std::max({pixel.r, pixel.g, pixel.b}) <= kTolerance; }

// Clip a (frames 0..20, above) and clip b (frames 12..32, below) overlap and are joined by
// a transition. Exporting one of them shows its own frames over its span, untouched by the
// other or the transition, and black where only the other was; the document, its flags
// and its working movie are as they were, also when a video solo names the other clip.
TEST_F(EffectsExportTest, ASelectionExportsOnlyItsOwnPictureAndLeavesTheDocumentAsItWas) {
  ASSERT_TRUE(WriteColourMovie(fSourcePath, kSourceFrames, 64, 48, 25, 1));
  TVostDoc doc(kDocRate, fProject.c_str());
  auto [a, b] = AddOverlappingPair(doc);
  TVostMasterMovie& working = *doc.GetMasterMovie();
  ASSERT_NE(doc.GetTLC()->FindTransitionBetweenChildren(a, b), nullptr);
  ASSERT_TRUE(working.UpdateFile());

  struct Case {
    const char* name;
    TVideoClip* shown;
    TVideoClip* solo;
    int64_t firstFrame;  // of the shown clip, on the timeline
  };
  const Case cases[] = {{"a", a, nullptr, 0}, {"b", b, nullptr, 12}, {"a while b is soloed", a, b, 0}};
  // The smallest picture format: 160 x 120 at 24 pictures a second.
  constexpr int32_t kType = 3;
  QTExportFormat format;
  ASSERT_TRUE(QTMovieExporter::GetFormat(kType, format));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.SetVideoSoloObject(c.solo);
    const DocumentState before = StateOf(doc, fProject);
    const std::string path = fFolder.File(std::string("selection-") + c.shown->GetName() + ".mov");
    ASSERT_EQ(VostExportMovie(working, VostSelectionVisibility({c.shown}), 0, 32 * kPalFrame, path, kType), kQTNoErr);
    EXPECT_EQ(StateOf(doc, fProject), before);

    const std::vector<QTImage> pictures = DecodeAllFrames(path);
    ASSERT_EQ(int64_t(pictures.size()), (32 * kMovieFrame * format.rateNum + 600 * format.rateDen - 1) / (600 * format.rateDen));
    int own = 0;
    int black = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const QTImage& picture = pictures[i];
      const int64_t frame = int64_t(i) * 600 * format.rateDen / format.rateNum / kMovieFrame;
      if (frame == 0 || frame == 12 || frame == 20 || frame >= 31)
        continue;
      const bool inOwnSpan = frame >= c.firstFrame && frame < c.firstFrame + kSourceFrames;
      const QTImage expected = inOwnSpan ? SourceFrame(int(frame - c.firstFrame)).Scaled(picture.Width(), picture.Height()) : QTImage();
      for (int y : {8, picture.Height() / 2, picture.Height() - 8})
        for (int x : {8, picture.Width() / 2, picture.Width() - 8}) {
          if (inOwnSpan)
            EXPECT_LE(Difference(picture.At(x, y), expected.At(x, y)), kTolerance) << "picture " << i;
          else
            EXPECT_TRUE(IsBlack(picture.At(x, y))) << "picture " << i;
        }
      ++(inOwnSpan ? own : black);
    }
    EXPECT_GE(own, 15);
    EXPECT_GE(black, 8);
  }
  doc.SetVideoSoloObject(nullptr);
}

// A progress that fails half-way stops the export: no file is left where the export was
// going, and the document is as it was.
TEST_F(EffectsExportTest, AFailureHalfWayThroughAnExportLeavesNoFileAndTheDocumentAsItWas) {
  ASSERT_TRUE(WriteColourMovie(fSourcePath, kSourceFrames, 64, 48, 25, 1));
  TVostDoc doc(kDocRate, fProject.c_str());
  TVideoClip* a = AddOverlappingPair(doc).first;
  // A flag the export must leave alone.
  doc.GetTLC()->GetChild(1)->SetMuted(true);
  ASSERT_TRUE(doc.GetMasterMovie()->UpdateFile());
  const DocumentState before = StateOf(doc, fProject);
  const std::string path = fFolder.File("failed.mov");
  int reports = 0;
  double reached = 0;
  const QTProgressProc failing = [&](double fraction) -> QTStatus {
    reached = fraction;
    return ++reports == 3 ? kQTParamErr : kQTNoErr;
  };
  EXPECT_EQ(VostExportMovie(*doc.GetMasterMovie(), VostSelectionVisibility({a}), 0, 32 * kPalFrame, path, 3, failing),
            kQTProgressProcAborted);
  EXPECT_EQ(reports, 3);
  EXPECT_LT(reached, 1.0);
  EXPECT_FALSE(fs::exists(path));
  for (const fs::directory_entry& entry : fs::directory_iterator(fFolder.Path()))
    EXPECT_EQ(entry.path().filename().string().find("failed"), std::string::npos) << entry.path();
  EXPECT_EQ(StateOf(doc, fProject), before);
  // Nothing to export: no file either.
  EXPECT_EQ(VostExportMovie(*doc.GetMasterMovie(), VostSelectionVisibility({a}), 10 * kPalFrame, 10 * kPalFrame, path, 3),
            kQTParamErr);
  EXPECT_FALSE(fs::exists(path));
}

// Three overlapping layers; exporting the top and the bottom joins two layers the document
// keeps apart. The export gets a transition of its own for them: the tree gains no child
// and the lists of transitions stay as they were.
TEST_F(EffectsExportTest, AnExportJoiningLayersTheDocumentKeepsApartMakesNoTransitionInTheTree) {
  ASSERT_TRUE(WriteColourMovie(fSourcePath, kSourceFrames, 64, 48, 25, 1));
  TVostDoc doc(kDocRate, fProject.c_str());
  TVostTLC* tlc = doc.GetTLC();
  VostErr err;
  std::vector<TVideoClip*> clips;
  for (auto [name, frame, vertical] : {std::tuple{"top", 0, 2}, std::tuple{"middle", 4, 1}, std::tuple{"bottom", 8, 0}}) {
    TVostWSObjPos pos{tlc, 0, frame * kPalFrame, vertical};
    clips.push_back(new TVideoClip(name, fSourcePath, doc.GetVideoDocument(), nullptr, &err, pos));
  }
  ASSERT_TRUE(doc.GetMasterMovie()->UpdateFile());
  ASSERT_EQ(tlc->FindTransitionBetweenChildren(clips[0], clips[2]), nullptr);
  const DocumentState before = StateOf(doc, fProject);
  const std::string path = fFolder.File("top-and-bottom.mov");
  ASSERT_EQ(VostExportMovie(*doc.GetMasterMovie(), VostSelectionVisibility({clips[0], clips[2]}), 0,
                            28 * kPalFrame, path, 3),
            kQTNoErr);
  EXPECT_EQ(StateOf(doc, fProject), before);
  EXPECT_EQ(tlc->FindTransitionBetweenChildren(clips[0], clips[2]), nullptr);
  // Where only the bottom clip is left it shows its own frames.
  const std::vector<QTImage> pictures = DecodeAllFrames(path);
  QTExportFormat format;
  ASSERT_TRUE(QTMovieExporter::GetFormat(3, format));
  const size_t i = size_t(24 * kMovieFrame * format.rateNum / (600 * format.rateDen));
  ASSERT_LT(i, pictures.size());
  const int64_t frame = int64_t(i) * 600 * format.rateDen / format.rateNum / kMovieFrame;
  const QTImage expected = SourceFrame(int(frame - 8)).Scaled(pictures[i].Width(), pictures[i].Height());
  EXPECT_LE(Difference(pictures[i].At(8, 8), expected.At(8, 8)), kTolerance);
}

}  // namespace
