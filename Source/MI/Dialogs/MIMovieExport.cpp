#include "Source/MI/Dialogs/MIMovieExport.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "Platform/LeftBehind.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/MI/Model/MICameraExport.h"
#include "Source/MI/Model/MIImportRules.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostMovieExport.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioExportInMTGAOrTrack.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "Zz/ZzUserCommandLog.h"

namespace fs = std::filesystem;

namespace {

// The encoder's progress under "Exporting project", opened at the first report (after the
// sound was rendered under its own reporter). The reporter's Cancel stops the encoder; the
// exception is kept and thrown again once the encoder has cleaned up.
class EncoderProgress {
public:
  ~EncoderProgress() { delete fPending; }

  QTProgressProc Proc() {
    return [this](double fraction) -> QTStatus {
      if (fPending) return kQTProgressProcAborted;
      try {
        if (!fProgress) {
          fProgress = std::make_unique<MIProgressBarDlgManager>("Exporting project", false);
          fProgress->SetNbSubTasks(1);
          fProgress->EnterSubTask();
        }
        fProgress->Update(static_cast<float>(fraction));
      } catch (ZzException* stop) {
        fPending = stop;
        return kQTProgressProcAborted;
      }
      return kQTNoErr;
    };
  }
  void Finish() {
    if (ZzException* stop = fPending) {
      fPending = nullptr;
      throw stop;
    }
    if (fProgress) {
      fProgress->LeaveSubTask();
      fProgress->Delete();
    }
  }

private:
  std::unique_ptr<MIProgressBarDlgManager> fProgress;
  ZzException* fPending = nullptr;
};

// The export's sound, mixed offline under "Exporting audio..." into a float stereo track at
// the document's rate. `objects` holds the list for the mixer while the movie is made. The
// mixed frames wait in a hidden file beside `besidePath` (the movie's target, or the stream
// the camera plays), which goes with the movie when the export ends, however it ends.
VostAddExportTracks MixedSound(TVostDoc& doc, const MIExportList& list, bool withAudio, ZzArchPtrArray& objects,
                               const std::string& besidePath) {
  for (TVostWSObj* object : list.objects) objects.AddItem(object);
  const unsigned long rate = doc.GetAudioFrameRate();
  return [&list, &objects, withAudio, rate, besidePath](QTMovie& movie) -> QTStatus {
    if (!withAudio) return kQTNoErr;
    QTTrack* track = movie.NewTrack(0, 0, 1.0);
    QTMedia* media = track->NewMedia(QTMakeFourCC("soun"), static_cast<QTTimeScale>(rate));
    QTSampleDescription description{QTMakeFourCC("fl32"), 1};
    description.channels = 2;
    description.sampleRate = rate;
    const uint32_t index = media->AddSampleDescription(description);
    MIProgressBarDlgManager progress("Exporting audio...", false);
    MEAudioExportInQTTrack(&objects, list.timeSlice, list.start, list.end, 2, media, index, &progress, besidePath);
    progress.Delete();
    return media->GetDuration() > 0 ? track->InsertMedia(0, 0, media->GetDuration(), 1.0) : kQTNoErr;
  };
}

}  // namespace

QTExportFormat MIMovieExportJob::FileFormatFor(int32_t workingCodecType, unsigned long documentRate) {
  QTExportFormat format;
  if (!QTMovieExporter::GetFormat(workingCodecType, format)) QTMovieExporter::GetFormat(0, format);
  if (format.container == QTExportFormat::Container::DVStream) format.container = QTExportFormat::Container::QuickTime;
  if (format.container == QTExportFormat::Container::QuickTime) {
    format.soundTag = QTMakeFourCC("fl32");
    format.soundRate = static_cast<int>(documentRate);
  }
  return format;
}

std::string MIMovieExportJob::TargetPathFor(const std::string& projectFolder) {
  std::string path = projectFolder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) path.erase(dot);
  return path + ".mov";
}

bool MIMovieExportJob::DocumentUsesFile(const TVostDoc& doc, const std::string& path) {
  return doc.UsesFile(path);
}

MIMovieExportResult MIMovieExportJob::run(const MIMovieExportRequest& request) {
  // What an export killed part way left beside its target.
  for (const std::string& path : PlatformRemoveLeftBehind())
    LogUserCommandF("Removed %s, left by an unfinished export", path.c_str());
  TVostDoc& doc = *request.doc;
  const bool selection = request.setting == kMIExportSelection;
  bool withAudio = false;
  bool withVideo = false;
  MIExportList list;
  if (selection) {
    withAudio = request.selectionHasAudio;
    withVideo = request.selectionHasVideo;
    list = MIMakeExportList(request.selected, true, true, request.timeSlice, request.sliceStart, request.sliceEnd);
  } else {
    TVostWSObj* top = doc.GetTLC();
    withAudio = top->ContainsAudio(false);
    withVideo = top->ContainsVideo(false, true);
    std::vector<TVostWSObj*> children;
    for (long i = 0; i < top->GetChildrenCount(); ++i) children.push_back(top->GetChild(i));
    list = MIMakeExportList(children, false, false, false, 0, 0);
  }
  LogUserCommand(
      MIExportLogLine(selection, request.toCamera, request.codec == kMIExportWorkingCodec).c_str());
  if (selection) PrintSelection(request.selectionForLog);

  // An empty list (only transitions or muted objects, or an empty document) or span: said
  // before anything is made.
  if (!list.IsExportable() || (!withAudio && !withVideo)) {
    ZzMessageBox("Warning", kMINothingToExport, "OK", "", "");
    return MIMovieExportResult::kNothingToExport;
  }
  try {
    if (request.toCamera) return exportToCamera(doc, list, selection, withAudio, withVideo);
    return exportToFile(doc, list, selection, withAudio, withVideo, request.codec != kMIExportWorkingCodec);
  } catch (ZzException* failure) {
    const bool cancelled = dynamic_cast<ZzExceptionCancel*>(failure) != nullptr;
    failure->DefaultCatcher();
    delete failure;
    return cancelled ? MIMovieExportResult::kCancelled : MIMovieExportResult::kFailed;
  }
}

MIMovieExportResult MIMovieExportJob::exportToCamera(TVostDoc& doc, const MIExportList& list, bool isolate,
                                                     bool withAudio, bool withVideo) {
  while (!isCameraConnected || !isCameraConnected()) {
    if (ZzMessageBox("Warning", "No Camera Detected", "Retry", "Cancel", "") != kZzMessageBoxDefaultButton)
      ZzThrowCancel();
  }
  if (!playToCamera) ZzThrowGeneric("No camera detected");
  TVostMasterMovie* working = doc.GetMasterMovie();
  if (working == nullptr) {
    ZzMessageBox("Warning", kMINothingToExport, "OK", "", "");
    return MIMovieExportResult::kNothingToExport;
  }
  const int32_t codecType = static_cast<int32_t>(working->GetWorkingCodecType());
  // The camera's stream is written into the folder the document holds, never into another.
  if (!doc.FollowProjectFolder()) ZzThrowGeneric(kVostProjectFolderLostMessage);
  const std::string folder = doc.GetProjectFolderPath();
  ZzArchPtrArray objects;
  const VostVisibility shown =
      isolate ? VostSelectionVisibility({list.objects.begin(), list.objects.end()}) : VostVisibility{};
  const std::string stream = (fs::path(folder) / kMICameraStreamFileName).string();
  const QTStatus status =
      VostWithExportMovie(*working, shown, list.start, list.end, withVideo,
                          MixedSound(doc, list, withAudio, objects, stream),
                          [&](QTMovie& movie) {
                            playToCamera(movie, codecType, folder);
                            return kQTNoErr;
                          });
  if (status == kQTParamErr) {
    ZzMessageBox("Warning", kMINothingToExport, "OK", "", "");
    return MIMovieExportResult::kNothingToExport;
  }
  ThrowOnOSStatus(status);
  return MIMovieExportResult::kExported;
}

MIMovieExportResult MIMovieExportJob::settleTarget(const TVostDoc& doc) {
  // The package is where the folder the document holds is now: a movie is never put into it.
  doc.FollowProjectFolder();
  const std::string proposed = TargetPathFor(doc.GetProjectFolderPath());
  fTarget = proposed;
  if (chooseTarget) {
    const std::optional<std::string> chosen = chooseTarget(proposed);
    if (!chosen || chosen->empty()) return MIMovieExportResult::kCancelled;
    fTarget = *chosen;
  }
  // Never inside the open package: a movie there could take the place of one of its own
  // files, or be replaced by the next save.
  const std::string package = doc.GetProjectFolderPath();
  if (MIPathIsOrLiesIn(fTarget, package)) {
    const std::string text = "cannot export to " + fTarget + " because it lies inside the document's package " +
                             package;
    ZzMessageBox("Error", text.c_str(), "OK", "", "");
    return MIMovieExportResult::kRefused;
  }
  std::error_code error;
  if (!fs::exists(fTarget, error)) return MIMovieExportResult::kExported;
  // Never a file the document reads; any other only once the user agreed.
  if (DocumentUsesFile(doc, fTarget)) {
    const std::string text = "cannot replace " + fTarget + " because the document uses it";
    ZzMessageBox("Error", text.c_str(), "OK", "", "");
    return MIMovieExportResult::kRefused;
  }
  // The question as the alert's message text, what follows from it below.
  const fs::path target(fTarget);
  const std::string question = "\"" + target.filename().string() + "\" already exists. Do you want to replace it?";
  const std::string consequence = "A file with that name already exists in " + target.parent_path().string() +
                                  ". Replacing it overwrites its contents.";
  if (ZzMessageBox(question.c_str(), consequence.c_str(), "Replace", "Cancel", "") != kZzMessageBoxDefaultButton)
    return MIMovieExportResult::kCancelled;
  return MIMovieExportResult::kExported;
}

MIMovieExportResult MIMovieExportJob::exportToFile(TVostDoc& doc, const MIExportList& list, bool isolate,
                                                   bool withAudio, bool withVideo, bool chosenCodec) {
  if (const MIMovieExportResult settled = settleTarget(doc); settled != MIMovieExportResult::kExported)
    return settled;
  const TVostMasterMovie* working = doc.GetMasterMovie();
  QTExportFormat format =
      FileFormatFor(working ? static_cast<int32_t>(working->GetWorkingCodecType()) : 0, doc.GetAudioFrameRate());
  if (chosenCodec && chooseFormat) {
    const std::optional<QTExportFormat> chosen = chooseFormat(withVideo, format);
    if (!chosen) return MIMovieExportResult::kCancelled;
    format = *chosen;
  }

  ZzArchPtrArray objects;
  const VostAddExportTracks addSound = MixedSound(doc, list, withAudio, objects, fTarget);

  EncoderProgress encoder;
  // A selection is shown through the predicate; the whole document as it stands.
  const VostVisibility shown =
      isolate ? VostSelectionVisibility({list.objects.begin(), list.objects.end()}) : VostVisibility{};
  const QTStatus status = VostExportMovie(*doc.GetMasterMovie(), shown, list.start, list.end, withVideo, fTarget,
                                          format, addSound, encoder.Proc());
  encoder.Finish();
  if (status == kQTParamErr) {
    ZzMessageBox("Warning", kMINothingToExport, "OK", "", "");
    return MIMovieExportResult::kNothingToExport;
  }
  ThrowOnOSStatus(status);
  return MIMovieExportResult::kExported;
}
