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

class QTMovie;

class QTMovieFile {
public:
  // Writes to a temporary file in the same folder, flushes it and renames it over `path`.
  static QTStatus Write(const QTMovie& movie, const std::string& path);
  static std::vector<uint8_t> Flatten(const QTMovie& movie);

  static QTStatus Read(const std::string& path, std::unique_ptr<QTMovie>& movie);
  // Parses a whole file held in memory; nothing half-read is ever returned.
  static QTStatus Parse(const uint8_t* data, size_t size, std::unique_ptr<QTMovie>& movie);

  // Files larger than this are not working movies.
  static constexpr size_t kMaxFileSize = size_t(1) << 31;
};
