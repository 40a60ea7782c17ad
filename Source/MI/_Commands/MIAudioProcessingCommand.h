#pragma once
// Applies one offline processor destructively to a range of each audio clip it was given:
// the processed frames go to new chunk files and each range is replaced by its new chunk.
// The run itself (worker, progress, Cancel, join, splice, restore on failure) is the
// offline engine's; this command keeps each clip's edit list from before and after as a
// pair of snapshots, so that undo and redo swap edit lists and never run the processor.
//
// Undo and redo cannot be cancelled and open no progress window: the waveform overview of
// each state is kept beside its snapshot and put back with it.

#include <memory>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/_ME/MEAudioClipData.h"

class MIObject;
class OfflineAudioProcessor;
class OfflineAudioProcessorParams;
class ZzArchPtrArray;

class MIAudioProcessingCommand : public MICommand {
public:
  // An objects or time-slice selection of audio clips only, not empty.
  static bool supportsSelection(const MIWSSelection* selection);

  MIAudioProcessingCommand();
  // Over every audio clip of the selection: the whole clip for an objects selection, the
  // part the slice covers for a time slice (a clip the slice misses is left out).
  MIAudioProcessingCommand(const MIWSSelection* selection, OfflineAudioProcessor* processor);
  // Over the whole of one clip, with parameters made by the caller (owned from now on).
  MIAudioProcessingCommand(MIObject* clip, OfflineAudioProcessor* processor,
                           std::unique_ptr<OfflineAudioProcessorParams> params);

  OfflineAudioProcessorParams* processorParams() const { return fParams.get(); }
  long getNbClips() const { return static_cast<long>(fClips.size()); }
  MIObject* clip(long i) const { return fClips.at(static_cast<size_t>(i)).object.get(); }
  // The length in frames of the longest clip range: the old length a length dialog shows.
  VostTime longestRange() const;

  bool displaySetupDialog() override;

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string commandName() const override { return "Process Audio"; }
  std::string archClassName() const override { return "MIAudioProcessingCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIAudioProcessingCommand() override;

  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  // One state of a clip's audio: its edit list and trims, and the overview of that audio.
  struct AudioState {
    std::unique_ptr<MEAudioClipDataMemento> memento;
    std::vector<MEAudioClipDataPreviewPoint> overview;
    long overviewBins = 0;
  };
  struct Clip {
    VostObjCPtr<MIObject> object;
    VostTime start = 0;
    VostTime length = 0;
    // The modified-since-render flags of the clip and its ancestors from before.
    std::vector<bool> modifiedFlags;
    bool hasFlags = false;
  };

  void addClip(MIObject* object, VostTime start, VostTime length);
  static AudioState StateOf(MEAudioClipData* data);
  // Puts a state back with its overview, without computing anything.
  static void Apply(MEAudioClipData* data, const AudioState& state);
  MIRect unionModelRect() const;
  void redraw(const MIRect& before) const;
  // Drops the chunk file entries a failed run allocated, newest first, so that the
  // document's table is as it was.
  void discardNewChunkEntries();

  OfflineAudioProcessor* fOPC = nullptr;
  std::unique_ptr<OfflineAudioProcessorParams> fParams;
  std::vector<Clip> fClips;
  std::vector<AudioState> fOriginal;
  std::vector<AudioState> fNew;
  std::vector<MIParentEnlargement> fEnlargeParents;
  // The records written last: their addresses name them in the archive being written.
  mutable std::unique_ptr<ZzArchPtrArray> fArchivedOriginal;
  mutable std::unique_ptr<ZzArchPtrArray> fArchivedNew;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedClips;
};

// The text of the alert a failed processing run shows.
inline constexpr const char* kMIAudioProcessingFailed = "The audio processing could not be completed.";
