#pragma once
// Commands that make new clips from material that already exists: a clip over one chunk of
// a chunk file, audio clips from takes just recorded to chunk files, and a clip copying a
// selected stretch of time (a preset of duplicate many).

#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIDuplicateCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIGroupingCommands.h"
#include "Source/Vost/_ME/MEAudioChunk.h"

class MIDeleteCommand;
class MIDocumentPort;
class MIObject;

class MICreateAudioClipFromChunkCommand : public MICommand {
public:
  MICreateAudioClipFromChunkCommand() = default;
  // Keeps a copy of the chunk (a reference on its file).
  MICreateAudioClipFromChunkCommand(const MEAudioChunk& chunk, MIDocumentPort* document);

  void setParent(MIObject* parent) { fTargetParent = VostObjCPtr<MIObject>::Retain(parent); }
  void setPosition(MIPoint position) { fTargetPosition = position; }
  void setNbChannels(int32_t channels) { fNbChannels = channels; }
  MIObject* getCreatedObject() const { return fCreatedObject.get(); }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string commandName() const override { return "Create Audio Clip"; }
  std::string archClassName() const override { return "MICreateAudioClipFromChunkCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MICreateAudioClipFromChunkCommand() override;

  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  std::unique_ptr<MEAudioChunk> fChunk;
  VostObjCPtr<MIObject> fCreatedObject;
  VostObjCPtr<MIObject> fTargetParent;
  MIPoint fTargetPosition = MIZeroPoint;
  VostObjCPtr<MIDeleteCommand> fDeleteCommand;
  int32_t fNbChannels = 0;
  MIDocumentPort* fDivirizDoc = nullptr;
  MIParentEnlargement fEnlarge;
  MIPlacesSnapshot fOrdersBefore;
  MIPlacesSnapshot fOrdersAfter;
};

class MICreateAudioClipsFromRecordedTakesCommand : public MICommand {
public:
  MICreateAudioClipsFromRecordedTakesCommand() = default;
  explicit MICreateAudioClipsFromRecordedTakesCommand(MIDocumentPort* document);

  // One take: `duration` frames from frame 0 of the chunk file `index`, placed in the
  // top-level container at `position` and named `name`.
  void addFile(MEAudioChunkFileIndex index, long channels, MIPoint position, VostTime duration,
               const std::string& name);
  long getNbTakes() const { return static_cast<long>(fTakes.size()); }
  const std::vector<VostObjCPtr<MIObject>>& createdObjects() const { return fCreatedObjects; }

  std::string commandName() const override { return "Create Audio Clips From Capture"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MICreateAudioClipsFromRecordedTakesCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MICreateAudioClipsFromRecordedTakesCommand() override;

  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  struct Take {
    MEAudioChunkFileIndex index;
    long channels;
    MIPoint position;
    VostTime duration;
    std::string name;
  };

  std::vector<VostObjCPtr<MIObject>> fCreatedObjects;
  std::vector<VostObjCPtr<MIDeleteCommand>> fDeleteCommands;
  MIDocumentPort* fDivirizDoc = nullptr;
  MIParentEnlargement fEnlarge;
  std::vector<Take> fTakes;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedObjects;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedDeletes;
};

class MICreateClipFromSelectionCommand : public MIDuplicateManyCommand {
public:
  // A time slice of some length that is not only video transitions.
  static bool supportsSelection(const MIWSSelection* selection);

  MICreateClipFromSelectionCommand() { setCommandName("Create Clip From Selection"); }
  // The menu's: the stretch copied into the top-level container at its own start time, one
  // selection height away from the selected objects.
  explicit MICreateClipFromSelectionCommand(const MIWSSelection* selection);
  // The drag's: a copy dropped into `container`, `offset` away.
  MICreateClipFromSelectionCommand(const MIWSSelection* selection, MIObject* container, MIPoint offset);

  bool displaySetupDialog() override { return true; }
  std::string archClassName() const override { return "MICreateClipFromSelectionCommand"; }
};
