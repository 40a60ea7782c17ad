// The working-movie reader on arbitrary bytes: it must answer a status, never crash, and a
// movie it accepts must be usable (written again and read back the same). Read also from a
// file in a real folder, which holds a file its references may name, a link out of it and a
// folder beside it: references resolved against that folder come back the same when written
// relative to it and read again, and reading changes nothing on the disk.
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTTextSample.h"
#include "Platform/Movie/QTTrack.h"
#include "tests/fuzz/FuzzScratch.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

// A package-like folder "Song.ZOK" (with "sound.wav" and a link "Up" to the folder above it)
// and, beside it, "outside/secret.wav".
const std::string& ReferenceFolder()
{
  static const FuzzScratchFolder scratch("movie-file-reader-fuzz");
  static const std::string folder = [] {
    const std::string package = scratch.path() + "/Song.ZOK";
    std::error_code error;
    std::filesystem::create_directories(package, error);
    std::filesystem::create_directories(scratch.path() + "/outside", error);
    FuzzWriteFile(package + "/sound.wav", reinterpret_cast<const uint8_t*>("RIFF"), 4);
    FuzzWriteFile(scratch.path() + "/outside/secret.wav", reinterpret_cast<const uint8_t*>("mine"), 4);
    std::filesystem::create_directory_symlink("..", package + "/Up", error);
    return package;
  }();
  return folder;
}

// Every entry below the scratch folder with its size and time of change, links not followed.
std::map<std::string, std::pair<uintmax_t, int64_t>> Disk(const std::string& root)
{
  std::map<std::string, std::pair<uintmax_t, int64_t>> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const auto status = it->symlink_status(error);
    const bool file = std::filesystem::is_regular_file(status);
    found[it->path().string()] = {file ? it->file_size(error) : 0,
                                  file ? int64_t(it->last_write_time(error).time_since_epoch().count()) : 0};
  }
  return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::unique_ptr<QTMovie> movie;
  if (QTMovieFile::Parse(data, size, movie) == kQTNoErr) {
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
  }

  // The same bytes as a movie file in the reference folder.
  const std::string& folder = ReferenceFolder();
  const std::string root = folder.substr(0, folder.find_last_of('/'));
  const std::string path = folder + "/Movie.mov";
  if (!FuzzWriteFile(path, data, size))
    return 0;
  const auto before = Disk(root);
  std::unique_ptr<QTMovie> read;
  const QTStatus status = QTMovieFile::Read(path, read);
  if (Disk(root) != before)
    std::abort();
  if (status == kQTNoErr) {
    if (!read)
      std::abort();
    const std::vector<uint8_t> again = QTMovieFile::Flatten(*read, folder);
    std::unique_ptr<QTMovie> reread;
    if (QTMovieFile::Parse(again.data(), again.size(), reread, folder) != kQTNoErr || !reread->SameModelAs(*read))
      std::abort();
  }
  std::filesystem::remove(path);
  return 0;
}
