// "Export Clip..." to a file, from the menu action on real PAL and NTSC documents: the export
// panel, the save dialog that offers the movie beside the package, the settings panel that
// starts on the document's own format, and the movie written (probed with FFmpeg).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "MIDocumentTestSupport.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/MI/Dialogs/MIExportActions.h"
#include "Source/MI/Dialogs/MIExportPanels.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

// Exports a clip from a real document on disk and checks both what the dialogs offer and what
// lands in the file. The dialogs block inside MIExportClip, so the answers are queued before the
// call: each helper arms a timer that waits for its window by object name, and an answer arms the
// one for the next window before it closes its own. The fixture's fOfferedFolder and fOfferedName
// carry the save dialog's offer back to the test body. The written movies are then compared by
// codec tag, picture size and frame rate.
struct Probe {
  uint32_t videoTag = 0;
  int width = 0;
  int height = 0;
  AVRational rate{0, 1};
};

// Errors aren't reported: a file that can't be opened, or one without a video stream, gives the
// default Probe with tag 0 and size 0 by 0, so the caller's comparisons fail.
Probe ProbeMovie(const std::string& path) {
  Probe probe;
  AVFormatContext* format = nullptr;
  // On failure FFmpeg leaves no open context behind, so the early return has nothing to close.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return probe;
  avformat_find_stream_info(format, nullptr);
  // The result is a negative error code when there is no video stream, so it must be checked
  // before it serves as an index.
  const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v >= 0) {
    const AVCodecParameters* p = format->streams[v]->codecpar;
    // The container's four-character tag, not the codec id: PAL and NTSC DV share one decoder, and
    // the tag tells them apart.
    probe.videoTag = p->codec_tag;
    probe.width = p->width;
    probe.height = p->height;
    probe.rate = format->streams[v]->avg_frame_rate;
  }
  avformat_close_input(&format);
  return probe;
}

// Answers the modal window named `name` once it is the active one.
void WhenShown(const QString& name, std::function<void(QDialog&)> answer) {
  // Fires once, then arms itself again every 5 ms until the wanted window is active. The polling
  // runs in the modal dialog's own event loop, while the test body is still inside MIExportClip.
  // Both captures are copies, because the call that armed the timer has long returned.
  QTimer::singleShot(5, [name, answer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // The name matters: when the next answer is armed, the previous panel is still the active one
    // and must not receive it.
    if (dialog == nullptr || dialog->objectName() != name) return WhenShown(name, answer);
    answer(*dialog);
  });
}

class MIExportClipToFileTest : public DocumentTest {
protected:
  // A new document of the video format (0 PAL, 1 NTSC) holding one clip of 10 pictures.
  MIDivirizDocument* OneClipDocument(int videoFormat) {
    // The source is 64 by 48 at 25 fps for either format, so a 720 pixel wide or 29.97 fps export
    // can't have taken its shape from the clip.
    const std::string source = fFolder.File("colours.mov");
    EXPECT_TRUE(WriteColourMovie(source, 10, 64, 48, 25, 1));
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), videoFormat);
    if (doc == nullptr) return nullptr;
    TVostDoc* vost = doc->vostDocument();
    VostErr err;
    TVostWSObjPos pos{vost->GetTLC(), 0, 0, 1};
    new TVideoClip("a", source, vost->GetVideoDocument(), nullptr, &err, pos);
    EXPECT_TRUE(vost->GetMasterMovie()->UpdateFile());
    return doc;
  }

  // The export panel: to a file, with the working or a chosen codec; OK.
  void AnswerThePanel(bool chooseCodec, std::function<void()> next) {
    WhenShown(QStringLiteral("MIExportPanel"), [chooseCodec, next](QDialog& dialog) {
      auto& panel = dynamic_cast<MIExportPanel&>(dialog);
      panel.fileCell()->click();
      (chooseCodec ? panel.chooseCodecCell() : panel.workingCodecCell())->click();
      // Arms the answer to the following window now, since the test body gets control back only
      // after MIExportClip returns. It is called without a check, so callers must pass a function
      // that is set.
      next();
      panel.okButton()->click();
    });
  }
  // The save dialog: notes what it offers, then chooses `name` in its folder (empty: Cancel).
  void AnswerTheSaveDialog(const QString& name, std::function<void()> next = {}) {
    WhenShown(QStringLiteral("MIExportTargetPanel"), [this, name, next](QDialog& dialog) {
      auto& panel = dynamic_cast<QFileDialog&>(dialog);
      // Symbolic links are resolved here and in the test's expectation, so a temporary folder
      // reached through a link still compares equal.
      fOfferedFolder = panel.directory().canonicalPath().toStdString();
      const QStringList selected = panel.selectedFiles();
      fOfferedName = selected.isEmpty() ? std::string() : QFileInfo(selected.front()).fileName().toStdString();
      if (name.isEmpty()) return panel.reject();
      if (next) next();
      panel.selectFile(name);
      // QFileDialog's accept is protected, so it is called by name through the meta-object; the
      // direct connection runs it before this answer returns.
      QMetaObject::invokeMethod(&panel, "accept", Qt::DirectConnection);
    });
  }

  // Both are overwritten each time the save dialog is answered, cancelled or not, so they hold the
  // latest offer.
  std::string fOfferedFolder;
  std::string fOfferedName;
};

TEST_F(MIExportClipToFileTest, TheSaveDialogOffersTheMovieBesideThePackageAndCancelWritesNothing) {
  MIDivirizDocument* doc = OneClipDocument(0);
  ASSERT_NE(doc, nullptr);
  // Taken after the document and its clip are in place, so a difference can only come from the
  // export.
  const auto before = Snapshot(fFolder.Path(), false);
  AnswerThePanel(false, [this] { AnswerTheSaveDialog(QString()); });
  MIExportClip(doc, nullptr);
  EXPECT_EQ(fOfferedFolder, fs::canonical(fFolder.Path()).string());
  EXPECT_EQ(fOfferedName, "Song.mov");
  EXPECT_FALSE(fs::exists(fFolder.File("Song.mov")));
  EXPECT_EQ(Snapshot(fFolder.Path(), false), before);
  EXPECT_TRUE(fAlerts.fAlerts.empty());

  // Another name: the movie goes there; the same name again asks before replacing it.
  AnswerThePanel(false, [this] { AnswerTheSaveDialog(QStringLiteral("Other")); });
  MIExportClip(doc, nullptr);
  // "Other" was given without an extension, and the file appears with .mov added.
  ASSERT_TRUE(fs::exists(fFolder.File("Other.mov")));
  EXPECT_FALSE(fs::exists(fFolder.File("Song.mov")));
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  const std::string earlier = ReadFile(fFolder.File("Other.mov"));
  // Declines the replacement, so the bytes read above must still be there afterwards.
  fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};
  AnswerThePanel(false, [this] { AnswerTheSaveDialog(QStringLiteral("Other.mov")); });
  MIExportClip(doc, nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "\"Other.mov\" already exists. Do you want to replace it?");
  EXPECT_EQ(ReadFile(fFolder.File("Other.mov")), earlier);

  // The document's own source movie is never a target.
  const std::string source = ReadFile(fFolder.File("colours.mov"));
  AnswerThePanel(false, [this] { AnswerTheSaveDialog(QStringLiteral("colours.mov")); });
  MIExportClip(doc, nullptr);
  // The list still holds the replace question from before, so this alert is the second one.
  ASSERT_EQ(fAlerts.fAlerts.size(), 2u);
  // The source file exists too, yet the title shows a refusal, not the question whether to replace
  // it.
  EXPECT_EQ(fAlerts.fAlerts[1].title, "Error");
  EXPECT_EQ(ReadFile(fFolder.File("colours.mov")), source);
}

// Each pass exports three times from one document: the chosen codec with its settings untouched,
// the working codec, then Motion JPEG.
TEST_F(MIExportClipToFileTest, TheSettingsPanelShowsAndUsesTheDocumentsOwnFormat) {
  struct Case {
    const char* name;
    int videoFormat;
    const char* picture;
    const char* width;
    const char* height;
    uint32_t tag;
    int movieWidth;
    int movieHeight;
    AVRational rate;
  };
  for (const Case& c : {Case{"PAL", 0, "DV - PAL", "720", "576", MKTAG('d', 'v', 'c', 'p'), 720, 576, {25, 1}},
                        Case{"NTSC", 1, "DV/DVCPRO - NTSC", "720", "480", MKTAG('d', 'v', 'c', ' '), 720, 480,
                             {30000, 1001}}}) {
    SCOPED_TRACE(c.name);
    MIDivirizDocument* doc = OneClipDocument(c.videoFormat);
    ASSERT_NE(doc, nullptr);
    QString shownPicture, shownWidth, shownHeight;
    // Starts at the value the check below rejects, so a settings panel that never opened would
    // fail the test.
    bool sizeEditable = true;
    AnswerThePanel(true, [&] {
      AnswerTheSaveDialog(QStringLiteral("Chosen"), [&] {
        WhenShown(QStringLiteral("MIExportSettings"), [&](QDialog& dialog) {
          auto& settings = dynamic_cast<MIExportSettingsController&>(dialog);
          shownPicture = settings.imageDescription()->text();
          shownWidth = settings.widthField()->text();
          shownHeight = settings.heightField()->text();
          sizeEditable = settings.widthField()->isEnabled();
          settings.exportButton()->click();
        });
      });
    });
    MIExportClip(doc, nullptr);
    // Only the start is compared, because the description goes on with the frame rate.
    EXPECT_TRUE(shownPicture.startsWith(QString::fromLatin1(c.picture))) << shownPicture.toStdString();
    EXPECT_EQ(shownWidth, QString::fromLatin1(c.width));
    EXPECT_EQ(shownHeight, QString::fromLatin1(c.height));
    EXPECT_FALSE(sizeEditable);
    const Probe probe = ProbeMovie(fFolder.File("Chosen.mov"));
    EXPECT_EQ(probe.videoTag, c.tag);
    EXPECT_EQ(probe.width, c.movieWidth);
    EXPECT_EQ(probe.height, c.movieHeight);
    // Compares the values of the two fractions, so 50/2 would equal 25/1.
    EXPECT_EQ(av_cmp_q(probe.rate, c.rate), 0);
    // The working codec writes the same format.
    AnswerThePanel(false, [this] { AnswerTheSaveDialog(QStringLiteral("Working")); });
    MIExportClip(doc, nullptr);
    const Probe working = ProbeMovie(fFolder.File("Working.mov"));
    EXPECT_EQ(working.videoTag, c.tag);
    EXPECT_EQ(working.height, c.movieHeight);
    // Motion JPEG keeps the document's size and rate.
    AnswerThePanel(true, [&] {
      AnswerTheSaveDialog(QStringLiteral("Jpeg"), [&] {
        WhenShown(QStringLiteral("MIExportSettings"), [&](QDialog& dialog) {
          auto& settings = dynamic_cast<MIExportSettingsController&>(dialog);
          settings.setImageSettings(MIExportSettingsController::kMotionJPEGA);
          shownPicture = settings.imageDescription()->text();
          sizeEditable = settings.widthField()->isEnabled();
          settings.exportButton()->click();
        });
      });
    });
    MIExportClip(doc, nullptr);
    // The DV export left this false, so true shows that the panel opened again and that JPEG frees
    // the size fields.
    EXPECT_TRUE(sizeEditable);
    EXPECT_TRUE(shownPicture.endsWith(c.videoFormat == 0 ? QStringLiteral("25 fps") : QStringLiteral("29.97 fps")))
        << shownPicture.toStdString();
    const Probe jpeg = ProbeMovie(fFolder.File("Jpeg.mov"));
    EXPECT_EQ(jpeg.videoTag, MKTAG('m', 'j', 'p', 'a'));
    EXPECT_EQ(jpeg.width, c.movieWidth);
    EXPECT_EQ(jpeg.height, c.movieHeight);
    EXPECT_EQ(av_cmp_q(jpeg.rate, c.rate), 0);
    fs::remove(fFolder.File("Jpeg.mov"));
    // The second pass uses the same names. A movie left behind would bring up the replace
    // question, which no answer is armed for, and the document is closed before its package is
    // deleted.
    fController.closeDocumentNow();
    fs::remove_all(Package());
    fs::remove(fFolder.File("Chosen.mov"));
    fs::remove(fFolder.File("Working.mov"));
    EXPECT_TRUE(fAlerts.fAlerts.empty());
  }
}

}  // namespace
