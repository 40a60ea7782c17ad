/*
 * Cuts a time span out of the working movie into a temporary movie and hands that to the exporter
 * or to a caller's function. With a visibility predicate the span comes from a second master movie
 * laid out for the export, which gets its transitions through ExportEffects. The span is clamped
 * to the working movie on either route, and the transitions must outlive the layout that uses
 * them.
 */
#include "Source/Vost/VostMovieExport.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "Platform/Movie/QTMovieExporter.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostVideoDocumentServices.h"

namespace {

// The effects of an export layout. A pair the layout joins that the tree already joins
// gets the tree's transition; any other pair (two layers that a hidden one separates in the
// document) gets a transition of its own, made as the tree would make it but kept out of
// the tree and owned here. Effect media come from the document's effects.
class ExportEffects : public VostVideoEffects {
public:
  explicit ExportEffects(VostVideoEffects* document) : fDocument(document) {}

  TVideoObject* GetTransitionFor(TVideoObject* parent, TVideoObject* first, TVideoObject* second) override {
    if (!parent || !first || !second || first == second)
      return nullptr;
    if (TVideoXFadeEffect* existing = parent->FindTransitionBetweenChildren(first, second))
      return existing;
    const std::less<TVideoObject*> before;
    // Ordering the two children makes (A, B) and (B, A) share one transition; std::less gives a
    // total order even for unrelated pointers, which a plain < does not promise.
    const auto key = before(first, second) ? std::make_tuple(parent, first, second) : std::make_tuple(parent, second, first);
    std::unique_ptr<TVideoXFadeEffect>& made = fMade[key];
    // The map slot stays null if the making throws, so a later request for the pair tries again.
    if (!made)
      made = parent->MakeTransitionFor(first, second, true);
    return made.get();
  }

  void CopyEffectIntoTrack(TVideoObject* effect, QTTrack& track, int64_t start, int64_t duration, int64_t from,
                           int64_t to) override {
    if (fDocument)
      fDocument->CopyEffectIntoTrack(effect, track, start, duration, from, to);
  }

private:
  VostVideoEffects* fDocument;
  std::map<std::tuple<TVideoObject*, TVideoObject*, TVideoObject*>, std::unique_ptr<TVideoXFadeEffect>> fMade;
};

QTStatus ExportSpan(const QTMovie& movie, int64_t from, int64_t to, const std::string& path, int32_t type,
                    QTProgressProc progress) {
  // Sharing the time scale lets the span's numbers be used unconverted, and inserting at 0 makes
  // `from` the start of the exported movie.
  QTMovie span(movie.GetTimeScale());
  if (const QTStatus status = span.InsertSegmentFrom(movie, from, to - from, 0); status != kQTNoErr)
    return status;
  span.SetProgressProc(std::move(progress));
  return QTMovieExporter::Export(span, path, type);
}

}  // namespace

// Keeps two sets because the directions differ: a container above a listed object matches only by
// itself, while a listed object also matches for everything below it. With clips A and B in track
// T and only A listed, T is found in `above` and A in `listed`, but climbing from B meets neither
// B nor T in `listed`, so B is hidden. The shared pointers let copies of the predicate use the
// same sets.
VostVisibility VostSelectionVisibility(const std::vector<const TVostWSObj*>& objects) {
  auto listed = std::make_shared<std::unordered_set<const TVostWSObj*>>(objects.begin(), objects.end());
  auto above = std::make_shared<std::unordered_set<const TVostWSObj*>>();
  for (const TVostWSObj* object : objects)
    for (const TVostWSObj* parent = object ? object->GetParent() : nullptr; parent; parent = parent->GetParent())
      above->insert(parent);
  return [listed, above](const TVideoObject* object) {
    if (above->contains(object))
      return true;
    for (const TVostWSObj* at = object; at; at = at->GetParent())
      if (listed->contains(at))
        return true;
    return false;
  };
}

QTStatus VostExportMovie(TVostMasterMovie& working, const VostVisibility& shown, VostTime start, VostTime end,
                         const std::string& path, int32_t workingCodecType, QTProgressProc progress) {
  if (!working.GetMovie() || path.empty())
    return kQTParamErr;
  const int64_t from = std::max<int64_t>(working.TimeValueFromVostTime(std::max<VostTime>(start, 0)), 0);
  // Clamping comes before the emptiness test. For a working movie ending at 10, [8, 15) becomes
  // [8, 10), while [12, 15) ends before it starts and is refused.
  const int64_t to = working.TimeValueFromVostTime(std::min(end, working.GetEnd()));
  if (to <= from)
    return kQTParamErr;
  if (!shown)
    return ExportSpan(*working.GetMovie(), from, to, path, workingCodecType, std::move(progress));
  ExportEffects effects(working.GetEffects());
  // Made after the effects and gone before them: its pieces name the transitions made for it.
  auto layout = std::make_unique<TVostMasterMovie>(working, shown, &effects);
  const QTStatus status = ExportSpan(*layout->GetMovie(), from, to, path, workingCodecType, std::move(progress));
  layout.reset();
  return status;
}

QTStatus VostWithExportMovie(TVostMasterMovie& working, const VostVisibility& shown, VostTime start, VostTime end,
                             bool withVideo, const VostAddExportTracks& addTracks,
                             const std::function<QTStatus(QTMovie& movie)>& use) {
  if (end <= start)
    return kQTParamErr;
  const QTMovie* source = working.GetMovie();
  // Declared in this order so that the movie goes first, then the layout, then the
  // transitions made for it.
  std::unique_ptr<ExportEffects> effects;
  std::unique_ptr<TVostMasterMovie> layout;
  QTMovie span(source ? source->GetTimeScale() : 600);
  if (withVideo && source) {
    const int64_t from = std::max<int64_t>(working.TimeValueFromVostTime(std::max<VostTime>(start, 0)), 0);
    const int64_t to = working.TimeValueFromVostTime(std::min(end, working.GetEnd()));
    // A span wholly past the movie's end is no failure here: the pictures are left out, and the
    // added tracks alone can fill the movie.
    if (to > from) {
      if (shown) {
        effects = std::make_unique<ExportEffects>(working.GetEffects());
        layout = std::make_unique<TVostMasterMovie>(working, shown, effects.get());
        source = layout->GetMovie();
      }
      if (const QTStatus status = span.InsertSegmentFrom(*source, from, to - from, 0); status != kQTNoErr)
        return status;
    }
  }
  if (addTracks)
    if (const QTStatus status = addTracks(span); status != kQTNoErr)
      return status;
  // Tested only after both sources had their turn, since either pictures or added tracks are
  // enough to give the movie a length.
  if (span.GetDuration() <= 0)
    return kQTParamErr;
  return use(span);
}

QTStatus VostExportMovie(TVostMasterMovie& working, const VostVisibility& shown, VostTime start, VostTime end,
                         bool withVideo, const std::string& path, const QTExportFormat& format,
                         const VostAddExportTracks& addTracks, QTProgressProc progress) {
  if (path.empty())
    return kQTParamErr;
  return VostWithExportMovie(working, shown, start, end, withVideo, addTracks, [&](QTMovie& span) {
    // The captured progress can be moved out because VostWithExportMovie calls this function at
    // most once, before it returns.
    span.SetProgressProc(std::move(progress));
    QTExportFormat encoded = format;
    if (!withVideo)
      encoded.videoTag = 0;
    return QTMovieExporter::Export(span, path, encoded);
  });
}
