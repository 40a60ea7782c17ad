#pragma once
// Opening media files through FFmpeg, safely: a path from a document or an import is only
// ever a local file. URLs and protocol prefixes ("concat:", "http:", "subfile:", ...) are
// refused, the file protocol is the only one allowed, only the demuxers we support take
// part, and data references inside foreign movies are never followed.

#include "Platform/Movie/QTTypes.h"

#include <memory>
#include <string>

struct AVFormatContext;
class QTMovie;

class QTMediaFile {
public:
  // kQTNoErr for a plain path; kQTUnsupportedPathErr for anything that names a protocol.
  static QTStatus CheckPath(const std::string& path);
  // kQTNoErr when the path names a regular file; FIFOs and devices are refused unopened.
  static QTStatus CheckRegularFile(const std::string& path);

  // Opens and probes a file; the caller closes it with avformat_close_input. Without
  // `probe` only the file's header is read: its streams are as far as the header tells.
  static QTStatus OpenInput(const std::string& path, AVFormatContext** format, bool probe = true);

  // A movie model of a foreign file: one enabled track per video and sound stream, in
  // stream order, each showing its whole media; the media refer to the file by its path.
  static QTStatus LoadMovie(const std::string& path, std::unique_ptr<QTMovie>& movie);
  // The movie LoadMovie makes of a PNG picture of this size, made without opening the file.
  static std::unique_ptr<QTMovie> StillPictureMovie(const std::string& path, int width, int height);

  // Whether files with this extension (without the dot, any case) are ones we open.
  static bool CanOpenExtension(const std::string& extension);
  // Whether the file opens and holds a picture or sound stream.
  static bool CanOpenFile(const std::string& path);

  // The movie tag of an FFmpeg codec ('dvc ', 'dvcp', 'jpeg', 'png ', 'raw ', 'fl32', ...).
  static QTFourCC TagForStream(const struct AVCodecParameters& codec);
};
