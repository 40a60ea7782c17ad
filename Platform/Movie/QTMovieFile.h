#pragma once
// The movie file of the working movie, in the QuickTime file format's atom layout.
//
// Standard atoms (ftyp, mdat, moov with mvhd, trak with tkhd, tref, edts/elst, mdia with
// mdhd, hdlr, minf, dinf/dref of alias records, stbl) make the file readable by other
// movie readers; private atoms beside them ('Smov' under moov, 'Strk' under trak, 'Smed'
// under mdia) keep what those cannot hold exactly: 64-bit edits with their media spans,
// input maps, data-reference paths and the source times of referenced samples. A file
// without them is foreign and is refused, so that the caller rebuilds the movie.

#include "Platform/Movie/QTTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PlatformReplacementFile;
class QTMovie;

class QTMovieFile {
public:
  // Writes to a temporary file in the same folder, flushes it and renames it over `path`.
  // References to files of that folder are written relative to it, and Read resolves them
  // against the folder the file is read from: a folder moved or copied with its movie
  // names its own files.
  static QTStatus Write(const QTMovie& movie, const std::string& path);
  // The same into a file its caller made (PlatformReplacementFile, of a folder it holds),
  // committed once written and discarded on failure; references are written relative to
  // `referenceFolder`, the path of the folder the file goes into.
  static QTStatus Write(const QTMovie& movie, PlatformReplacementFile& file, const std::string& referenceFolder);
  // With a folder, references to files directly in it are written relative to it.
  static std::vector<uint8_t> Flatten(const QTMovie& movie, const std::string& referenceFolder = {});

  static QTStatus Read(const std::string& path, std::unique_ptr<QTMovie>& movie);
  // Parses a whole file held in memory; nothing half-read is ever returned. Relative
  // references are taken as relative to `referenceFolder` when one is given.
  static QTStatus Parse(const uint8_t* data, size_t size, std::unique_ptr<QTMovie>& movie,
                        const std::string& referenceFolder = {});

  // Files larger than this are not working movies.
  static constexpr size_t kMaxFileSize = size_t(1) << 31;
};
