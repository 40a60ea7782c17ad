#pragma once
// Export of a movie into a file with the encoder of a working codec type: the composed
// pictures at the type's frame rate and size, and the mixed sound of its sound tracks.
//
//   type  file              picture                          sound
//   0, 4  DV stream (.dv)   DV PAL 720×576, 25 /s            16-bit 48 kHz stereo
//   1, 5  DV stream (.dv)   DV NTSC 720×480, 29.97 /s        16-bit 48 kHz stereo
//   2, 8  QuickTime movie   'mjpa' / 'jpeg' 320×240, 30 /s   'fl32' stereo
//   3, 9  QuickTime movie   'mjpa' / 'jpeg' 160×120, 24 /s   'fl32' stereo
//   6, 10 QuickTime movie   'jpeg' 720×576 30 /s / 'dvcp' 720×576 25 /s
//   7, 11 QuickTime movie   'jpeg' / 'dvc ' 720×480, 29.97 /s
//   12    AIFF-C            none                             'fl32' stereo 44.1 kHz

#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTypes.h"

#include <string>

class PlatformReplacementFile;

struct QTExportFormat {
  enum class Container { DVStream, QuickTime, AIFF };
  Container container = Container::QuickTime;
  QTFourCC videoTag = 0; // 0: no picture
  int width = 0;
  int height = 0;
  int rateNum = 0; // frames per second as a fraction
  int rateDen = 1;
  QTFourCC soundTag = 0;
  int soundRate = 0;
  // QuickTime files only: the movie's index ('moov') goes before the media data, so that a
  // player reading the file as it arrives can start at once.
  bool fastStart = false;
  // With an encoder whose every frame stands alone (DV, Motion JPEG), a picture that is the
  // one handed to the encoder just before (a held or still source frame, the black where no
  // track shows anything) is written as a copy of that frame's encoded bytes instead of being
  // converted and encoded again. The file is the same either way; false encodes every picture.
  bool reuseRepeatedPictures = true;
};

class QTMovieExporter {
public:
  // False for a type outside 0 to 12.
  static bool GetFormat(int workingCodecType, QTExportFormat& format);

  // Writes `movie` into `path`, replacing it only once the new file is complete. Progress
  // reports go to the movie's progress procedure; a non-zero answer stops the export,
  // leaves `path` as it was and answers kQTProgressProcAborted.
  static QTStatus Export(const QTMovie& movie, const std::string& path, int workingCodecType);
  static QTStatus Export(const QTMovie& movie, const std::string& path, const QTExportFormat& format);
  // The same into a file its caller made (PlatformReplacementFile, of a folder it holds):
  // committed once complete, discarded on failure or cancel.
  static QTStatus Export(const QTMovie& movie, PlatformReplacementFile& file, int workingCodecType);
  static QTStatus Export(const QTMovie& movie, PlatformReplacementFile& file, const QTExportFormat& format);
};
