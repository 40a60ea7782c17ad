#pragma once
// Turning recorded takes into clips: one undoable "Create Clips" command whose sub-commands
// make one clip per file of every take, placed by MIPlaceTakes from a starting point. The
// audio recorder's takes are chunk files of the document; a capture panel's takes are movie
// files, imported through the media-file import command.

#include <string>
#include <vector>

#include "Source/MI/Model/MIAudioRecorderRules.h"
#include "Source/MI/Model/MIDVCaptureRules.h"
#include "Source/MI/Model/MIDVTake.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/_ME/MEAudioChunk.h"

class MIDocumentPort;

// The clips of one take's files 80 apart, and the next take 10 further down.
inline constexpr MITakeSpacing kMIRecordedTakeSpacing{kDefaultClipRepresentationHeight + kRepTitleHeight,
                                                      kBetweenClipsHeight};

struct MIRecordedTakeFile {
  MEAudioChunkFileIndex index = kMEUninitializedChunkFileIndex;
  long channels = 1;
};

struct MIRecordedTake {
  std::string name;  // the clips' name ("Take_1")
  VostTime duration = 0;
  std::vector<MIRecordedTakeFile> files;
};

// "Take_3" for the take at list position 3 (from 1).
std::string MIRecordedTakeClipName(long number);

// The "Create Clips" command making the clips of the takes' chunk files (one
// MICreateAudioClipsFromRecordedTakesCommand per take), placed from `start`. An empty list
// gives an empty command. Run it with the document's doCmd; the take files must outlive it.
VostObjCPtr<MIMacroCommand> MIMakeRecordedTakesImport(MIDocumentPort* document, MIPoint start, int stacking,
                                                      const std::vector<MIRecordedTake>& takes,
                                                      MITakeSpacing spacing = kMIRecordedTakeSpacing);

// A take kept as a media file (a capture's movie), with the document's reference of that
// file when it has one.
struct MITakeMediaFile {
  std::string path;
  std::string name;
  VostTime duration = 0;
  VostDataFileRef* fileRef = nullptr;
};

// The "Create Clips" command importing each file into the top-level container through
// MICreateWSObjsFromFileCommand, placed from `start` as one-file takes. A file given with its
// reference is imported through it (the command holds one use count of it): the clips use
// the document's own file, whatever the preference about files outside the document says.
VostObjCPtr<MIMacroCommand> MIMakeTakeMediaFilesImport(MIDocumentPort* document, MIPoint start, int stacking,
                                                       const std::vector<MITakeMediaFile>& takes,
                                                       MITakeSpacing spacing);

// The capture panel's takes, one below the other: a take's clip kMIDVTakeVerticalStep below
// the one before.
inline constexpr MITakeSpacing kMIDVTakeSpacing{kMIDVTakeVerticalStep, 0};

// The capture panel's kept takes as media files with their references: "Take_n" after their
// place in the panel's list, lasting their frames at the document's sound rate, in 64-bit
// integers so that the takes after a long one are placed to the frame.
std::vector<MITakeMediaFile> MIDVTakeMediaFiles(const std::vector<MIDVTake>& takes, int64_t documentRate);
