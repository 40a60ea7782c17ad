#pragma once
// Plays one internal audio file of a document's chunk-file table through a media buffer
// machine, for the output callback (take audition while recording).
#include <memory>

#include "Source/Vost/_ME/MEAudioChunk.h"
#include "Source/Vost/_ME/MEBufferMachine.h"
#include "Source/Vost/_ME/MEOutputDocument.h"
#include "Zz/ZzException.h"

class MEMTGAAudioFile;
class TVostDoc;

class MEMTGAPlayer final : public MEMediaBufferMachine, public MEOutputSource {
 public:
  static constexpr long kLog2Latency = 13;

  MEMTGAPlayer();
  ~MEMTGAPlayer() override;

  // Opens the entry's file and starts the feeder; a player whose file did not open stays
  // silent.
  VostErr Initialize(TVostDoc* doc, const MEAudioChunkFileIndex& index);
  using MEMediaBufferMachine::FeederFunction;
  void FeederFunction(float* buf, long long pos, long frames) override;
  long long GetMediaNbFrames() const override;
  // Output thread: adds the next frames to channels 0 and 1 of the device buffer; a
  // one-channel file is heard on both.
  void MixCurrentDataIntoBuffer(float* device, unsigned long deviceChannels, float* scratch,
                                unsigned long frames) override;

 private:
  std::unique_ptr<MEMTGAAudioFile> fFile;
  bool fOpen = false;
};
