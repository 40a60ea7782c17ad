// Audio clips for the interface's tests, screenshots and benchmarks: clip data over a chunk
// file written with given samples (its overview computed from them), or clip data that only
// claims a length and carries a made-up overview, for clips too long to write.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioChunk.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioChunkList.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

namespace mi_test {

using SampleFunction = std::function<float(long long frame, long channel)>;

// A new chunk file of the document (which needs a project folder); an empty chunk when the
// file cannot be written.
inline MEAudioChunk WriteAudioChunk(TVostDoc& doc, long long frames, long channels, const SampleFunction& sample) {
  MEAudioChunk chunk = doc.GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  MEMTGAAudioFile file;
  if (!file.OpenSaveNewChunkFile(&doc, chunk, channels).IsOK())
    return {};
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (long long f = 0; f < frames; ++f)
    for (long c = 0; c < channels; ++c)
      samples[static_cast<size_t>(f * channels + c)] = sample(f, c);
  const bool written = file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames).IsOK();
  file.Close();
  if (!written || !file.OpenReadChunk(&doc, chunk).IsOK())
    return {};
  chunk.SetDuration(file.GetNbFrames());
  file.Close();
  return chunk;
}

// Clip data over one new chunk file, with its overview; the caller owns the creator's
// reference.
inline MEAudioClipData* NewAudioClipData(TVostDoc& doc, long long frames, long channels, const SampleFunction& sample) {
  return new MEAudioClipData(&doc, MEAudioChunkList(WriteAudioChunk(doc, frames, channels, sample)), channels, nullptr);
}

// Clip data `frames` long whose overview bin b of channel c is `bin(b, c)`; no file behind
// it, so only display points of 512 frames or more (read from the overview) can be asked.
// With `withOverview` false it has none yet.
inline MEAudioClipData* NewOverviewOnlyClipData(TVostDoc& doc, long long frames, long channels,
                                                const std::function<MEAudioClipDataPreviewPoint(long, long)>& bin,
                                                bool withOverview = true) {
  auto* data = new MEAudioClipData(&doc);
  data->SetNbChannels(channels);
  MEAudioChunk chunk = doc.GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  chunk.SetDuration(frames);
  data->AdoptNewChunkList(MEAudioChunkList(chunk));
  if (withOverview) {
    const long bins = data->GetPreviewNbBins();
    auto* points = new MEAudioClipDataPreviewPoint[static_cast<size_t>(bins * channels)];
    for (long b = 0; b < bins; ++b)
      for (long c = 0; c < channels; ++c)
        points[b * channels + c] = bin(b, c);
    data->AdoptMainPreview(points, bins);
  }
  return data;
}

}  // namespace mi_test
