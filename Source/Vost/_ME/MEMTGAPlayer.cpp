/*
 * Feeds a media buffer machine from one audio file and mixes what it buffered into the output
 * device. Initialize opens the file before it sets up the machine; from then on FeederFunction
 * fills buffers from the file, while the mix call takes frames from the ring and does not touch
 * the file.
 */
#include "Source/Vost/_ME/MEMTGAPlayer.h"

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MERingStereo.h"
#include "Zz/ZzAudioHelpers.h"

MEMTGAPlayer::MEMTGAPlayer() = default;

MEMTGAPlayer::~MEMTGAPlayer() {
  // The feeder must stop before the file closes, because FeederFunction reads through fFile.
  StopFeederThread();
  if (fFile) fFile->Close();
}

VostErr MEMTGAPlayer::Initialize(TVostDoc* doc, const MEAudioChunkFileIndex& index) {
  fFile = std::make_unique<MEMTGAAudioFile>();
  const std::string path = doc->GetAudioChunkFileManager()->GetPath(index);
  const VostErr err = fFile->OpenReadMTGA(path.c_str());
  if (!err.IsOK()) return err;
  // Set only after a successful open, so mixing returns early for a failed file.
  fOpen = true;
  MEBufferMachine::Initialize(long(fFile->GetNbChannels()), kLog2Latency);
  return err;
}

void MEMTGAPlayer::FeederFunction(float* buf, long long pos, long frames) {
  fFile->ReadFloat32ContentToFlatBuffer(buf, pos, frames);
}

long long MEMTGAPlayer::GetMediaNbFrames() const { return fFile ? fFile->GetNbFrames() : 0; }

void MEMTGAPlayer::MixCurrentDataIntoBuffer(float* device, unsigned long deviceChannels,
                                            float* scratch, unsigned long frames) {
  if (!fOpen || !IsPlaying()) return;
  MECopyRingFramesToStereo(*Ring(), Ring()->GetReadPosition(), (unsigned long)GetNbChannels(),
                           1.0f, scratch, frames);
  ConsumeFrames(long(frames));
  MEMixStereoIntoDevice(device, deviceChannels, scratch, frames);
}
