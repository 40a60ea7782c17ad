#pragma once
// The frame sink of one clip range: a new file that receives a processor's frames at any
// frame position, closed (or discarded) by the caller after processing.
#include <filesystem>
#include <memory>

#include "OfflineProcessing/OfflineAudioTypes.h"

class OfflineAudioScratch;

class OfflineAudioWriter {
 public:
  OfflineAudioWriter() = default;
  OfflineAudioWriter(const OfflineAudioWriter&) = delete;
  OfflineAudioWriter& operator=(const OfflineAudioWriter&) = delete;

  // The number of frames WriteFramesSafe accepts; a processor sets it before writing.
  virtual void SetDuration(VostTime frames) { fDuration = frames; }
  virtual VostTime GetDuration() const { return fDuration; }
  virtual long GetNbChannels() const = 0;
  // Writes n frames at frame start of the output; a gap left between writes reads back
  // as silence.
  virtual VostErr WriteFrames(const float* src, VostTime start, VostTime n) = 0;
  // Finishes the output once processing succeeded; called once, by the caller.
  virtual VostErr CloseAudioFile() = 0;
  virtual ~OfflineAudioWriter() = default;

  // kVostOK when the output was created; otherwise why not. Nothing is processed for a
  // set of writers of which one failed.
  virtual VostErr GetCreateErr() const { return OfflineErr(kVostOK); }
  // Closes and removes everything the writer created, after a failure or a cancel.
  virtual void DiscardOutput() = 0;
  // A store for intermediate frames that nothing outside the run sees; it vanishes with
  // the returned object. Null (with *err set) when it cannot be made.
  virtual std::unique_ptr<OfflineAudioScratch> CreateScratch(long channels, VostErr* err);

  // Writes the part of a block that lies inside 0 .. GetDuration() - 1; frames outside
  // are dropped.
  VostErr WriteFramesSafe(const float* src, VostTime start, VostTime n);

 protected:
  // Where CreateScratch puts its unnamed file: the system's temporary folder unless the
  // writer knows a better place (the folder of its own output).
  virtual std::filesystem::path GetScratchFolder() const;

 private:
  VostTime fDuration = 0;
};
