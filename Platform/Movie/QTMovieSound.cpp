/*
 * Adds up the enabled sound tracks by walking each track's edits and turning output frames into
 * media times, then into sample runs. Mix adds in-memory float samples itself and gets sound in
 * files through cursors, which CursorFor opens and SourceFrames refills block by block. Cursors
 * last as long as the object and keep their place between calls, so Mix calls over adjoining
 * ranges can read on without seeking.
 */
#include "Platform/Movie/QTMovieSound.h"

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTSoundReader.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// One source's reader with the block last read from it; a null reader marks a source that would
// not open.
struct QTMovieSound::Cursor {
  std::unique_ptr<QTSoundReader> reader;
  int64_t blockStart = -1;
  // The frames read at blockStart; the block keeps its full size between reads.
  int64_t blockFrames = 0;
  std::vector<float> block;
};

namespace {

constexpr int64_t kBlockFrames = 4096;

} // namespace

// The movie is held by reference and must outlive this object. Rate and channels are raised to at
// least 1, as the rate is a divisor in Mix.
QTMovieSound::QTMovieSound(const QTMovie& movie, int rate, int channels)
    : fMovie(movie), fRate(std::max(rate, 1)), fChannels(std::max(channels, 1))
{
}

QTMovieSound::~QTMovieSound() = default;

bool QTMovieSound::HasSound() const
{
  for (size_t i = 1; i <= fMovie.GetTrackCount(); ++i) {
    const QTTrack& track = *fMovie.GetIndTrack(i);
    if (track.IsEnabled() && track.GetKind() == QTTrackKind::Sound && track.GetDuration() > 0)
      return true;
  }
  return false;
}

QTMovieSound::Cursor& QTMovieSound::CursorFor(const std::string& path, int streamOrdinal)
{
  auto key = std::make_pair(path, streamOrdinal);
  auto found = fReaders.find(key);
  if (found == fReaders.end()) {
    auto cursor = std::make_unique<Cursor>();
    // A failed open is kept as a null reader, so the file is not tried again for every frame.
    if (QTSoundReader::Open(path, streamOrdinal, fRate, fChannels, cursor->reader) != kQTNoErr)
      cursor->reader.reset();
    found = fReaders.emplace(std::move(key), std::move(cursor)).first;
  }
  return *found->second;
}

const float* QTMovieSound::SourceFrames(Cursor& c, int64_t frame, int64_t wanted, int64_t& available)
{
  available = 0;
  if (!c.reader || frame < 0)
    return nullptr;
  if (c.blockStart < 0 || frame < c.blockStart || frame >= c.blockStart + c.blockFrames) {
    // The reader already stands at the block's end, so the frame there needs no seek. After a
    // block of 4096 frames from 0, frame 4096 reads straight on while 5000 seeks.
    if (c.blockStart < 0 || frame != c.blockStart + c.blockFrames)
      c.reader->Seek(frame);
    c.block.resize(size_t(kBlockFrames * fChannels));
    c.blockFrames = c.reader->Read(c.block.data(), kBlockFrames);
    c.blockStart = frame;
    if (c.blockFrames == 0)
      return nullptr;
  }
  // May be less than wanted: frame 4000 of a block 0 to 4095 gives 96 of 200, and Mix asks again
  // for the rest. The pointer holds until the cursor's next refill.
  available = std::min(wanted, c.blockStart + c.blockFrames - frame);
  return c.block.data() + size_t((frame - c.blockStart) * fChannels);
}

void QTMovieSound::Mix(int64_t first, int64_t count, float* out)
{
  std::fill(out, out + count * fChannels, 0.0f);
  const int64_t scale = fMovie.GetTimeScale();
  for (size_t i = 1; i <= fMovie.GetTrackCount(); ++i) {
    const QTTrack& track = *fMovie.GetIndTrack(i);
    const QTMedia* media = track.GetMedia();
    if (!track.IsEnabled() || track.GetKind() != QTTrackKind::Sound || !media)
      continue;
    const float volume = float(track.GetVolume());
    // The reader of the run sounding last: consecutive frames nearly always share it.
    size_t cursorRun = SIZE_MAX;
    Cursor* cursor = nullptr;
    int64_t position = 0;
    for (const QTEdit& edit : track.GetEdits()) {
      const int64_t editStart = position;
      position += edit.duration;
      if (edit.IsEmpty())
        continue;
      // Output frames whose time falls in this edit.
      const int64_t from = std::max(first, int64_t((__int128(editStart) * fRate + scale - 1) / scale));
      // Both ends round up, so adjoining edits neither share nor miss a frame. At scale 600 and
      // rate 44100, a boundary at time 1 falls on 73.5: frame 74 starts the second edit.
      const int64_t to = std::min(first + count, int64_t((__int128(position) * fRate + scale - 1) / scale));
      // Where the edit plays its media at the output rate, one media unit follows another
      // from frame to frame, and so do the source frames of a run whose samples are one
      // unit long and one output frame apart: such a stretch is mixed in one go.
      const bool mediaAtOutputRate = __int128(scale) * edit.mediaDuration == __int128(fRate) * edit.duration;
      for (int64_t f = from; f < to;) {
        // Multiplying before the one division keeps rounding from building up over the edit. An
        // edit of zero duration gives no frames, so the divisor is not zero here.
        const __int128 num = (__int128(f) * scale - __int128(editStart) * fRate) * edit.mediaDuration;
        const QTTimeValue mediaTime = edit.mediaTime + int64_t(num / (__int128(fRate) * edit.duration));
        QTSampleLookup lookup;
        if (!media->FindSample(mediaTime, lookup)) {
          ++f;
          continue;
        }
        const QTSampleRun& run = media->GetRuns()[lookup.run];
        const QTSampleDescription* desc = media->GetSampleDescription(run.descIndex);
        if (!desc) {
          ++f;
          continue;
        }
        float* frame = out + (f - first) * fChannels;
        if (run.data && desc->dataFormat == QTMakeFourCC("fl32")) {
          const int sourceChannels = std::max<int>(desc->channels, 1);
          const size_t bytesPerSample = run.data->size() / size_t(run.count);
          if (bytesPerSample >= size_t(sourceChannels) * 4) {
            const uint8_t* sample = run.data->data() + size_t(lookup.sample) * bytesPerSample;
            // Output channels beyond the source's repeat its last one, so mono reaches them all;
            // surplus source channels are dropped.
            for (int ch = 0; ch < fChannels; ++ch)
              frame[ch] += LoadBEFloat(sample + size_t(std::min(ch, sourceChannels - 1)) * 4) * volume;
          }
          ++f;
        } else if (run.IsSource() && desc->dataRefIndex >= 1 && desc->dataRefIndex <= media->GetDataRefs().size()) {
          const int64_t source = run.sourceStart + lookup.sample * run.sourceStep;
          const int64_t at = int64_t(__int128(source) * fRate / run.sourceScale);
          if (lookup.run != cursorRun) {
            cursor = &CursorFor(media->GetDataRefs()[desc->dataRefIndex - 1], desc->streamOrdinal);
            cursorRun = lookup.run;
          }
          // Each sample must move `at` by exactly one, as step 2 at scale 96000 does for rate
          // 48000. Negative positions are left out because division truncates towards zero, where
          // neighbours could share a frame.
          const bool consecutive = mediaAtOutputRate && run.sampleDuration == 1 && source >= 0 &&
                                   __int128(run.sourceStep) * fRate == run.sourceScale;
          const int64_t stretch = consecutive ? std::min(to - f, run.count - lookup.sample) : 1;
          for (int64_t done = 0; done < stretch;) {
            int64_t available = 0;
            const float* samples = SourceFrames(*cursor, at + done, stretch - done, available);
            // A frame the source lacks stays silent, and the next one is tried.
            if (!samples) {
              ++done;
              continue;
            }
            float* into = frame + done * fChannels;
            for (int64_t i = 0; i < available * fChannels; ++i)
              into[i] += samples[i] * volume;
            done += available;
          }
          f += stretch;
        } else {
          ++f;
        }
      }
    }
  }
}
