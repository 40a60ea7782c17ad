#pragma once
// Shared pieces of the audio storage tests: a document in a temporary project folder,
// chunk files written with known samples, and a recorder of the document's broadcasts.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Zz/ZzBroadcaster.h"
#include "support/TestFolder.h"

namespace me_test {

class Recorder : public ZzListener {
 public:
  void NotificationReceived(ZzBroadcaster*, unsigned long code, void* param) override {
    fReceived.emplace_back(code, param);
  }
  std::vector<std::pair<unsigned long, void*>> fReceived;
};

// Frame i of channel c holds (i + 1) / 100000 for the left channel and its negation for
// the right: every frame is distinct, so a wrong offset shows.
inline float SampleAt(long long frame, long channel) {
  const float v = static_cast<float>(frame + 1) / 100000.0f;
  return channel == 0 ? v : -v;
}

// A new internal chunk file of a document (which has a project folder), written through
// the chunk-file writer.
inline MEAudioChunk WriteChunkOf(TVostDoc* doc, long long frames, long channels,
                                 float (*sample)(long long, long) = SampleAt) {
  MEAudioChunk chunk = doc->GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  MEMTGAAudioFile file;
  EXPECT_TRUE(file.OpenSaveNewChunkFile(doc, chunk, channels).IsOK());
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (long long f = 0; f < frames; ++f)
    for (long c = 0; c < channels; ++c) samples[static_cast<size_t>(f * channels + c)] = sample(f, c);
  EXPECT_TRUE(file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames).IsOK());
  EXPECT_TRUE(file.Close().IsOK());
  EXPECT_TRUE(file.OpenReadChunk(doc, chunk).IsOK());
  chunk.SetDuration(file.GetNbFrames());
  file.Close();
  return chunk;
}

class AudioDocTest : public ::testing::Test {
 protected:
  AudioDocTest() { VostRegisterDocumentModelClasses(); }

  // A new internal chunk file of `frames` frames, written through the chunk-file writer.
  MEAudioChunk WriteChunk(long long frames, long channels, float (*sample)(long long, long) = SampleAt) {
    return WriteChunkOf(&fDoc, frames, channels, sample);
  }

  // Clip data over one new chunk file; the caller owns the creator's reference.
  MEAudioClipData* NewData(long long frames, long channels) {
    return new MEAudioClipData(&fDoc, MEAudioChunkList(WriteChunk(frames, channels)), channels, nullptr);
  }

  TestFolder fFolder{"audiodoc"};
  TVostDoc fDoc{48000, fFolder.Path().c_str()};
};

}  // namespace me_test
