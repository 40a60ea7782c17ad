/*
 * Turns finished takes into one composite command holding a clip-creating sub-command per take,
 * which is returned to the caller without being run. Both builders reduce the takes to shapes, get
 * the positions of all of them from one MIPlaceTakes call, then add the sub-commands in take
 * order. DV takes are first converted to media files by MIDVTakeMediaFiles and can then go through
 * the second builder.
 */
#include "Source/MI/_Commands/MIRecordedTakesImport.h"

#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/_Commands/MIClipCreationCommands.h"
#include "Source/Vost/VostDataFileRef.h"

std::string MIRecordedTakeClipName(long number) { return "Take_" + std::to_string(number); }

// An empty take list gives an empty composite, not null.
VostObjCPtr<MIMacroCommand> MIMakeRecordedTakesImport(MIDocumentPort* document, MIPoint start, int stacking,
                                                      const std::vector<MIRecordedTake>& takes,
                                                      MITakeSpacing spacing) {
  std::vector<MITakeShape> shapes;
  shapes.reserve(takes.size());
  // The file count sets how many positions the take needs, since places[i][j] is read below for
  // file j of take i.
  for (const MIRecordedTake& take : takes) shapes.push_back({static_cast<long>(take.files.size()), take.duration});
  const std::vector<std::vector<MIPoint>> places = MIPlaceTakes(start, stacking, shapes, spacing);

  auto macro = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand());
  macro->setCommandName("Create Clips");
  for (size_t i = 0; i < takes.size(); ++i) {
    auto command = VostObjCPtr<MICreateAudioClipsFromRecordedTakesCommand>::Adopt(
        new MICreateAudioClipsFromRecordedTakesCommand(document));
    for (size_t j = 0; j < takes[i].files.size(); ++j) {
      const MIRecordedTakeFile& file = takes[i].files[j];
      command->addFile(file.index, file.channels, places[i][j], takes[i].duration, takes[i].name);
    }
    macro->addCommand(command.get());
  }
  return macro;
}

VostObjCPtr<MIMacroCommand> MIMakeTakeMediaFilesImport(MIDocumentPort* document, MIPoint start, int stacking,
                                                       const std::vector<MITakeMediaFile>& takes,
                                                       MITakeSpacing spacing) {
  std::vector<MITakeShape> shapes;
  shapes.reserve(takes.size());
  // A media file counts as one item whatever it contains, so only places[i][0] is read.
  for (const MITakeMediaFile& take : takes) shapes.push_back({1, take.duration});
  const std::vector<std::vector<MIPoint>> places = MIPlaceTakes(start, stacking, shapes, spacing);

  auto macro = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand());
  macro->setCommandName("Create Clips");
  for (size_t i = 0; i < takes.size(); ++i) {
    auto command = VostObjCPtr<MICreateWSObjsFromFileCommand>::Adopt(new MICreateWSObjsFromFileCommand(document));
    command->setFileName(takes[i].path);
    // The reference added here is for the command, leaving the take's own untouched; with a null
    // fileRef the command gets only the path.
    if (VostDataFileRef* ref = takes[i].fileRef) {
      ref->AddRef();
      command->setFileRef(ref);
    }
    command->setClipName(takes[i].name);
    command->setOrigin(places[i][0]);
    command->setParent(document != nullptr ? document->topLevelContainer() : nullptr);
    macro->addCommand(command.get());
  }
  return macro;
}

std::vector<MITakeMediaFile> MIDVTakeMediaFiles(const std::vector<MIDVTake>& takes, int64_t documentRate) {
  std::vector<MITakeMediaFile> files;
  files.reserve(takes.size());
  for (const MIDVTake& take : takes) {
    MITakeMediaFile& file = files.emplace_back();
    file.path = take.path();
    file.fileRef = take.movieFileRef();
    file.name = MIRecordedTakeClipName(take.number);
    // Frames times rateDen over rateNum is the length in seconds: 300 frames at 30000/1001 give
    // 300300/30000 = 10.01 s, or 480480 frames at a document rate of 48000.
    file.duration = MIDVTakeLengthInFrames(take.frames * take.rateDen, take.rateNum, documentRate);
  }
  return files;
}
