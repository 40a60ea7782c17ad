// The movie export job on a real document: the movie file it writes (probed with FFmpeg),
// a selection shown alone through the visibility predicate, the empty export, the target
// that is asked for or refused, and a cancel or a failure part-way that leaves the earlier
// file, the folder and the document exactly as they were.

#include "Source/MI/Dialogs/MIMovieExport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "MIDocumentTestSupport.h"
#include "Platform/Capture/FakeDeck.h"
#include "Platform/Capture/QTVideoOutput.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/MI/Dialogs/MIExportActions.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioExportInMTGAOrTrack.h"
#include "Source/Vost/_ME/MEAudioObjRenderer.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "support/MIAudioClipSupport.h"
#include "support/SmallDisk.h"
#include "support/TestDocumentArchive.h"

namespace {

namespace fs = std::filesystem;

constexpr VostTime kPalFrame = vost_test::kRate / 25;

struct MovieProbe {
  std::string format;
  AVCodecID video = AV_CODEC_ID_NONE;
  uint32_t videoTag = 0;
  int width = 0;
  int height = 0;
  AVRational rate{0, 1};
  AVCodecID audio = AV_CODEC_ID_NONE;
  int channels = 0;
  int sampleRate = 0;
  double seconds = 0;
  // The centre pixel of every picture.
  std::vector<std::array<int, 3>> centres;
};

MovieProbe ProbeExportedMovie(const std::string& path) {
  MovieProbe probe;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return probe;
  avformat_find_stream_info(format, nullptr);
  probe.format = format->iformat->name;
  probe.seconds = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;
  const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (a >= 0) {
    const AVCodecParameters* p = format->streams[a]->codecpar;
    probe.audio = p->codec_id;
    probe.channels = p->ch_layout.nb_channels;
    probe.sampleRate = p->sample_rate;
  }
  AVCodecContext* decoder = nullptr;
  if (v >= 0) {
    const AVCodecParameters* p = format->streams[v]->codecpar;
    probe.video = p->codec_id;
    probe.videoTag = p->codec_tag;
    probe.width = p->width;
    probe.height = p->height;
    probe.rate = format->streams[v]->avg_frame_rate;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && (avcodec_parameters_to_context(decoder, p) < 0 || avcodec_open2(decoder, codec, nullptr) < 0))
      avcodec_free_context(&decoder);
  }
  if (decoder) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    auto receive = [&] {
      while (avcodec_receive_frame(decoder, frame) >= 0) {
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                      frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        std::vector<uint8_t> rgb(size_t(frame->width) * frame->height * 3);
        uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {frame->width * 3, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        const size_t at = (size_t(frame->height / 2) * frame->width + frame->width / 2) * 3;
        probe.centres.push_back({rgb[at], rgb[at + 1], rgb[at + 2]});
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == v && avcodec_send_packet(decoder, packet) >= 0) receive();
      av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  avformat_close_input(&format);
  return probe;
}

// The first sound stream of a movie, decoded to interleaved float frames.
std::vector<float> ExportedSound(const std::string& path) {
  std::vector<float> samples;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return samples;
  avformat_find_stream_info(format, nullptr);
  const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodec* codec = a >= 0 ? avcodec_find_decoder(format->streams[a]->codecpar->codec_id) : nullptr;
  AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (decoder && (avcodec_parameters_to_context(decoder, format->streams[a]->codecpar) < 0 ||
                  avcodec_open2(decoder, codec, nullptr) < 0))
    avcodec_free_context(&decoder);
  if (decoder) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
      while (avcodec_receive_frame(decoder, frame) >= 0) {
        const int channels = frame->ch_layout.nb_channels;
        for (int i = 0; i < frame->nb_samples; ++i)
          for (int ch = 0; ch < channels; ++ch)
            samples.push_back(frame->format == AV_SAMPLE_FMT_FLTP
                                  ? reinterpret_cast<const float*>(frame->extended_data[ch])[i]
                                  : reinterpret_cast<const float*>(frame->extended_data[0])[i * channels + ch]);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == a && avcodec_send_packet(decoder, packet) >= 0) receive();
      av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  avformat_close_input(&format);
  return samples;
}

bool IsBlack(const std::array<int, 3>& rgb) { return std::max({rgb[0], rgb[1], rgb[2]}) <= 30; }

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Files(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

void Describe(const TVostWSObj* object, std::string& out) {
  out += std::string(object->GetName()) + (object->IsMutedFlag() ? " muted" : " on") + " {";
  for (long i = 0; i < object->GetChildrenCount(); ++i) Describe(object->GetChild(i), out);
  out += "} ";
}

class MIMovieExportTest : public vost_test::EngineFixture {
protected:
  MIMovieExportTest() {
    av_log_set_level(AV_LOG_ERROR);
    fs::create_directory(fProject);
    EXPECT_TRUE(WriteColourMovie(fSource, 20, 64, 48, 25, 1));
    fDoc = std::make_unique<TVostDoc>(vost_test::kRate, fProject.c_str());
    VostErr err;
    TVostWSObjPos aPos{fDoc->GetTLC(), 0, 0, 1};
    fA = new TVideoClip("a", fSource, fDoc->GetVideoDocument(), nullptr, &err, aPos);
    TVostWSObjPos bPos{fDoc->GetTLC(), 0, 12 * kPalFrame, 0};
    fB = new TVideoClip("b", fSource, fDoc->GetVideoDocument(), nullptr, &err, bPos);
    fSound = AddAudio("tone", 0, 32 * kPalFrame, 0.25f);
    fMuted = AddAudio("muted", 100, 1000, 0.5f);
    fMuted->SetMuted(true);
    fDoc->SetAudioSoloObject(fSound);
    EXPECT_TRUE(fDoc->GetMasterMovie()->UpdateFile());
  }
  ~MIMovieExportTest() override { fDoc.reset(); }

  TVostWSObj* AddAudio(const char* name, VostTime start, long long frames, float level) {
    MEAudioClipData* data = mi_test::NewAudioClipData(*fDoc, frames, 2, [level](long long, long) { return level; });
    auto* clip = new MEAudioClip(fDoc.get(), data);
    data->Release(nullptr);
    clip->SetNameCopy(name);
    clip->_SetPos(TVostWSObjPos{fDoc->GetTLC(), 0, start, 3});
    return clip;
  }

  // The archive, every mute flag and both solos.
  std::pair<std::vector<uint8_t>, std::string> State() {
    std::string tree;
    Describe(fDoc->GetTLC(), tree);
    tree += std::to_string(reinterpret_cast<uintptr_t>(fDoc->GetAudioSoloObject())) + " " +
            std::to_string(reinterpret_cast<uintptr_t>(fDoc->GetVideoSoloObject()));
    return {SaveDocumentToBytes(*fDoc), tree};
  }

  MIMovieExportRequest Whole() {
    MIMovieExportRequest request;
    request.doc = fDoc.get();
    return request;
  }
  MIMovieExportRequest Selection(std::vector<TVostWSObj*> objects) {
    MIMovieExportRequest request = Whole();
    request.setting = kMIExportSelection;
    request.selected = std::move(objects);
    request.selectionHasAudio = true;
    request.selectionHasVideo = true;
    return request;
  }

  TestFolder fFolder{"movie-export"};
  std::string fProject = fFolder.Path() + "/Doc.ZOK";
  std::string fTarget = fFolder.Path() + "/Doc.mov";
  std::string fSource = fFolder.Path() + "/colours.mov";
  std::unique_ptr<TVostDoc> fDoc;
  TVideoClip* fA = nullptr;
  TVideoClip* fB = nullptr;
  TVostWSObj* fSound = nullptr;
  TVostWSObj* fMuted = nullptr;
  mi_test::ScriptedAlerts fAlerts;
};

TEST_F(MIMovieExportTest, TheTargetIsTheMovieBesideThePackage) {
  EXPECT_EQ(MIMovieExportJob::TargetPathFor("/a/b/Doc.ZOK/"), "/a/b/Doc.mov");
  EXPECT_EQ(MIMovieExportJob::TargetPathFor("/a/b/Doc.ZOK"), "/a/b/Doc.mov");
  EXPECT_EQ(MIMovieExportJob::TargetPathFor("/a/b.c/Doc"), "/a/b.c/Doc.mov");
  EXPECT_EQ(MIMovieExportJob::TargetPathFor("/a/.hidden"), "/a/.hidden.mov");
  const QTExportFormat pal = MIMovieExportJob::FileFormatFor(0, 48000);
  EXPECT_EQ(pal.container, QTExportFormat::Container::QuickTime);
  EXPECT_EQ(pal.videoTag, QTMakeFourCC("dvcp"));
  EXPECT_EQ(pal.soundTag, QTMakeFourCC("fl32"));
  EXPECT_EQ(pal.soundRate, 48000);
  EXPECT_EQ(MIMovieExportJob::FileFormatFor(1, 44100).videoTag, QTMakeFourCC("dvc "));
  EXPECT_EQ(MIMovieExportJob::FileFormatFor(2, 44100).videoTag, QTMakeFourCC("mjpa"));
}

TEST_F(MIMovieExportTest, TheWholeDocumentBecomesADVMovieWithFloatStereoSound) {
  const auto before = State();
  MIMovieExportJob job;
  ASSERT_EQ(job.run(Whole()), MIMovieExportResult::kExported);
  EXPECT_EQ(job.targetPath(), fTarget);
  const MovieProbe probe = ProbeExportedMovie(fTarget);
  EXPECT_NE(probe.format.find("mov"), std::string::npos) << probe.format;
  EXPECT_EQ(probe.video, AV_CODEC_ID_DVVIDEO);
  EXPECT_EQ(probe.videoTag, MKTAG('d', 'v', 'c', 'p'));
  EXPECT_EQ(probe.width, 720);
  EXPECT_EQ(probe.height, 576);
  EXPECT_EQ(av_cmp_q(probe.rate, AVRational{25, 1}), 0);
  EXPECT_TRUE(probe.audio == AV_CODEC_ID_PCM_F32BE || probe.audio == AV_CODEC_ID_PCM_F32LE);
  EXPECT_EQ(probe.channels, 2);
  EXPECT_EQ(probe.sampleRate, int(vost_test::kRate));
  // 32 pictures: the document's span.
  EXPECT_NEAR(probe.seconds, 32.0 / 25, 1.0 / 25);
  EXPECT_EQ(State(), before);
  EXPECT_TRUE(fAlerts.fAlerts.empty());

  // An NTSC working codec gives NTSC DV.
  fDoc->GetMasterMovie()->SetWorkingCodecType(1);
  fs::remove(fTarget);
  ASSERT_EQ(job.run(Whole()), MIMovieExportResult::kExported);
  const MovieProbe ntsc = ProbeExportedMovie(fTarget);
  EXPECT_EQ(ntsc.videoTag, MKTAG('d', 'v', 'c', ' '));
  EXPECT_EQ(ntsc.width, 720);
  EXPECT_EQ(ntsc.height, 480);
  EXPECT_EQ(av_cmp_q(ntsc.rate, AVRational{30000, 1001}), 0);
  EXPECT_NEAR(ntsc.seconds, 32.0 / 25, 1.0 / 29.97);
}

TEST_F(MIMovieExportTest, ASelectionShowsOnlyItsObjectsAndBlackElsewhere) {
  const auto before = State();
  MIMovieExportRequest request = Selection({fA});
  // A time slice over both clips: b's own pictures (frames 20 to 32) must not show.
  request.timeSlice = true;
  request.sliceStart = 0;
  request.sliceEnd = 32 * kPalFrame;
  MIMovieExportJob job;
  ASSERT_EQ(job.run(request), MIMovieExportResult::kExported);
  const MovieProbe probe = ProbeExportedMovie(fTarget);
  ASSERT_GE(probe.centres.size(), 31u);
  for (size_t i = 2; i < 19; ++i) EXPECT_FALSE(IsBlack(probe.centres[i])) << "picture " << i;
  for (size_t i = 21; i < 31; ++i) EXPECT_TRUE(IsBlack(probe.centres[i])) << "picture " << i;
  EXPECT_NEAR(probe.seconds, 32.0 / 25, 1.0 / 25);
  EXPECT_EQ(State(), before);

  // The whole document shows b there.
  fs::remove(fTarget);
  ASSERT_EQ(job.run(Whole()), MIMovieExportResult::kExported);
  const MovieProbe whole = ProbeExportedMovie(fTarget);
  ASSERT_GE(whole.centres.size(), 31u);
  for (size_t i = 21; i < 31; ++i) EXPECT_FALSE(IsBlack(whole.centres[i])) << "picture " << i;
}

TEST_F(MIMovieExportTest, AnEmptyExportSaysSoAndMakesNoFile) {
  const std::set<std::string> files = Files(fFolder.Path());
  MIMovieExportJob job;
  // Only a muted object: nothing is listed.
  EXPECT_EQ(job.run(Selection({fMuted})), MIMovieExportResult::kNothingToExport);
  // A slice of no length.
  MIMovieExportRequest slice = Selection({fA});
  slice.timeSlice = true;
  slice.sliceStart = slice.sliceEnd = 5 * kPalFrame;
  EXPECT_EQ(job.run(slice), MIMovieExportResult::kNothingToExport);
  ASSERT_EQ(fAlerts.fAlerts.size(), 2u);
  EXPECT_EQ(fAlerts.fAlerts[0].message, "Nothing to export");
  EXPECT_FALSE(fs::exists(fTarget));
  EXPECT_EQ(Files(fFolder.Path()), files);
}

TEST_F(MIMovieExportTest, AnExistingTargetIsReplacedOnlyWhenTheUserAgreesAndNeverWhenTheDocumentUsesIt) {
  { std::ofstream(fTarget) << "earlier"; }
  MIMovieExportJob job;
  fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};
  EXPECT_EQ(job.run(Whole()), MIMovieExportResult::kCancelled);
  EXPECT_EQ(Bytes(fTarget), "earlier");
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "\"Doc.mov\" already exists. Do you want to replace it?");
  EXPECT_NE(fAlerts.fAlerts[0].message.find(fFolder.Path()), std::string::npos);

  EXPECT_EQ(job.run(Whole()), MIMovieExportResult::kExported);
  EXPECT_EQ(ProbeExportedMovie(fTarget).video, AV_CODEC_ID_DVVIDEO);

  // A document whose package is named after its own source movie.
  const std::string package = fFolder.Path() + "/colours.ZOK";
  fs::create_directory(package);
  TVostDoc other(vost_test::kRate, package.c_str());
  VostErr err;
  TVostWSObjPos pos{other.GetTLC(), 0, 0, 0};
  new TVideoClip("c", fSource, other.GetVideoDocument(), nullptr, &err, pos);
  const std::string source = Bytes(fSource);
  MIMovieExportRequest request;
  request.doc = &other;
  EXPECT_EQ(job.run(request), MIMovieExportResult::kRefused);
  EXPECT_EQ(Bytes(fSource), source);
  EXPECT_EQ(fAlerts.fAlerts.back().title, "Error");
}

// The save dialog's choice may name the open package or anything in it, existing or not,
// however spelt: refused before anything is written.
TEST_F(MIMovieExportTest, ATargetInsideTheOpenPackageIsRefused) {
  { std::ofstream(fProject + "/project.zov") << "the archive"; }
  const std::set<std::string> before = Files(fFolder.Path());
  const std::string archive = Bytes(fProject + "/project.zov");
  for (const std::string& target :
       {fProject + "/new.mov", fProject + "/project.zov", fProject + "/../Doc.ZOK/WorkingMaster.mov", fProject,
        fProject + "/media/take.mov"}) {
    SCOPED_TRACE(target);
    MIMovieExportJob job;
    job.chooseTarget = [&target](const std::string&) { return std::optional<std::string>(target); };
    const size_t alerts = fAlerts.fAlerts.size();
    EXPECT_EQ(job.run(Whole()), MIMovieExportResult::kRefused);
    ASSERT_EQ(fAlerts.fAlerts.size(), alerts + 1);
    EXPECT_EQ(fAlerts.fAlerts.back().title, "Error");
    EXPECT_NE(fAlerts.fAlerts.back().message.find("inside the document's package"), std::string::npos);
    EXPECT_EQ(Files(fFolder.Path()), before);
    EXPECT_EQ(Bytes(fProject + "/project.zov"), archive);
  }
}

TEST_F(MIMovieExportTest, ACancelOrAFailurePartWayLeavesTheEarlierFileTheFolderAndTheDocument) {
  MIMovieExportJob job;
  int runs = 0;
  {
    MIScriptedProgressPresenter presenter;
    ASSERT_EQ(job.run(Whole()), MIMovieExportResult::kExported);
    runs = presenter.runs;
  }
  ASSERT_GT(runs, 10);
  const std::string earlier = Bytes(fTarget);
  const std::set<std::string> files = Files(fFolder.Path());
  const auto before = State();
  struct Case {
    const char* name;
    long code;
    MIMovieExportResult result;
  };
  for (const Case& c : {Case{"cancel", MIProgressBarDlgPresenter::kRunCancelled, MIMovieExportResult::kCancelled},
                        Case{"failure", 77, MIMovieExportResult::kFailed}}) {
    SCOPED_TRACE(c.name);
    MIScriptedProgressPresenter presenter;
    presenter.AnswerAtRun(runs * 3 / 10, c.code);
    EXPECT_EQ(job.run(Selection({fA, fSound})), c.result);
    EXPECT_EQ(presenter.runs, runs * 3 / 10);
    EXPECT_EQ(presenter.openSessions, 0);
    EXPECT_EQ(Bytes(fTarget), earlier);
    EXPECT_EQ(Files(fFolder.Path()), files);
    EXPECT_EQ(State(), before);
  }
}

// The progress window's titles in order; Cancel after a number of passes of one title.
class TitledProgress : public MIScriptedProgressPresenter {
public:
  void SetTitle(const std::string& text) override {
    MIScriptedProgressPresenter::SetTitle(text);
    if (titles.empty() || titles.back() != text) titles.push_back(text);
  }
  long RunModalSession(void* session) override {
    const long answer = MIScriptedProgressPresenter::RunModalSession(session);
    if (title == cancelIn && ++runsIn == cancelAfter) return kRunCancelled;
    return answer;
  }
  std::vector<std::string> titles;
  std::string cancelIn;
  int cancelAfter = 0;
  int runsIn = 0;
};

// The process's file size limit for as long as it lives: writes past it fail with EFBIG, as
// they would on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &fKept);
    fHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = fKept;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &fKept);
    std::signal(SIGXFSZ, fHandler);
  }

private:
  rlimit fKept{};
  void (*fHandler)(int) = nullptr;
};

// The progress window that looks into a folder at every pass of one title.
class PeekingProgress : public TitledProgress {
public:
  long RunModalSession(void* session) override {
    if (title == peekIn && peek) peek();
    return TitledProgress::RunModalSession(session);
  }
  std::string peekIn;
  std::function<void()> peek;
};

// The movie's sound is the mix, sample for sample, as the mixer renders it in memory; while
// the encoder works, the mixed frames wait in one hidden file beside the target (not in a
// temporary folder), and once the export is done only the movie is new in the folder.
TEST_F(MIMovieExportTest, TheMovieSoundIsTheMixAndItsFileBesideTheTargetGoesWithTheExport) {
  // A signal that changes from frame to frame and between the channels, sounding alone.
  MEAudioClipData* data = mi_test::NewAudioClipData(*fDoc, 30 * kPalFrame, 2, [](long long frame, long channel) {
    return 0.4f * float(std::sin(double(frame) * (0.013 + 0.007 * double(channel)))) + 0.001f * float(frame % 7);
  });
  auto* varying = new MEAudioClip(fDoc.get(), data);
  data->Release(nullptr);
  varying->SetNameCopy("varying");
  varying->_SetPos(TVostWSObjPos{fDoc->GetTLC(), 0, kPalFrame, 3});
  fDoc->SetAudioSoloObject(varying);

  // The mix the export made before its sound went through a file: the same objects rendered
  // through the mixer into memory.
  std::vector<TVostWSObj*> children;
  for (long i = 0; i < fDoc->GetTLC()->GetChildrenCount(); ++i) children.push_back(fDoc->GetTLC()->GetChild(i));
  const MIExportList list = MIMakeExportList(children, false, false, false, 0, 0);
  ZzArchPtrArray objects;
  for (TVostWSObj* object : list.objects) objects.AddItem(object);
  const VostTime length = MEAudioExportLength(&objects, list.timeSlice, list.start, list.end);
  ASSERT_EQ(length, 32 * kPalFrame);
  std::vector<float> mix(size_t(length) * 2);
  {
    MEAudioObjRenderer renderer(&objects, list.timeSlice, list.start, list.end, MEAudioObjRenderer::kMaxBlockFrames,
                                true, 2);
    for (VostTime at = 0; at < length;) {
      const long frames = long(std::min<VostTime>(length - at, MEAudioObjRenderer::kMaxBlockFrames));
      renderer.ReadNextFloatFrames(mix.data() + at * 2, frames);
      at += frames;
    }
  }

  const std::set<std::string> files = Files(fFolder.Path());
  std::vector<std::string> waiting;
  PeekingProgress progress;
  progress.peekIn = "Exporting project";
  progress.peek = [&] {
    for (const auto& entry : fs::directory_iterator(fFolder.Path()))
      if (entry.path().filename().string().rfind(".Doc.mov.sound-", 0) == 0) waiting.push_back(entry.path().string());
  };
  MIMovieExportJob job;
  ASSERT_EQ(job.run(Whole()), MIMovieExportResult::kExported);
  ASSERT_FALSE(waiting.empty());
  EXPECT_EQ(std::set<std::string>(waiting.begin(), waiting.end()).size(), 1u);
  std::set<std::string> after = files;
  after.insert(fTarget);
  EXPECT_EQ(Files(fFolder.Path()), after);

  const std::vector<float> sound = ExportedSound(fTarget);
  ASSERT_EQ(sound.size(), mix.size());
  size_t differing = 0;
  for (size_t i = 0; i < mix.size(); ++i) differing += sound[i] != mix[i];
  EXPECT_EQ(differing, 0u);
  // Not silence: the varying clip through the fader.
  EXPECT_GT(*std::max_element(sound.begin(), sound.end()), 0.1f);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
}

// Wherever the export stops (a Cancel while mixing or encoding, a write that fails while the
// sound or the movie is written), the folder holds what it held, an earlier movie of that
// name included, and a failure says why.
TEST_F(MIMovieExportTest, AnExportThatStopsAnywhereLeavesNoSoundFileNorMovie) {
  { std::ofstream(fTarget) << "earlier"; }
  const std::set<std::string> files = Files(fFolder.Path());
  const auto before = State();
  struct Case {
    const char* name;
    const char* cancelIn;  // the progress whose Cancel is pressed, or ""
    int cancelAt;
    rlim_t fileSizeLimit;  // 0: none
    MIMovieExportResult result;
    const char* said;  // part of the alert's message, or "" for no alert
  };
  // The mixed sound takes 32 · 1920 · 8 bytes (480 KiB); the movie several MiB.
  const Case cases[] = {
      {"Cancel while mixing", "Exporting audio...", 1, 0, MIMovieExportResult::kCancelled, ""},
      {"Cancel while encoding", "Exporting project", 5, 0, MIMovieExportResult::kCancelled, ""},
      {"the sound cannot be written", "", 0, 64 * 1024, MIMovieExportResult::kFailed,
       "Could not write the exported sound"},
      {"the movie cannot be written", "", 0, 1024 * 1024, MIMovieExportResult::kFailed, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fAlerts.fAlerts.clear();
    fAlerts.fAnswers = {ZzAlertAnswer::kDefault};  // Replace
    TitledProgress progress;
    progress.cancelIn = c.cancelIn;
    progress.cancelAfter = c.cancelAt;
    MIMovieExportJob job;
    MIMovieExportResult result;
    {
      std::optional<FileSizeLimit> limit;
      if (c.fileSizeLimit > 0) limit.emplace(c.fileSizeLimit);
      result = job.run(Whole());
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(progress.openSessions, 0);
    std::vector<std::string> alerts;
    for (const auto& alert : fAlerts.fAlerts) alerts.push_back(alert.message);
    // The question whether to replace the earlier movie comes first.
    ASSERT_GE(alerts.size(), 1u);
    alerts.erase(alerts.begin());
    if (*c.said == '\0') {
      EXPECT_TRUE(alerts.empty());
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      if (std::string(c.said) != "*") EXPECT_NE(alerts[0].find(c.said), std::string::npos) << alerts[0];
      else EXPECT_EQ(alerts[0].find("exported sound"), std::string::npos) << alerts[0];
    }
    EXPECT_EQ(Bytes(fTarget), "earlier");
    EXPECT_EQ(Files(fFolder.Path()), files);
    EXPECT_EQ(State(), before);
  }
}

// The user's state folder, moved into a test's folder for as long as it lives.
class StateFolder {
public:
  explicit StateFolder(const std::string& path) {
    const char* kept = std::getenv("XDG_STATE_HOME");
    if (kept != nullptr) fKept = kept;
    fs::create_directories(path);
    ::setenv("XDG_STATE_HOME", path.c_str(), 1);
  }
  ~StateFolder() {
    if (fKept) ::setenv("XDG_STATE_HOME", fKept->c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
  }

private:
  std::optional<std::string> fKept;
};

// An export killed (SIGKILL, in a real child process) while it encodes leaves its rendered
// sound and its unfinished movie beside the target; the next export removes both, and only
// those: a file of such a name that the export did not make stays, and so does one put in
// the place of a file it made.
TEST_F(MIMovieExportTest, WhatAKilledExportLeftGoesWithTheNextExport) {
  const TestFolder stateRoot("movie-export-state");
  const StateFolder state(stateRoot.Path());
  const std::string lookAlike = fFolder.Path() + "/.Doc.mov.sound-Ab12Cd";
  { std::ofstream(lookAlike) << "the user's"; }
  const std::set<std::string> files = Files(fFolder.Path());
  const auto hiddenBesideTarget = [this, &lookAlike] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fFolder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".Doc.mov.", 0) == 0 && entry.path().string() != lookAlike) names.insert(name);
    }
    return names;
  };
  for (const bool replacedSince : {false, true}) {
    SCOPED_TRACE(replacedSince ? "a left file replaced since" : "as left");
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(120);
      PeekingProgress progress;
      progress.peekIn = "Exporting project";
      int passes = 0;
      progress.peek = [&passes] {
        if (++passes == 5) ::raise(SIGKILL);
      };
      MIMovieExportJob job;
      job.run(Whole());
      ::_exit(3);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the export was not killed: " << status;
    const std::set<std::string> left = hiddenBesideTarget();
    ASSERT_EQ(left.size(), 2u) << "the killed export left neither its sound nor its movie";
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.rfind(".Doc.mov.sound-", 0) == 0; }), 1);
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.rfind(".Doc.mov.exporting-", 0) == 0; }), 1);
    if (replacedSince) {
      for (const std::string& name : left) {
        const std::string path = fFolder.Path() + "/" + name;
        { std::ofstream(path + ".new") << "put there since"; }
        fs::rename(path + ".new", path);
      }
    }
    fs::remove(fTarget);
    MIMovieExportJob job;
    ASSERT_EQ(job.run(Whole()), MIMovieExportResult::kExported);
    std::set<std::string> after = files;
    after.insert(fTarget);
    if (replacedSince)
      for (const std::string& name : left) after.insert(fFolder.Path() + "/" + name);
    EXPECT_EQ(Files(fFolder.Path()), after) << "what the killed export left is still there";
    if (replacedSince) {
      for (const std::string& name : left) {
        EXPECT_EQ(Bytes(fFolder.Path() + "/" + name), "put there since");
        fs::remove(fFolder.Path() + "/" + name);
      }
    }
    EXPECT_EQ(Bytes(lookAlike), "the user's");
    EXPECT_TRUE(fs::is_empty(stateRoot.Path() + "/strovane-av/left-behind"));
  }
}

// A disk that fills up while the sound or the movie is written: the user reads that the disk
// is full, and nothing is left on it.
TEST_F(MIMovieExportTest, AFullDiskSaysSoAndLeavesNothingOnIt) {
  struct Case {
    const char* name;
    size_t bytes;
    const char* said;
  };
  // The mixed sound takes 480 KiB, the movie several MiB.
  const Case cases[] = {
      {"while the sound is written", 256 * 1024, "Not enough disk space to write the exported sound"},
      {"while the movie is written", 2048 * 1024, "Not enough disk space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SmallDisk disk(fFolder.File("disk"), c.bytes);
    if (!disk.Mounted()) {
      // Without the right to mount there is no small disk to fill: the failed writes of the
      // file-size limit above stand in for it.
      std::printf("no tmpfs can be mounted here: the full disk is not tried\n");
      return;
    }
    fAlerts.fAlerts.clear();
    const std::string target = fFolder.File("disk") + "/Doc.mov";
    MIMovieExportJob job;
    job.chooseTarget = [&target](const std::string&) { return std::optional<std::string>(target); };
    EXPECT_EQ(job.run(Whole()), MIMovieExportResult::kFailed);
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
    EXPECT_NE(fAlerts.fAlerts[0].message.find(c.said), std::string::npos) << fAlerts.fAlerts[0].message;
    EXPECT_TRUE(fs::is_empty(fFolder.File("disk")));
  }
}

// The "DV File" output, writing what the camera would receive into `path`.
class CameraOutput {
public:
  explicit CameraOutput(const std::string& path) : fComponent(QTVideoOutputRegisterFile("DV File", path)) {}
  ~CameraOutput() { QTVideoOutputUnregister(fComponent); }

private:
  QTComponent fComponent;
};

// The stream the camera received holds whole frames, every one of the movie's, and then
// what the output went on sending until it was closed: the output streams at the device's
// pace from the start to the close, so a loaded machine closes it a few frames late. More
// than a second late would be a stream that did not stop with the movie.
void ExpectFramesStreamed(const std::string& path, uintmax_t frameBytes, uintmax_t movieFrames,
                          uintmax_t framesPerSecond) {
  const uintmax_t bytes = fs::file_size(path);
  EXPECT_EQ(bytes % frameBytes, 0u);
  EXPECT_GE(bytes / frameBytes, movieFrames);
  EXPECT_LE(bytes / frameBytes, movieFrames + framesPerSecond);
}

TEST_F(MIMovieExportTest, TheCameraRecordsTheExportPlayedOutAndNothingOfItStays) {
  TestFolder outside{"camera-output"};
  const std::string out = outside.Path() + "/out.dv";
  const auto before = State();
  const std::set<std::string> files = Files(fFolder.Path());
  MIMovieExportRequest request = Whole();
  request.toCamera = true;
  {
    const CameraOutput output(out);
    FakeDeck deck;
    TitledProgress progress;
    MIMovieExportJob job;
    MISetCameraRoad(job, &deck);
    ASSERT_EQ(job.run(request), MIMovieExportResult::kExported);
    EXPECT_EQ(deck.AcceptedCommands(), (std::vector<uint32_t>{kAvcRecord, kAvcStop}));
    const auto history = deck.History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_GE((history[1].at - history[0].at).count(), 4000);
    EXPECT_EQ(progress.titles,
              (std::vector<std::string>{"Exporting audio...", "Preparing Export", "Exporting to Camera"}));
    EXPECT_EQ(progress.openSessions, 0);
  }
  // The document's 32 pictures, paced out as PAL DV with the mixed sound.
  ExpectFramesStreamed(out, 144000, 32, 25);
  const MovieProbe probe = ProbeExportedMovie(out);
  EXPECT_EQ(probe.format, "dv");
  EXPECT_EQ(probe.video, AV_CODEC_ID_DVVIDEO);
  EXPECT_EQ(probe.height, 576);
  EXPECT_EQ(probe.channels, 2);
  ASSERT_GE(probe.centres.size(), 31u);
  for (size_t i = 2; i < 30; ++i) EXPECT_FALSE(IsBlack(probe.centres[i])) << "picture " << i;
  // No stream file, no temporary movie, the document as it was, nothing said.
  EXPECT_EQ(Files(fFolder.Path()), files);
  EXPECT_EQ(State(), before);
  EXPECT_TRUE(fAlerts.fAlerts.empty());

  // A working codec that names no standard: the user is asked and says NTSC.
  fDoc->GetMasterMovie()->SetWorkingCodecType(2);
  {
    const CameraOutput output(out);
    FakeDeck deck;
    MIMovieExportJob job;
    MISetCameraRoad(job, &deck);
    ASSERT_EQ(job.run(request), MIMovieExportResult::kExported);
  }
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].message, "What type of camera are you using ?");
  EXPECT_EQ(ProbeExportedMovie(out).height, 480);
  ExpectFramesStreamed(out, 120000, 38, 30);
  EXPECT_EQ(Files(fFolder.Path()), files);
}

TEST_F(MIMovieExportTest, TheCameraRoadEndsCleanlyWhenThereIsNoCameraACancelOrAFailure) {
  TestFolder outside{"camera-output"};
  const auto before = State();
  const std::set<std::string> files = Files(fFolder.Path());
  struct Case {
    const char* name;
    bool cameraThere;
    const char* output;     // null: no output
    const char* cancelIn;   // the progress whose Cancel is pressed, or ""
    int cancelAt;           // at this pass of it
    MIMovieExportResult result;
    std::vector<std::string> alerts;
    std::vector<uint32_t> commands;
  };
  const Case cases[] = {
      {"no camera, Cancel", false, "out.dv", "", 0, MIMovieExportResult::kCancelled, {"No Camera Detected"}, {}},
      {"Cancel while mixing", true, "out.dv", "Exporting audio...", 1, MIMovieExportResult::kCancelled, {}, {}},
      {"Cancel while converting", true, "out.dv", "Preparing Export", 2, MIMovieExportResult::kCancelled, {}, {}},
      // The first pass comes before the record command; the preroll makes the next ones.
      {"Cancel before the camera records", true, "out.dv", "Exporting to Camera", 1,
       MIMovieExportResult::kCancelled, {}, {}},
      {"Cancel while the camera records", true, "out.dv", "Exporting to Camera", 10,
       MIMovieExportResult::kCancelled, {}, {kAvcRecord, kAvcStop}},
      {"the output fails (full disk)", true, "/dev/full", "", 0, MIMovieExportResult::kFailed, {"*"},
       {kAvcRecord, kAvcStop}},
      {"no output", true, nullptr, "", 0, MIMovieExportResult::kFailed, {"*"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fAlerts.fAlerts.clear();
    fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};  // Cancel, when asked for a camera
    std::unique_ptr<CameraOutput> output;
    if (c.output) output = std::make_unique<CameraOutput>(c.output[0] == '/' ? c.output : outside.File(c.output));
    FakeDeck deck;
    if (!c.cameraThere) deck.SetNodes({});
    TitledProgress progress;
    progress.cancelIn = c.cancelIn;
    progress.cancelAfter = c.cancelAt;
    MIMovieExportJob job;
    MISetCameraRoad(job, &deck);
    MIMovieExportRequest request = Selection({fA, fSound});
    request.toCamera = true;
    EXPECT_EQ(job.run(request), c.result);
    std::vector<std::string> said;
    for (const auto& alert : fAlerts.fAlerts) said.push_back(c.alerts == std::vector<std::string>{"*"} ? "*" : alert.message);
    EXPECT_EQ(said, c.alerts);
    EXPECT_EQ(deck.AcceptedCommands(), c.commands);
    EXPECT_EQ(progress.openSessions, 0);
    EXPECT_EQ(Files(fFolder.Path()), files);
    EXPECT_EQ(State(), before);
  }
}

}  // namespace
