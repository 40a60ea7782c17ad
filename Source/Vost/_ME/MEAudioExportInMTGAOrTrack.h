#pragma once
// Exports that render workspace objects offline and keep the frames somewhere other than a
// sound file: as sound samples of a movie's media, or in an internal audio file.
//
// Both run on the main thread under a progress reporter (one titled "Preparing audio
// export" when the caller gives none), render in blocks of 65536 frames and throw every
// failure as a ZzException pointer: a read or write error, the routing message below, the
// progress dialog's cancel.
#include <cstdint>
#include <string>

#include "Source/Vost/VostTime.h"

class MIProgressBarDlgManager;
class QTMedia;
class ZzArchPtrArray;
struct MEVAORouting;

// The length of an export: end - start with a time range, else the objects' joint span;
// never negative.
VostTime MEAudioExportLength(ZzArchPtrArray* objects, bool useTimeRange, VostTime start, VostTime end);

// Adds the objects' audio, rendered through the mixer into `channels` (1 or 2) channels,
// to the media as samples of description `descIndex` (1-based), one media unit per frame at
// the media's time scale: the frames are written block by block to a float WAVE file of the
// media's own, hidden beside `besidePath` (".<name>.sound-XXXXXX" in its folder), which the
// description then references and the media removes when it goes, after a failure too. A
// write that fails throws (a full disk as such). Nothing is added for an empty span.
void MEAudioExportInQTTrack(ZzArchPtrArray* objects, bool useTimeRange, VostTime start, VostTime end,
                            unsigned long channels, QTMedia* media, uint32_t descIndex,
                            MIProgressBarDlgManager* progress, const std::string& besidePath);

// Writes the objects' own audio (without the mixer) into a new internal audio file at
// `path`, at the first object's document's rate, with as many channels as their virtual
// output has, and stores that routing in `routing`. Objects routed to outputs of different
// channel counts throw "You can only export, merge or render objects routed to the same
// Virtual Output." before any file is made; after a failure the file is gone.
void MEAudioExportInMTGAFile(const char* path, ZzArchPtrArray* objects, bool useTimeRange, VostTime start,
                             VostTime end, MEVAORouting* routing, MIProgressBarDlgManager* progress);
