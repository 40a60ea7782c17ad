// The working-movie reader on arbitrary bytes: it must answer a status, never crash, and a
// movie it accepts must be usable (written again and read back the same).
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTTextSample.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::unique_ptr<QTMovie> movie;
  if (QTMovieFile::Parse(data, size, movie) != kQTNoErr)
    return 0;
  if (!movie)
    std::abort();
  movie->GetDuration();
  // Text samples come out of the file too: their decoder must hold as well.
  for (size_t i = 1; i <= movie->GetTrackCount(); ++i) {
    const QTMedia* media = movie->GetIndTrack(i)->GetMedia();
    if (!media || media->GetType() != kQTTextMediaType)
      continue;
    for (const QTSampleRun& run : media->GetRuns()) {
      QTTextSample sample;
      if (run.data && !run.data->empty())
        QTTextSample::Decode(run.data->data(), run.data->size() / size_t(run.count), sample);
    }
  }
  movie->GetNextInterestingTime(kQTNextTimeMediaSample, 0);
  const std::vector<uint8_t> again = QTMovieFile::Flatten(*movie);
  std::unique_ptr<QTMovie> reread;
  if (QTMovieFile::Parse(again.data(), again.size(), reread) != kQTNoErr || !reread->SameModelAs(*movie))
    std::abort();
  return 0;
}
