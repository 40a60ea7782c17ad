// Video-object benchmarks on real movie files: small colour movies for the 500-clip
// document, DV 720x576 sources (made with the ffmpeg command line) for the export.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostPictureSource.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTTextSample.h"
#include "Platform/Movie/QTTrack.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {

constexpr int kClips = 500;
// One second in VostTime units, which count kRate to the second.
constexpr VostTime kSecond = kRate;

// A document of 500 one-second clips on four tracks, each clip overlapping the next on
// another track, over two source movies.
class Document {
public:
  // The movie, its effects and both source files are in place before any clip is positioned. The
  // tracks come next, since each clip's position names its track as parent.
  explicit Document(const std::string& folder)
      : fFileA(&fDoc, 0, folder + "/a.mov"), fFileB(&fDoc, 1, folder + "/b.mov"), fDocument(&fDoc, &fTLC, folder) {
    fMovie = std::make_unique<TVostMasterMovie>(&fDocument, 0);
    fMovie->SetEffects(&fEffects);
    for (TestChunkFile* file : {&fFileA, &fFileB}) {
      // The loaded source is needed only while its file is added to the original track; it is
      // released at the end of each pass.
      std::unique_ptr<QTMovie> source;
      QTMediaFile::LoadMovie(file->fPath, source);
      fMovie->GetOriginalTrack()->AddFileInOriginalTrack(file, *source);
    }
    for (int t = 0; t < 4; ++t) {
      auto* track = new TVostContainer(("track" + std::to_string(t)).c_str(), &fDoc);
      track->_SetPos({&fTLC, 0, 0, t});
      fTracks.push_back(track);
    }
    for (int i = 0; i < kClips; ++i) {
      // Clip 5, for example, goes on track 1 at frame 100 and uses file B. Neighbours on one track
      // start 80 frames apart, so one-second clips overlap only across tracks.
      TVostWSObjPos pos{fTracks[i % 4], 0, i * 20 * kFrame, i % 4};
      auto* clip = new TVideoClip(("clip" + std::to_string(i)).c_str(), &fDoc, i % 2 ? &fFileB : &fFileA,
                                  kSecond, pos);
      clip->_SetPos(pos);
      fClips.push_back(clip);
    }
  }
  // The movie goes first, while the clips still exist. The loop then deletes child 0 until none is
  // left, which relies on a deleted child taking itself out of its parent's list.
  ~Document() {
    fMovie.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }

  // The declaration order matters: the files, the video document and the effects are constructed
  // with pointers to fDoc or fTLC, so those two come first and are destroyed last.
  TestArchiveDoc fDoc;
  TVostTLC fTLC{"tlc", &fDoc};
  TestChunkFile fFileA;
  TestChunkFile fFileB;
  TestVideoDocument fDocument;
  TestEffects fEffects{&fDoc};
  std::unique_ptr<TVostMasterMovie> fMovie;
  // These two vectors only give quick access by index; the destructor deletes the objects through
  // the tree, not through them.
  std::vector<TVostContainer*> fTracks;
  std::vector<TVideoClip*> fClips;
};

// Writes the source movies in its constructor and records the outcome in two flags. They are
// separate because only the DV files need the ffmpeg command line, so the other benchmarks can run
// without it.
class Sources {
public:
  Sources() {
    av_log_set_level(AV_LOG_ERROR);
    ready = WriteColourMovie(folder.File("a.mov"), 50, 64, 48, 25, 1) &&
            WriteColourMovie(folder.File("b.mov"), 50, 64, 48, 25, 1, 2);
    for (const char* name : {"dva.dv", "dvb.dv"}) {
      // The third letter tells the names apart: dva.dv gets the test pattern and dvb.dv the colour
      // bars. Both have 50 frames at 25 per second, the two seconds that the DV benchmarks place
      // as a clip.
      const std::string pattern = name[2] == 'a' ? "testsrc" : "smptebars";
      const std::string command = "ffmpeg -v error -y -f lavfi -i " + pattern +
                                  "=size=720x576:rate=25 -frames:v 50 -c:v dvvideo -pix_fmt yuv420p '" +
                                  folder.File(name) + "'";
      // The command stands before the && so that it runs for the second file even after the first
      // failed; one failure keeps dvReady false.
      dvReady = std::system(command.c_str()) == 0 && dvReady;
    }
  }
  TestFolder folder{"strovane-video-objects-bench"};
  bool ready = false;
  bool dvReady = true;
};

// The sources are made on the first call and shared by all later ones. Each benchmark calls this
// before its loop, so making the files is not timed.
Sources& Shared() {
  static Sources sources;
  return sources;
}

void BM_UpdateSubMovieForOneClipEditIn500Clips(benchmark::State& state) {
  Document document(Shared().folder.Path());
  // Clip 250 lies in the middle of the document, with clips before and after it.
  TVideoClip* clip = document.fClips[kClips / 2];
  const TVostWSObjPos home = clip->GetPos();
  TVostWSObjPos moved = home;
  moved.fStartTime += 5 * kFrame;
  bool away = false;
  for (auto _ : state) {
    // Switching between the two positions, five frames apart on the same track, makes every
    // iteration a real change, and the clip does not drift away over a long run.
    clip->SetPos(away ? home : moved);
    away = !away;
  }
  state.counters["chunks"] = static_cast<double>(document.fMovie->GetChunkCount());
}
BENCHMARK(BM_UpdateSubMovieForOneClipEditIn500Clips)->Unit(benchmark::kMillisecond);

// Times reading the archive and opening or rebuilding its movie. Taking the result apart again
// happens with the clock paused.
void BM_Open500ClipDocumentWithWorkingMovie(benchmark::State& state) {
  const std::string path = Shared().folder.File("doc.zov");
  {
    // The document that is written exists only in this scope, so the loop works from the file
    // alone.
    Document document(Shared().folder.Path());
    VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &document.fTLC);
  }
  for (auto _ : state) {
    VideoTestArchiveHandler reader;
    reader.SetFolderPath(Shared().folder.Path());
    std::unique_ptr<TVostTLC> tlc = reader.ReadArchiveWithCPPHeadOf<TVostTLC>(path.c_str());
    if (!tlc) {
      state.SkipWithError("the document did not read back");
      return;
    }
    TVostMasterMovie* movie = tlc->GetMasterMovie();
    // The document is fetched now because it is reached through the movie, which is deleted before
    // it below.
    TVostDoc* doc = movie->GetDoc();
    TestVideoDocument services(doc, tlc.get(), Shared().folder.Path());
    TestEffects effects(doc);
    movie->OpenOrRebuild(&services, &effects);
    state.PauseTiming();
    // The 500 clips share two files, and the set keeps each file once so that none is deleted
    // twice. It must be filled while the clips still exist.
    std::set<VostChunkFile*> files;
    for (long t = 0; t < tlc->GetChildrenCount(); ++t)
      for (long i = 0; i < tlc->GetChild(t)->GetChildrenCount(); ++i)
        if (auto* clip = dynamic_cast<TVideoClip*>(tlc->GetChild(t)->GetChild(i)))
          files.insert(clip->GetPreTrimChunkList()->GetChunk(0).GetFile());
    // The order of the teardown is deliberate: the movie, the transitions, the tree with its
    // clips, then the files and at last the document that the rest was built on.
    delete movie;
    effects.fTransitions.clear();
    tlc.reset();
    for (VostChunkFile* file : files)
      delete dynamic_cast<TestChunkFile*>(file);
    delete doc;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Open500ClipDocumentWithWorkingMovie)->Unit(benchmark::kMillisecond);

void BM_SyncTickWithoutSeek(benchmark::State& state) {
  TVostDoc doc(kRate);
  TVostTLC tlc("tlc", &doc);
  TestVideoDocument document(&doc, &tlc, Shared().folder.Path());
  TVostMasterMovie working(&document, 0, false);
  QTMovie& movie = *working.GetMovie();
  // The clock is set once and not moved in the loop, so each tick meets the same movie position.
  movie.GetClock().SetValue(6000);
  VostTime audio = 10 * kSecond;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VostAdjustMovieVostTime(movie, working, audio, {}));
    // Flipping the lowest bit switches the audio time between ten seconds and one unit later, so
    // the argument changes while the distance to the movie stays almost the same.
    audio ^= 1;
  }
}
BENCHMARK(BM_SyncTickWithoutSeek)->Unit(benchmark::kMicrosecond);

// Both sides encode the same 50 frames from the same two files. Each is timed with its own clock
// readings, and the benchmark's timer covers only our export.
void BM_DVExportOfTwoLayerCrossFadeAgainstFFmpeg(benchmark::State& state) {
  if (!Shared().dvReady) {
    state.SkipWithError("no DV sources (ffmpeg command line missing?)");
    return;
  }
  const std::string a = Shared().folder.File("dva.dv");
  const std::string b = Shared().folder.File("dvb.dv");
  TestArchiveDoc doc;
  TVostTLC tlc("tlc", &doc);
  TestVideoDocument document(&doc, &tlc, Shared().folder.Path());
  TestEffects effects(&doc);
  TestChunkFile fileA(&doc, 0, a);
  TestChunkFile fileB(&doc, 1, b);
  auto working = std::make_unique<TVostMasterMovie>(&document, 0);
  working->SetEffects(&effects);
  for (TestChunkFile* file : {&fileA, &fileB}) {
    std::unique_ptr<QTMovie> source;
    QTMediaFile::LoadMovie(file->fPath, source);
    working->GetOriginalTrack()->AddFileInOriginalTrack(file, *source);
  }
  // Both clips start at 0 and last two seconds on different vertical positions, so they overlap
  // over their whole length.
  for (auto [file, vertical] : {std::pair{&fileA, 1}, std::pair{&fileB, 2}}) {
    TVostWSObjPos pos{&tlc, 0, 0, vertical};
    auto* clip = new TVideoClip(file == &fileA ? "a" : "b", &doc, file, 2 * kSecond, pos);
    clip->_SetPos(pos);
  }
  // The two seconds of the cross-fade as a movie of their own, as rendering does.
  QTMovie span(working->GetTimeScale());
  // The length is converted from VostTime to the movie's own time scale, the one span was created
  // with.
  span.InsertSegmentFrom(*working->GetMovie(), 0, working->TimeValueFromVostTime(2 * kSecond), 0);
  const std::string ours = Shared().folder.File("ours.dv");
  const std::string theirs = Shared().folder.File("theirs.dv");
  // The inputs are swapped, so A is the second file and B the first. At T = 0 the picture is all
  // A, at T = 1 half of each, and towards T = 2 it becomes all B.
  const std::string command = "ffmpeg -v error -y -i '" + a + "' -i '" + b +
                              "' -filter_complex \"[1:v][0:v]blend=all_expr='A*(1-T/2)+B*(T/2)'\" -frames:v 50 "
                              "-c:v dvvideo -pix_fmt yuv420p -s 720x576 -r 25 -an '" + theirs + "'";
  double oursSeconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (QTMovieExporter::Export(span, ours, 0) != kQTNoErr) {
      state.SkipWithError("export failed");
      return;
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.PauseTiming();
    // The peer's time includes starting the shell and the ffmpeg process.
    const bool peer = std::system(command.c_str()) == 0;
    const auto t2 = std::chrono::steady_clock::now();
    state.ResumeTiming();
    if (!peer) {
      state.SkipWithError("ffmpeg command line failed");
      return;
    }
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    peerSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  // Each iteration exports two seconds of movie: three iterations that take 1.5 seconds together
  // give 2 * 3 / 1.5 = 4.
  state.counters["realtime_factor"] = oursSeconds > 0 ? 2.0 * n / oursSeconds : 0.0;
  state.counters["ffmpeg_realtime_factor"] = peerSeconds > 0 ? 2.0 * n / peerSeconds : 0.0;
  // Below 1 we are faster than the command line on equal work.
  state.counters["ratio_vs_ffmpeg"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0.0;
  // The movie is released before the clips, as in Document's destructor.
  working.reset();
  while (tlc.GetChildrenCount() > 0)
    delete tlc.GetChild(0);
}
// The count is fixed at three because every iteration also runs the peer, whose paused time the
// library would not see when choosing a count itself.
BENCHMARK(BM_DVExportOfTwoLayerCrossFadeAgainstFFmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

// Counts only the calling thread's processor time, so it has to be called on the worker itself,
// before and after the work.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// One timeline thumbnail: the clip time mapped to its source on this thread (the interface
// thread), then decoded on a worker thread by the worker's own decoder and scaled to the
// working size (721 x 577). Sources: 720 x 576 DV (every frame a key frame) and MPEG-4
// with a key frame every 25 frames (a thumbnail may decode up to 24 frames first). With
// arg 1 = 0 the worker opens a decoder for each thumbnail (a strip's first one); with 1 it
// keeps it, as along a strip. With arg 2 = 0 the picture is made at the working size
// (GetPict's picture), with 1 at a strip's thumbnail size, 96 x 72. Frames are asked out
// of order. The peer is TVideoObject::GetPict on the interface thread with the picture
// cache emptied first (its own decoder stays open).
void BM_ThumbnailThroughMappingAndWorkerDecoder(benchmark::State& state) {
  const bool gop = state.range(0) == 1;
  const bool keepDecoder = state.range(1) == 1;
  const int width = state.range(2) == 1 ? 96 : 0;
  const int height = state.range(2) == 1 ? 72 : 0;
  if (!Shared().dvReady) {
    state.SkipWithError("no DV sources (ffmpeg command line missing?)");
    return;
  }
  const std::string path = gop ? Shared().folder.File("gop.mov") : Shared().folder.File("dva.dv");
  // The file stays in the shared folder, so only the first run that needs it pays for the
  // encoding, before its loop. The option -g 25 sets the key frame distance.
  if (gop && !std::filesystem::exists(path)) {
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames:v 50 "
                                "-c:v mpeg4 -q:v 4 -g 25 -bf 0 '" + path + "'";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg command line failed");
      return;
    }
  }
  TestArchiveDoc doc;
  TVostTLC tlc("tlc", &doc);
  TestVideoDocument document(&doc, &tlc, Shared().folder.Path());
  TestChunkFile file(&doc, 0, path);
  auto working = std::make_unique<TVostMasterMovie>(&document, 0);
  std::unique_ptr<QTMovie> source;
  QTMediaFile::LoadMovie(path, source);
  working->GetOriginalTrack()->AddFileInOriginalTrack(&file, *source);
  TVostWSObjPos pos{&tlc, 0, 0, 0};
  auto* clip = new TVideoClip("clip", &doc, &file, 2 * kSecond, pos);
  clip->_SetPos(pos);

  // This decoder outlives the iterations. A new thread uses it each time, but the join ends one
  // use before the next begins.
  VostPictureDecoder kept;
  double oursSeconds = 0;
  double peerSeconds = 0;
  double cpuSeconds = 0;
  int k = 0;
  for (auto _ : state) {
    // 17 and 50 have no common factor, so the frames come as 0, 17, 34, 1, 18, 35, 2 and so on,
    // and all 50 are visited before one repeats.
    const VostTime t = ((k * 17) % 50) * kFrame;
    ++k;
    const auto t0 = std::chrono::steady_clock::now();
    VostPictureSource where;
    // The mapping stays on this thread and inside the measured span; the worker gets only its
    // result.
    if (!VostGetPictureSource(*clip, t, where)) {
      state.SkipWithError("no picture source");
      return;
    }
    QTImage picture;
    double workerCpu = 0;
    // Starting and joining the thread count in our time too. The lambda writes picture and
    // workerCpu by reference, so they may be read only after the join.
    std::thread worker([&] {
      const double cpu0 = ThreadCpuSeconds();
      if (keepDecoder) {
        picture = kept.Decode(where, width, height);
      } else {
        // The decoder is closed at the end of this branch, before the second processor reading, so
        // the worker's time covers opening, decoding and closing.
        VostPictureDecoder own;
        picture = own.Decode(where, width, height);
      }
      workerCpu = ThreadCpuSeconds() - cpu0;
    });
    worker.join();
    const auto t1 = std::chrono::steady_clock::now();
    state.PauseTiming();
    // Without this, a frame asked for again after 50 iterations could come straight from the cache
    // and the peer would have nothing to decode.
    working->GetOriginalTrack()->GetPictureCache().Clear();
    const auto t2 = std::chrono::steady_clock::now();
    const QTImage shown = clip->GetPict(t);
    const auto t3 = std::chrono::steady_clock::now();
    state.ResumeTiming();
    if (picture.IsNull() || shown.IsNull()) {
      state.SkipWithError("no picture");
      return;
    }
    benchmark::DoNotOptimize(picture.Data());
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    peerSeconds += std::chrono::duration<double>(t3 - t2).count();
    cpuSeconds += workerCpu;
  }
  const double n = static_cast<double>(state.iterations());
  // What the worker itself spent, whatever else runs on the machine.
  state.counters["worker_cpu_ms"] = n > 0 ? 1000.0 * cpuSeconds / n : 0.0;
  state.counters["ms_per_thumbnail"] = n > 0 ? 1000.0 * oursSeconds / n : 0.0;
  state.counters["getpict_ms"] = n > 0 ? 1000.0 * peerSeconds / n : 0.0;
  state.counters["ratio_vs_getpict"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0.0;
  working.reset();
  while (tlc.GetChildrenCount() > 0)
    delete tlc.GetChild(0);
}
BENCHMARK(BM_ThumbnailThroughMappingAndWorkerDecoder)
    ->ArgNames({"gop", "keep_decoder", "thumb"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond);

// Text is measured and drawn with QtGui, which needs an application object (offscreen).
void EnsureGuiApplication() {
  // Static because the application keeps a reference to argc and uses argv for its whole life.
  static int argc = 1;
  static char name[] = "video-objects-bench";
  static char* argv[] = {name, nullptr};
  // Qt allows one application object per process, so one that already exists is used as it is.
  if (QGuiApplication::instance())
    return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication application(argc, argv);
}

// A 10-second title scrolling up over a PAL picture: its samples rendered into the text
// master track and every frame's picture drawn from them. Real-time factor = 10 s of
// title / the time taken.
void BM_ScrollingTitleAt720x576(benchmark::State& state) {
  EnsureGuiApplication();
  TestFolder folder("strovane-text-bench");
  TVostDoc doc(kRate);
  TVostTLC tlc("tlc", &doc);
  TestVideoDocument document(&doc, &tlc, folder.Path());
  TVostMasterMovie movie(&document, 0);
  VostStyledText styled;
  styled.text = "The end\nA Strovane production\nwith thanks to everyone";
  // The single run spans the whole text, its length taken from the string so that the two agree
  // when the wording changes.
  styled.runs = {VostTextRun{static_cast<int32_t>(styled.text.size()), "Sans", 36, {1, 1, 1, 1},
                             VostTextAlignment::kCenter}};
  TextParams params;
  params.scrolling = 2;
  params.color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(VostRGBAColor{0, 0, 0.2f, 1}));
  params.duration = 10 * kSecond;
  params.textJustify = 1;
  params.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
  TVostTextClip clip("title", &doc);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Setting the specs is timed together with the drawing, since this is the step that makes the
    // samples read below.
    clip.SetTextSpecs(params);
    const QTMedia* media = movie.GetMasterTrackForText()->GetMedia();
    const auto& runs = media->GetRuns();
    // Ten seconds at 25 frames per second give 250 steps and 251 pictures with both ends. Counting
    // back from the end picks the newest runs whatever precedes them, and needs at least 251 of
    // them.
    for (size_t r = runs.size() - 251; r < runs.size(); ++r) {
      QTTextSample sample;
      QTTextSample::Decode(runs[r].data->data(), runs[r].data->size(), sample);
      benchmark::DoNotOptimize(QTTextRenderer::Render(sample, movie.GetWidth(), movie.GetHeight()));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Three iterations that take six seconds together give 10 * 3 / 6 = 5, five times faster than
  // playback.
  state.counters["realtime_factor"] = 10.0 * double(state.iterations()) / seconds;
}
BENCHMARK(BM_ScrollingTitleAt720x576)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
