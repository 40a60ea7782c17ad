#pragma once
// What the movie benchmarks share: four sources made once with the ffmpeg command line from
// its built-in test patterns (two different DV PAL streams and two different 1920×1080
// Motion JPEG movies, so that the two layers of a transition never share a decoded frame),
// and the flattened description of a two-source effect.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTypes.h"
#include "tests/support/TestFolder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace movie_bench {

// Writes `frames` frames of the lavfi source `pattern` at `size` and `rate` frames a second,
// encoded with the ffmpeg options `codec`, to `path`.
inline bool MakeSource(const std::string& pattern, const std::string& size, int rate, int frames,
                       const std::string& codec, const std::string& path)
{
  const std::string command = "ffmpeg -v error -y -f lavfi -i " + pattern + "=size=" + size + ":rate=" +
                              std::to_string(rate) + " -frames:v " + std::to_string(frames) + " " + codec + " '" +
                              path + "'";
  return std::system(command.c_str()) == 0;
}

// The four sources in a temporary folder of the given name; `ready` is false when one of
// them could not be made (no ffmpeg command line).
class Sources {
public:
  Sources(const std::string& folderName, int rate, int frames) : folder(folderName)
  {
    av_log_set_level(AV_LOG_ERROR);
    const std::string dv = "-c:v dvvideo -pix_fmt yuv420p";
    const std::string hd = "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p";
    ready = MakeSource("testsrc", "720x576", rate, frames, dv, dvA) &&
            MakeSource("testsrc2", "720x576", rate, frames, dv, dvB) &&
            MakeSource("testsrc", "1920x1080", rate, frames, hd, hdA) &&
            MakeSource("testsrc2", "1920x1080", rate, frames, hd, hdB);
  }
  TestFolder folder;
  const std::string dvA = folder.File("a.dv");
  const std::string dvB = folder.File("b.dv");
  const std::string hdA = folder.File("a.mov");
  const std::string hdB = folder.File("b.mov");
  bool ready = false;
};

// A movie at scale 600 with one track per source, each showing its whole source from the
// start; null when a source cannot be loaded or copied.
inline std::unique_ptr<QTMovie> MovieOfSources(const std::vector<std::string>& paths)
{
  auto movie = std::make_unique<QTMovie>(600);
  for (const std::string& path : paths) {
    std::unique_ptr<QTMovie> loaded;
    if (QTMediaFile::LoadMovie(path, loaded) != kQTNoErr)
      return nullptr;
    const QTTrack* from = loaded->GetIndTrack(1);
    QTTrack* track = movie->NewTrack(from->GetWidth(), from->GetHeight(), 0);
    track->NewMedia(kQTVideoMediaType, 600);
    if (track->InsertSegmentFrom(*from, 0, from->GetDuration(), 0) != kQTNoErr)
      return nullptr;
  }
  return movie;
}

// A flattened two-source effect description of type `code` whose progress runs from 0 to 1.
inline std::vector<uint8_t> TransitionDescription(QTFourCC code)
{
  QTAtomContainer container = nullptr;
  QTNewAtomContainer(&container);
  const uint8_t what[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
  QTInsertChild(container, kParentAtomIsContainer, QTMakeFourCC("what"), 1, 0, 4, what, nullptr);
  QTAtom progress = 0;
  QTInsertChild(container, kParentAtomIsContainer, QTMakeFourCC("pcnt"), 1, 0, 0, nullptr, &progress);
  const uint8_t range[8] = {0, 0, 0, 0, 0, 1, 0, 0};
  QTInsertChild(container, progress, QTMakeFourCC("data"), 1, 0, 8, range, nullptr);
  std::vector<uint8_t> bytes;
  QTFlattenAtomContainer(container, &bytes);
  QTDisposeAtomContainer(container);
  return bytes;
}

}  // namespace movie_bench
