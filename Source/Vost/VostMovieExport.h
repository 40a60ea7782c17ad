#pragma once
// Export of the document's video into a movie file without touching the document. A part
// of the document (a selection) is shown by an export layout of the working movie built
// with a visibility predicate, never by muting: the tree, its mute and solo flags, the
// working movie and its file stay as they are whatever happens during the export.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTTypes.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/VostTime.h"

class TVostWSObj;

// What an export of a selection shows: the listed objects with everything below them, and
// the containers on the way down to them, whose effects apply; nothing else. The objects
// must stay in the tree while the predicate is used.
VostVisibility VostSelectionVisibility(const std::vector<const TVostWSObj*>& objects);

// Writes [start, end) of the document's video into `path` with the exporter of a working
// codec type. With a predicate, through an export layout that shows what it lets through
// (black where it shows nothing); without one, the working movie as it stands. The target
// is replaced only once complete: a failure, or a non-zero answer of `progress`, leaves it
// as it was (no file when there was none) and answers the failure (kQTProgressProcAborted
// for the progress). kQTParamErr, with no file made, for an empty span. A failure while
// the layout is made throws, as the working movie's own do, before any file is touched.
QTStatus VostExportMovie(TVostMasterMovie& working, const VostVisibility& shown, VostTime start, VostTime end,
                         const std::string& path, int32_t workingCodecType, QTProgressProc progress = {});

// Adds tracks of its own (the mixed sound) to the movie about to be encoded, whose time 0 is
// the export's start; a non-zero answer stops the export before any file is made.
using VostAddExportTracks = std::function<QTStatus(QTMovie& movie)>;

// As above with the exporter's format given, the pictures taken only `withVideo`, and
// `addTracks` called on the movie before it is encoded. Pictures stop where the working
// movie ends; the movie lasts as long as its longest track. kQTParamErr, with no file made,
// for an empty span or a movie left empty.
QTStatus VostExportMovie(TVostMasterMovie& working, const VostVisibility& shown, VostTime start, VostTime end,
                         bool withVideo, const std::string& path, const QTExportFormat& format,
                         const VostAddExportTracks& addTracks, QTProgressProc progress = {});

// Builds the movie such an export encodes ([start, end) of the pictures when `withVideo`,
// shown through `shown`, and the tracks `addTracks` adds) and hands it to `use`, which may
// play it or convert it while the layout behind it lives. Answers what `use` answers, or a
// failure of the making (kQTParamErr for an empty span or a movie left empty) without
// calling it. Exceptions pass through, everything made on the way undone.
QTStatus VostWithExportMovie(TVostMasterMovie& working, const VostVisibility& shown, VostTime start, VostTime end,
                             bool withVideo, const VostAddExportTracks& addTracks,
                             const std::function<QTStatus(QTMovie& movie)>& use);
