#pragma once
// The movie export job: the whole document or the selected objects, their pictures taken
// from the working movie through an export layout (a selection is shown by a visibility
// predicate, never by muting) and their sound mixed offline, encoded into a movie file the
// user chooses (offered beside the document package, with its name). The document, its flags and its files stay as they are
// whatever happens; the target is replaced only once the new file is complete, and only
// after the user agreed to replace it.
//
// The mixed sound is rendered block by block into a hidden float WAVE file beside the target
// (".<target name>.sound-XXXXXX"), which the movie's sound track reads as source samples, so
// that the export holds a block of sound at a time whatever the document's length; the file
// goes when the export ends, after a cancel or a failure too.
//
// Destinations: a file, or a camera. The camera road builds the same movie (the pictures
// through the export layout, the mixed sound, whose file then lies in the package beside the
// stream the camera plays) in memory and hands it to playToCamera, which plays it out; no
// temporary movie file is made.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Movie/QTMovieExporter.h"
#include "Source/MI/Model/MIExportRules.h"

class MIWSSelection;
class QTMovie;
class TVostDoc;
class TVostWSObj;

// What the menu action hands the job once the panel was answered.
struct MIMovieExportRequest {
  TVostDoc* doc = nullptr;
  MIExportSetting setting = kMIExportWholeDocument;
  MIExportCodec codec = kMIExportWorkingCodec;
  bool toCamera = false;
  // The selection: its objects with descendants removed, its kind and its flags.
  std::vector<TVostWSObj*> selected;
  bool timeSlice = false;
  VostTime sliceStart = 0;
  VostTime sliceEnd = 0;
  bool selectionHasAudio = false;
  bool selectionHasVideo = false;
  // Logged with the export line when the selection is exported; may be null.
  const MIWSSelection* selectionForLog = nullptr;
};

enum class MIMovieExportResult {
  kExported,
  kNothingToExport,  // an empty list or span: "Nothing to export", no file made
  kCancelled,        // the user stopped it (a question, the settings panel or a progress)
  kRefused,          // the target is a file the document uses
  kFailed,           // reported through the default catcher
};

class MIMovieExportJob {
public:
  // The codec of a file export with the working codec: the exporter's pictures for the
  // working codec type in a movie file (a DV type gives DV pictures in a movie, not a DV
  // stream), with 32-bit float stereo sound at the document's rate.
  static QTExportFormat FileFormatFor(int32_t workingCodecType, unsigned long documentRate);
  // The movie beside the package: the package path without its trailing "/" and its
  // extension, plus ".mov".
  static std::string TargetPathFor(const std::string& projectFolder);
  // Whether the document refers to `path`: its working movie file, a media file its movie,
  // its video references (where they are and where they came from) or its audio chunks
  // refer to.
  static bool DocumentUsesFile(const TVostDoc& doc, const std::string& path);

  // Where a file export goes: offered `proposed` (the movie beside the package), answers the
  // path chosen or nullopt when the user cancelled (nothing is written, nothing is said).
  // Unset: `proposed`.
  std::function<std::optional<std::string>(const std::string& proposed)> chooseTarget;
  // The compressor of a chosen-codec export, offered the working codec's format as the
  // default; nullopt when the user cancelled. Unset: the working codec's format.
  std::function<std::optional<QTExportFormat>(bool withVideo, const QTExportFormat& documentFormat)> chooseFormat;
  // Whether a camera answers; unset: none does. Asked before anything is made ("No Camera
  // Detected", Retry or Cancel, while it answers false).
  std::function<bool()> isCameraConnected;
  // The camera road: plays the export's movie out to the camera. It gets the document's
  // working codec type (the camera's standard) and project folder (for the stream file),
  // and throws ZzException pointers as the job's other steps do. Unset: "No camera detected".
  std::function<void(QTMovie& movie, int32_t workingCodecType, const std::string& projectFolder)> playToCamera;

  MIMovieExportResult run(const MIMovieExportRequest& request);

  // The file the last run wrote or meant to write.
  const std::string& targetPath() const { return fTarget; }

private:
  MIMovieExportResult exportToFile(TVostDoc& doc, const MIExportList& list, bool isolate, bool withAudio,
                                   bool withVideo, bool chosenCodec);
  // Asks for the target and settles an existing one: kExported when the export may go on.
  MIMovieExportResult settleTarget(const TVostDoc& doc);
  MIMovieExportResult exportToCamera(TVostDoc& doc, const MIExportList& list, bool isolate, bool withAudio,
                                     bool withVideo);

  std::string fTarget;
};

