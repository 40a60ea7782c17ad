#pragma once
// Video effect descriptions: atom containers naming an effect ('what', id 1) and holding its
// parameters, some tweened from a start to an end value over the effect's duration (an
// atom with a 'twnt' tween type and an 8-byte 'data' pair). These functions build the lists
// of effects offered to the user, run the effect parameter dialog, read and rewrite a
// transition's progress range ('pcnt', id 1), cut a description down to part of its
// duration, name an effect, and lay descriptions into effect tracks of a movie.
//
// Failing atom and movie calls throw through ThrowOnOSStatus. Containers a function makes
// belong to the caller.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTTypes.h"
#include "Source/Vost/VostTime.h"

class QTImage;
class QTMovie;
class QTTrack;
class VostEffectDocumentServices;

// Effect codes of the atoms these functions read and write.
inline constexpr QTAtomType kVostEffectWhatAtom = 0x77686174;     // 'what'
inline constexpr QTAtomType kVostEffectSourceAtom = 0x73726320;   // 'src '
inline constexpr QTAtomType kVostEffectProgressAtom = 0x70636E74; // 'pcnt'
inline constexpr QTAtomType kVostEffectTweenAtom = 0x74776E74;    // 'twnt'
inline constexpr QTAtomType kVostEffectDataAtom = 0x64617461;     // 'data'
// The tween type of a 'data' pair that runs linearly from its first value to its second.
inline constexpr int32_t kVostEffectLinearTween = 3;

// 16.16 fixed point. The conversion to fixed rounds half away from zero and saturates;
// NaN gives 0.
float VostFixedToFloat(int32_t value);
int32_t VostFloatToFixed(float value);

// A new list of the effects taking exactly `sourceCount` sources (parallel 'name' and 'type'
// atoms), without the effects 'blnd' and 'chan'.
QTAtomContainer GetQTEffectsList(int sourceCount);

// Runs the installed effect parameter dialog on `desc`, offering the effects of
// `sourceCount` sources, with optional preview pictures of source 1 and 2. True only when
// the user confirmed; the chosen effect is then in `desc`. A cancel, a failing dialog and
// no installed dialog all answer false and leave `desc` as it was.
bool ConfigureEffect(QTAtomContainer& desc, int sourceCount, const QTImage* previewA, const QTImage* previewB);

// A transition's progress range: the 'data' pair under 'pcnt' (id 1), or, without the pair,
// the first fixed value of the 'pcnt' atom itself as both. A description without either
// throws.
void GetFromAndToParamOfTransition(QTAtomContainer desc, float& from, float& to);

// `dst` becomes a new copy of `src` whose sources ('src ' ids 1 and 2) are removed and whose
// progress runs linearly from `from` to `to`. The container `dst` held before is disposed
// of. On a failure `dst` is left as it was.
void GetCopyOfTransitionEffect(QTAtomContainer src, QTAtomContainer& dst, float from, float to);

// `dst` becomes a new copy of `src` narrowed to the fraction [from, to] of its duration
// (ExtractEffectDesc from the root). The container `dst` held before is disposed of.
void GetCopyOfEffectDesc(QTAtomContainer src, QTAtomContainer& dst, float from, float to);

// Narrows every tweened pair below `parent`, at any depth: each 8-byte 'data' atom holding
// a and b (16.16 fixed) gets a + (b − a)·from and a + (b − a)·to, in single precision.
void ExtractEffectDesc(QTAtomContainer desc, QTAtom parent, float from, float to);

// The display name of the description's effect in theMovieHelper()'s list; empty when the
// effect is not listed or the description names none. Never throws.
std::string GetEffectName(QTAtomContainer desc);
// The same into a buffer of `size` bytes: at most size − 1 bytes, then a zero byte.
void GetEffectName(QTAtomContainer desc, char* name, size_t size);

// Lays `desc` into `track` as one effect sample over [start, end) (document times). Nothing
// is added when the span is shorter than one frame of the working movie.
void CopyEffectDescIntoTrack(const VostEffectDocumentServices& doc, QTTrack* track, QTAtomContainer desc,
                             VostTime start, VostTime end);
// The same over [start, start + duration) given in the working movie's time scale.
void CopyEffectDescIntoTrackAt(const VostEffectDocumentServices& doc, QTTrack* track, QTAtomContainer desc,
                               QTTimeValue start, QTTimeValue duration);

// A new effect track of `movie` showing `desc` fed by `sourceA` and, when given, `sourceB`
// (inputs "srcA" and "srcB"), over the sources' common span.
QTTrack* CreateTrackForEffect(QTMovie& movie, QTTrack* sourceA, QTTrack* sourceB, QTAtomContainer desc);
// The same after the user chose and set up an effect of 0 to 2 sources in the parameter
// dialog; null when the dialog was not confirmed.
QTTrack* CreateEffectOnMovie(QTMovie& movie, QTTrack* sourceA, QTTrack* sourceB);

// Fills an empty description with an RGB-balance effect whose three multipliers ('rmul',
// 'gmul', 'bmul') run from `from` to `to` percent, stored as plain 32-bit values.
void FillFadeEffectDesc(QTAtomContainer desc, int32_t from, int32_t to);
// Names the effect's sources: 'src ' id 1 "srcA" and, for two sources, id 2 "srcB".
void AddEffectSources(QTAtomContainer desc, int sourceCount);
