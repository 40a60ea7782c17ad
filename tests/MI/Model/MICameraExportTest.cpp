// Playing a movie out to a camera: the fake deck stands for the camera, the "DV File"
// output for the device's stream.
#include "Source/MI/Model/MICameraExport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/Capture/AvcTransport.h"
#include "Platform/Capture/FakeDeck.h"
#include "Platform/Capture/QTVideoOutput.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "support/TestFolder.h"

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The fields stay empty or zero if the file cannot be opened, so the comparisons in the tests fail
// without a separate check.
struct Demuxed {
  std::string format, codec;
  int width = 0, height = 0;
};

Demuxed Demux(const std::string& path)
{
  Demuxed facts;
  // The level is global to the library and is not put back here.
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  // The pointer must be null for the library to allocate the context. On failure nothing is left
  // to close, hence the plain return.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return facts;
  // Reads ahead in the file to fill in stream parameters that opening alone may not supply, such
  // as the picture size.
  avformat_find_stream_info(format, nullptr);
  facts.format = format->iformat->name;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      facts.codec = avcodec_get_name(par->codec_id);
      facts.width = par->width;
      facts.height = par->height;
    }
  }
  avformat_close_input(&format);
  return facts;
}

// Answers alerts from a script and records them.
class CameraAlerts : public ZzDialogPresenter {
public:
  // Takes the place of the current presenter, which the destructor puts back. Instances that
  // overlap must therefore end in reverse order, as scoped ones do.
  explicit CameraAlerts(std::vector<ZzAlertAnswer> answers) : fAnswers(std::move(answers))
  {
    fPrevious = ZzSetDialogPresenter(this);
  }
  ~CameraAlerts() override { ZzSetDialogPresenter(fPrevious); }
  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string& defaultButton,
                         const std::string& alternateButton, const std::string&) override
  {
    // Recorded before the script is looked at, so a question without a prepared answer still shows
    // up in the list.
    asked.push_back(title + "|" + message + "|" + defaultButton + "|" + alternateButton);
    if (fAnswers.empty())
      return ZzAlertAnswer::kFailed;
    const ZzAlertAnswer answer = fAnswers.front();
    fAnswers.erase(fAnswers.begin());
    return answer;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }
  std::vector<std::string> asked;

private:
  std::vector<ZzAlertAnswer> fAnswers;
  ZzDialogPresenter* fPrevious = nullptr;
};

// Keeps the "DV File" output registered for as long as the object lives, so it has to outlive the
// export that uses it.
class FileOutput {
public:
  explicit FileOutput(const std::string& path) : fComponent(QTVideoOutputRegisterFile("DV File", path)) {}
  ~FileOutput() { QTVideoOutputUnregister(fComponent); }

private:
  QTComponent fComponent;
};

// What a thrown exception was: "" for none, "cancel", or its message.
template <typename F> std::string Outcome(F&& action)
{
  // Exceptions are thrown as pointers, and the handler that catches one has to delete it. The
  // cancel type comes first because the base class handler would catch it as well.
  try {
    action();
  } catch (ZzExceptionCancel* e) {
    delete e;
    return "cancel";
  } catch (ZzException* e) {
    // The text is copied before the exception is deleted. A null message becomes "(silent)", which
    // keeps it apart from the empty string for no exception.
    std::string text = e->ErrorMessage() ? e->ErrorMessage() : "(silent)";
    delete e;
    return text;
  }
  return "";
}

class MICameraExportTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // One second of pictures at 25 frames a second.
    ASSERT_TRUE(WriteColourMovie(folder.File("source.mov"), 25, 64, 48, 25, 1));
    ASSERT_EQ(QTMediaFile::LoadMovie(folder.File("source.mov"), movie), kQTNoErr);
    // The export writes its stream file into this folder.
    std::filesystem::create_directory(project());
  }
  std::string project() const { return folder.File("Project"); }
  std::string stream() const { return project() + "/dvStream.dv"; }
  int64_t OutputFrames(const std::string& path) const
  {
    // A frame takes 144000 bytes and the division drops an unfinished one: 300000 bytes count as 2
    // frames.
    return int64_t(std::filesystem::file_size(path) / 144000);
  }

  // Declared before the movie, so it is destroyed after it and the source file's folder outlives
  // its reader.
  TestFolder folder{"camera-export"};
  std::unique_ptr<QTMovie> movie;
  FakeDeck deck;
};

TEST_F(MICameraExportTest, TheCameraRecordsThePacedStreamAndTheStreamFileGoes)
{
  const FileOutput output(folder.File("out.dv"));
  std::vector<std::string> stages;
  Demuxed whilePlaying;
  int shown = 0, givenBack = 0;
  MICameraExportHooks hooks;
  // Called with the movie when it is to be shown and with null when it is given back. The stream
  // has to be examined here, since it is gone once the export returns.
  hooks.showMovie = [&](QTMovie* m) {
    if (m) {
      ++shown;
      whilePlaying = Demux(stream());
    } else {
      ++givenBack;
    }
  };
  // Keeps one entry for a run of reports from the same stage. Returning true lets the export go
  // on.
  hooks.progress = [&](const char* stage, double) {
    if (stages.empty() || stages.back() != stage)
      stages.push_back(stage);
    return true;
  };
  MICameraExportResult result;
  // With true as the third argument the 64 x 48 source becomes a stream 576 lines high, as checked
  // below.
  EXPECT_EQ(Outcome([&] { result = MIExportMovieToCamera(*movie, project(), true, &deck, hooks); }), "");

  EXPECT_EQ(deck.AcceptedCommands(), (std::vector<uint32_t>{kAvcRecord, kAvcStop}));
  const auto history = deck.History();
  // Stops the test here if an entry is missing, as both are indexed below.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].bytes, (std::vector<uint8_t>{0x00, 0x20, 0xC2, 0x75}));
  // The preroll: 4 s on the camera's clock between record and stop, none of it real.
  EXPECT_GE((history[1].at - history[0].at).count(), 4000);
  // Paced frames: duration x rate (the last may be followed by one more before output ends).
  EXPECT_GE(result.framesPlayed, 25);
  EXPECT_LE(result.framesPlayed, 26);
  EXPECT_GE(OutputFrames(folder.File("out.dv")), result.framesPlayed);
  EXPECT_EQ(Demux(folder.File("out.dv")).codec, "dvvideo");

  EXPECT_EQ(whilePlaying.format, "dv");
  EXPECT_EQ(whilePlaying.codec, "dvvideo");
  EXPECT_EQ(whilePlaying.height, 576);
  EXPECT_FALSE(std::filesystem::exists(stream()));
  // One call each way: the movie is handed over once and given back once.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(givenBack, 1);
  EXPECT_EQ(stages, (std::vector<std::string>{"Preparing Export", "Exporting to Camera"}));
}

TEST_F(MICameraExportTest, AFailureOnTheWayStopsTheCameraAndRemovesTheStream)
{
  struct Case {
    const char* name;
    const char* outputPath; // null: no output registered
    int cancelAfter;        // progress reports of the play before Cancel; -1 never
    // "*" accepts any message but not the empty string, so the export has to fail without the
    // wording being fixed.
    const char* outcome;
    // Once record has been sent, stop must follow whatever goes wrong. A failure before that
    // leaves the camera without any command.
    std::vector<uint32_t> commands;
  };
  const Case cases[] = {
      // the device's stream fails once frames flow (a full disk)
      {"stream fails", "/dev/full", -1, "*", {kAvcRecord, kAvcStop}},
      // the preroll reports 80 times (every 50 ms of the 4 s), then the play
      {"cancelled during the preroll", "out.dv", 3, "cancel", {kAvcRecord, kAvcStop}},
      {"cancelled while playing", "out.dv", 120, "cancel", {kAvcRecord, kAvcStop}},
      {"cancelled while preparing", "out.dv", -2, "cancel", {}},
      {"no output", nullptr, -1, "No camera detected", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A deck of its own for each row, so commands from the row before are not counted.
    FakeDeck camera;
    // Unregisters at the end of the row, so the row without an output really finds none.
    std::unique_ptr<FileOutput> output;
    if (c.outputPath)
      output = std::make_unique<FileOutput>(c.outputPath[0] == '/' ? c.outputPath : folder.File(c.outputPath));
    // A stream file left by an earlier export is replaced, and goes in the end.
    TestFolder::WriteBytes(stream(), std::vector<uint8_t>(10, 1));
    int reports = 0;
    MICameraExportHooks hooks;
    hooks.progress = [&](const char* stage, double) {
      // Refuses the very first report, which comes while preparing and before the camera is told
      // to record.
      if (c.cancelAfter == -2)
        return false;
      // Only reports of the export stage are counted, and only if there is a limit. With 3, the
      // fourth report cancels, well inside the 80 of the preroll. With 120, the preroll passes and
      // 40 more reports follow before the cancel.
      return std::string(stage) != "Exporting to Camera" || c.cancelAfter < 0 || reports++ < c.cancelAfter;
    };
    const std::string outcome = Outcome([&] { MIExportMovieToCamera(*movie, project(), true, &camera, hooks); });
    if (std::string(c.outcome) == "*")
      EXPECT_NE(outcome, "");
    else
      EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(camera.AcceptedCommands(), c.commands);
    EXPECT_FALSE(std::filesystem::exists(stream()));
  }
}

TEST_F(MICameraExportTest, TheSinkFailingMidwayStopsTheCameraAndRemovesTheStream)
{
  // The output's file may grow to ten frames and no more (the stream file is written
  // before the limit is set); a write beyond fails with EFBIG instead of a signal.
  const FileOutput output(folder.File("out.dv"));
  // The default action of SIGXFSZ ends the process, so it is ignored before any limit is set.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  bool limited = false;
  MICameraExportHooks hooks;
  hooks.progress = [&](const char* stage, double) {
    // Lowers the limit once, at the first report of the export stage, when the stream file is
    // already complete.
    if (!limited && std::string(stage) == "Exporting to Camera") {
      // Starts from the saved values and lowers the soft limit only. The hard limit stays, so the
      // soft one can be raised again afterwards.
      rlimit small = saved;
      small.rlim_cur = 10 * 144000;
      limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    return true;
  };
  const std::string outcome = Outcome([&] { MIExportMovieToCamera(*movie, project(), true, &deck, hooks); });
  // The limit holds for the whole process, so it is lifted before any assertion can leave the test
  // early.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_TRUE(limited);

  EXPECT_NE(outcome, "");
  // A failed write must come out as an error, not as a cancel, which would be silent.
  EXPECT_NE(outcome, "cancel");
  EXPECT_EQ(deck.AcceptedCommands(), (std::vector<uint32_t>{kAvcRecord, kAvcStop}));
  const auto written = std::filesystem::file_size(folder.File("out.dv"));
  EXPECT_GT(written, 0u);
  EXPECT_LE(written, 10u * 144000);
  EXPECT_FALSE(std::filesystem::exists(stream()));
}

TEST(MICameraStandard, TheWorkingCodecTellsOrTheUserIsAsked)
{
  EXPECT_EQ(MICameraStandardIsPAL(0), std::optional<bool>(true));
  // A present false means NTSC, while an empty optional means that the codec does not tell and the
  // user has to be asked.
  EXPECT_EQ(MICameraStandardIsPAL(1), std::optional<bool>(false));
  for (int other : {2, 4, 5, 12, -1})
    EXPECT_EQ(MICameraStandardIsPAL(other), std::nullopt);

  // Two answers suffice, because codecs 0 and 1 must be settled without a question. One asked too
  // early would show in the list.
  CameraAlerts alerts({ZzAlertAnswer::kDefault, ZzAlertAnswer::kAlternate});
  EXPECT_TRUE(MIChooseCameraStandard(0));
  EXPECT_FALSE(MIChooseCameraStandard(1));
  EXPECT_TRUE(alerts.asked.empty());
  EXPECT_FALSE(MIChooseCameraStandard(2)); // NTSC, the first button
  EXPECT_TRUE(MIChooseCameraStandard(7));  // PAL
  ASSERT_EQ(alerts.asked.size(), 2u);
  EXPECT_EQ(alerts.asked[0], "Warning|What type of camera are you using ?|NTSC|PAL");
}

TEST(MICameraWait, NoCameraAsksRetryOrCancelAndCancelIsSilent)
{
  FakeDeck deck;
  // A deck without nodes stands for no camera connected.
  deck.SetNodes({});
  {
    // Retry twice, then Cancel: the cancel exception, which reports nothing.
    CameraAlerts alerts({ZzAlertAnswer::kDefault, ZzAlertAnswer::kDefault, ZzAlertAnswer::kAlternate});
    try {
      MIWaitForCamera(&deck);
      // Without this a normal return from the wait would pass unnoticed.
      ADD_FAILURE() << "no cancel";
    } catch (ZzException* e) {
      // Caught through the base class, so the cast proves the cancel type and the null message
      // proves that nothing is reported.
      EXPECT_NE(dynamic_cast<ZzExceptionCancel*>(e), nullptr);
      EXPECT_EQ(e->ErrorMessage(), nullptr);
      delete e;
    }
    ASSERT_EQ(alerts.asked.size(), 3u);
    EXPECT_EQ(alerts.asked[0], "Warning|No Camera Detected|Retry|Cancel");
  }
  {
    // The camera is plugged in before Retry.
    struct PlugOnRetry : CameraAlerts {
      PlugOnRetry(FakeDeck& d) : CameraAlerts({ZzAlertAnswer::kDefault}), deck(d) {}
      ZzAlertAnswer RunAlert(const std::string& t, const std::string& m, const std::string& d,
                             const std::string& a, const std::string& o) override
      {
        AvcNode node;
        node.isTapeUnit = true;
        // The node appears before the answer is returned, so the look after Retry finds it and no
        // second question follows.
        deck.SetNodes({node});
        return CameraAlerts::RunAlert(t, m, d, a, o);
      }
      FakeDeck& deck;
    } alerts(deck);
    EXPECT_EQ(Outcome([&] { MIWaitForCamera(&deck); }), "");
    EXPECT_EQ(alerts.asked.size(), 1u);
  }
  {
    // An empty script: a fresh deck already has a camera, so the wait has to return without
    // asking.
    CameraAlerts alerts({});
    FakeDeck present;
    EXPECT_EQ(Outcome([&] { MIWaitForCamera(&present); }), "");
    EXPECT_TRUE(alerts.asked.empty());
  }
}

} // namespace
