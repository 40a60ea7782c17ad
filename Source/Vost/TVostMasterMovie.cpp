/*
 * Keeps a movie in step with a tree of video objects by cutting the time from 0 to fEnd into
 * chunks at clip edges. fSplits holds the boundaries and fChunks the spans between them, so chunk
 * i runs from split i to split i + 1. An edit adds splits, lays out the chunks it touches from the
 * whole tree, then drops splits whose neighbours can merge. Laying out a chunk builds its node
 * tree, finds or makes a hierarchy of tracks able to host it, and copies the chunk there. Document
 * times count audio frames and are converted to movie time values for the tracks.
 */
#include "Source/Vost/TVostMasterMovie.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "Platform/Files/FileManager.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTTrack.h"
#include "Platform/NewFile.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostFolderMove.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostVideoDocumentServices.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"
#include "Zz/ZzFileHelpers.h"

namespace {

// a * b / c rounded half away from zero, held within 64 bits.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
  if (c == 0)
    return 0;
  // The product of two 64-bit values fits in 128 bits, so just the quotient needs clamping.
  const __int128 product = static_cast<__int128>(a) * b;
  const __int128 half = c / 2;
  // Half the divisor is added away from zero before the truncating division: 7 / 2 becomes (7 + 1)
  // / 2 = 4, and -7 / 2 becomes (-7 - 1) / 2 = -4. This holds for a positive c.
  const __int128 q = product >= 0 ? (product + half) / c : (product - half) / c;
  return static_cast<int64_t>(std::clamp<__int128>(q, INT64_MIN, INT64_MAX));
}

// Cuts toward zero where MulDivRound rounds: 7 * 1 / 2 gives 3 and -7 * 1 / 2 gives -3. A zero
// divisor gives 0 here too.
int64_t MulDivTrunc(int64_t a, int64_t b, int64_t c) {
  if (c == 0)
    return 0;
  return static_cast<int64_t>(std::clamp<__int128>(static_cast<__int128>(a) * b / c, INT64_MIN, INT64_MAX));
}

// The row number is the working codec type. The sixth and seventh values are the time scale and
// the frame duration, and their quotient is the rate in the fifth: 600 / 24 = 25, 2997 / 100 =
// 29.97. Adding a row also means widening the range test in VostWorkingFormatFor.
constexpr VostWorkingFormat kFormats[] = {
    {721, 577, 768, 576, 25.0f, 600, 24, 6},   {721, 481, 720, 540, 29.97f, 2997, 100, 7},
    {321, 241, 320, 240, 30.0f, 600, 20, 2},   {161, 121, 160, 120, 24.0f, 600, 25, 3},
    {721, 577, 1024, 576, 25.0f, 600, 24, 6},  {721, 481, 960, 540, 29.97f, 2997, 100, 7},
};

// The document's video files used by the clips below an object, each once, with the
// furthest source time the clips play of each.
struct UsedFile {
  VostChunkFile* file = nullptr;
  VostTime end = 0;
};

// Visits the object and all its descendants. Keying by file index folds clips that share a file
// into one entry, and end keeps the maximum: chunks playing 0 to 100 and 50 to 80 of one file
// leave 100.
void CollectFiles(const TVostWSObj* object, std::map<uint32_t, UsedFile>& files) {
  if (const auto* clip = dynamic_cast<const TVideoClip*>(object)) {
    for (const TVideoChunkList* list : {clip->GetPreTrimChunkList(), clip->GetTrimmedChunkList()}) {
      // The list is tested in the loop condition, so a clip lacking one of the two lists is passed
      // over without a separate check.
      for (long i = 0; list && i < list->GetCount(); ++i) {
        const TVideoChunk& chunk = list->GetChunk(i);
        if (!chunk.GetFile())
          continue;
        UsedFile& used = files[chunk.GetFile()->GetFileIndex()];
        used.file = chunk.GetFile();
        used.end = std::max(used.end, VostAddTimes(chunk.GetSourceStart(), chunk.GetSourceDuration()));
      }
    }
  }
  for (long i = 0; i < object->GetChildrenCount(); ++i)
    CollectFiles(object->GetChild(i), files);
}

// Writes nested parentheses: an object T with sources A and B reads (T (A) (B)), and with B alone
// (T - (B)). A node without sources is just its name in parentheses.
void DescribeNode(std::ostringstream& out, const TVostMasterMovieChunkHierarchyElement* node) {
  if (!node) {
    out << "-";
    return;
  }
  out << "(" << (node->GetObject() ? node->GetObject()->GetName() : "?");
  if (node->GetSourceA() || node->GetSourceB()) {
    out << " ";
    DescribeNode(out, node->GetSourceA());
    out << " ";
    DescribeNode(out, node->GetSourceB());
  }
  out << ")";
}

// One edit as what it shows: a span of the track and, unless empty, the file and the
// source time (seconds) it starts at and its speed.
struct ShownSpan {
  int64_t start = 0;
  int64_t duration = 0;
  std::string source;
  double sourceSeconds = 0;
  double speed = 0;
};

// An empty edit comes back with an empty source, and one whose media or sample can't be found with
// "?", both at speed 0.
ShownSpan DescribeEdit(const QTTrack& track, const QTEdit& edit, int64_t position, QTTimeScale movieScale) {
  ShownSpan span{position, edit.duration, edit.IsEmpty() ? "" : "?", 0, 0};
  const QTMedia* media = track.GetMedia();
  QTSampleLookup lookup;
  if (edit.IsEmpty() || !media || !media->FindSample(edit.mediaTime, lookup))
    return span;
  const QTSampleRun& run = media->GetRuns()[lookup.run];
  const double offset = static_cast<double>(edit.mediaTime - lookup.sampleStart) / media->GetTimeScale();
  // Speed is media seconds per movie second: 1200 units of media at scale 600 are 2 s, shown over
  // 100 units at movie scale 25, which are 4 s, so the speed is 0.5.
  span.speed = static_cast<double>(edit.mediaDuration) / media->GetTimeScale() /
               (static_cast<double>(edit.duration) / movieScale);
  if (run.IsSource()) {
    const QTSampleDescription* desc = media->GetSampleDescription(run.descIndex);
    const size_t ref = desc ? desc->dataRefIndex : 0;
    // Data references count from 1, hence the range test and the - 1. Just the file name is kept,
    // so the text stays the same when the media's folder changes.
    span.source = ref >= 1 && ref <= media->GetDataRefs().size()
                      ? std::filesystem::path(media->GetDataRefs()[ref - 1]).filename().string()
                      : "?";
    // Source time is the run's start plus whole sample steps, then the part of the sample already
    // passed. With start 100, sample 3, step 25 and scale 25 that is 175 / 25 = 7 s plus offset.
    span.sourceSeconds = static_cast<double>(run.sourceStart + lookup.sample * run.sourceStep) / run.sourceScale + offset;
  } else {
    span.source = "data:" + std::to_string(run.data ? run.data->size() : 0);
    // Samples held as data have no source time to run along. Speed 0 keeps sourceSeconds at 0 when
    // DescribeTrackSpan clips the span, and lets Continues compare two such spans by source alone.
    span.speed = 0;
  }
  return span;
}

// Whether b goes on from where a ends, showing the same thing.
bool Continues(const ShownSpan& a, const ShownSpan& b, QTTimeScale movieScale) {
  if (a.source != b.source || std::abs(a.speed - b.speed) > 1e-6)
    return false;
  // Empty spans and spans of data have no moving source time, so an equal source is enough to join
  // them.
  if (a.source.empty() || a.source.rfind("data:", 0) == 0)
    return true;
  // A span from 2 s at speed 0.5 over 100 units at scale 25 ends at 2 + 0.5 * 4 = 4 s, and b has
  // to start there. The tolerance absorbs floating-point error.
  const double end = a.sourceSeconds + a.speed * static_cast<double>(a.duration) / movieScale;
  return std::abs(end - b.sourceSeconds) < 1e-6;
}

// What a track shows over [start, start + duration), adjacent edits that go on from each
// other joined into one.
void DescribeTrackSpan(std::ostringstream& out, const QTTrack* track, int64_t start, int64_t duration) {
  if (!track) {
    out << "none";
    return;
  }
  const QTTimeScale scale = track->GetMovie().GetTimeScale();
  std::vector<ShownSpan> spans;
  int64_t position = 0;
  for (const QTEdit& edit : track->GetEdits()) {
    const int64_t end = position + edit.duration;
    // Half-open overlap: an edit that ends exactly at start, or begins exactly at the end of the
    // span, is left out.
    if (end > start && position < start + duration) {
      ShownSpan span = DescribeEdit(*track, edit, position, scale);
      const int64_t clippedStart = std::max(position, start);
      const int64_t clippedEnd = std::min(end, start + duration);
      // Moves the source time past the part cut off in front. An edit at 0 clipped to start 50 at
      // scale 25 and speed 1 begins 2 s later in its source.
      span.sourceSeconds += span.speed * static_cast<double>(clippedStart - position) / scale;
      span.start = clippedStart - start;
      span.duration = clippedEnd - clippedStart;
      // The joined span's longer duration is what the next comparison sees, so a whole run of
      // continuing edits collapses into one.
      if (!spans.empty() && Continues(spans.back(), span, scale))
        spans.back().duration += span.duration;
      else
        spans.push_back(span);
    }
    position = end;
  }
  out.precision(9);
  for (const ShownSpan& span : spans) {
    out << "[" << span.start << "+" << span.duration;
    if (!span.source.empty())
      out << " " << span.source << "@" << span.sourceSeconds << " x" << span.speed;
    out << "]";
  }
}

// Walks the track hierarchy and the chunk's node tree in step. Containers are skipped at each
// level because CreateNewHierarchyForChunk gives them no element; without that the two trees would
// drift apart.
void DescribeHosting(std::ostringstream& out, const TVostMasterMovieHierarchyElement* host,
                     const TVostMasterMovieChunkHierarchyElement* node, int64_t start, int64_t duration) {
  node = node ? node->SkipContainers() : nullptr;
  if (!host || !node)
    return;
  out << " {" << node->GetObject()->GetName() << ": ";
  DescribeTrackSpan(out, host->GetTrack()->GetQTTrack(), start, duration);
  out << "}";
  if (host->GetSourceA())
    DescribeHosting(out, host->GetSourceA(), node->GetSourceA(), start, duration);
  if (host->GetSourceB())
    DescribeHosting(out, host->GetSourceB(), node->GetSourceB(), start, duration);
}

}  // namespace

// Types 0 to 5 take their timing from the table and ignore the arguments. Other types get a 320 by
// 240 picture and keep the time scale and frame duration passed in.
VostWorkingFormat VostWorkingFormatFor(WorkingCodecType type, int32_t timeScale, int32_t frameDuration) {
  if (type >= 0 && type <= 5)
    return kFormats[type];
  return {320, 240, 320, 240, 30.0f, timeScale, frameDuration, type};
}

// Rounds to whole frames first, so results are multiples of frameDuration. One second at rate
// 48000, scale 2997 and frame duration 100 is 29.97 frames, rounded to 30, which gives 3000.
int64_t VostTimeValueFromVostTime(VostTime time, uint32_t rate, int32_t scale, int32_t frameDuration) {
  const int64_t frames = MulDivRound(time, scale, static_cast<int64_t>(rate) * frameDuration);
  return frames * frameDuration;
}

// Doesn't snap to frames: the same second at rate 48000 and scale 2997 gives 2997 here, not 3000.
int64_t VostRoughTimeValueFromVostTime(VostTime time, uint32_t rate, int32_t scale) {
  return MulDivTrunc(time, scale, rate);
}

// Undoes the scaling but not the frame rounding. At rate 48000, scale 600 and frame duration 24,
// time 1000 rounds to one frame, value 24, which comes back as 1920.
VostTime VostTimeFromTimeValue(int64_t value, uint32_t rate, int32_t scale) {
  return MulDivRound(value, rate, scale);
}

// ---- construction ----

TVostMasterMovie::TVostMasterMovie() = default;

TVostMasterMovie::TVostMasterMovie(VostVideoDocument* document, WorkingCodecType type, bool link)
    : fDocument(document), fDoc(document->GetDoc()) {
  // The layout's end is 36000 seconds, ten hours, in audio frames. The cast comes first so that
  // the product is formed as a VostTime.
  fEnd = static_cast<VostTime>(fDoc->GetAudioFrameRate()) * 36000;
  // The movie has to exist before SetWorkingCodecType, which hands the time scale on to it; the
  // 600 given here is replaced there when the format differs.
  fMovie = std::make_unique<QTMovie>(600);
  fRenderer = std::make_unique<QTMovieRenderer>();
  SetWorkingCodecType(type);
  fPreviewCodecType = type;
  if (link) {
    fDoc->SetMasterMovie(this);
    if (auto* tlc = dynamic_cast<TVideoObject*>(GetTLC()))
      tlc->SetMasterMovie(this);
    // Follows SetWorkingCodecType, which fills in the two timing values being handed out.
    fDoc->SetVideoFrameTiming(fTimeScale, fFrameDuration);
  }
  MakeEmptyLayout();
}

// Lays out the same document tree in a movie of its own, with its own idea of which objects are
// shown. The working movie is kept by address as the media source, so it has to outlive this one.
// Without a visibility function the objects' own IsVisible decides.
TVostMasterMovie::TVostMasterMovie(TVostMasterMovie& working, VostVisibility shown, VostVideoEffects* effects)
    : fDocument(working.fDocument),
      fEffects(effects),
      fDoc(working.fDoc),
      fWorkingCodecType(working.fWorkingCodecType),
      fPreviewCodecType(working.fPreviewCodecType),
      fTimeScale(working.fTimeScale),
      fFrameDuration(working.fFrameDuration),
      fEnd(working.fEnd),
      fMediaSource(&working),
      fShown(shown ? std::move(shown) : [](const TVideoObject* object) { return object->IsVisible(); }) {
  fMovie = std::make_unique<QTMovie>(fTimeScale);
  fRenderer = std::make_unique<QTMovieRenderer>();
  fSplits = {0, fEnd};
  fChunks.push_back(std::make_unique<TVostMasterMovieChunk>(this, 0, fEnd));
  auto* top = dynamic_cast<TVideoObject*>(GetTLC());
  // With no video object at the top, the movie stays a single chunk from 0 to fEnd with nothing
  // laid out.
  if (!top)
    return;
  try {
    // Hidden clips too: what the document hides the layout may show.
    LayOutChunksAtClipEdges(top, true);
  } catch (...) {
    // No destructor runs for a movie whose construction fails: its chunks let go of their
    // hosts here, while the hierarchies are still there.
    ClearLayout();
    throw;
  }
}

bool TVostMasterMovie::ShowsVideoDuring(const TVostWSObj* object, VostTime start, VostTime end,
                                        bool includeKeyed) const {
  // Without a visibility function the object answers for itself, hidden state included. With one,
  // the function is asked at each level on the way down, so refusing a container hides everything
  // below it.
  if (!fShown)
    return object->ContainsVideoDuring(start, end, false, includeKeyed);
  const auto* video = dynamic_cast<const TVideoObject*>(object);
  if (!video || object->GetType() == VostWSObjType::kTransition || !fShown(video))
    return false;
  // Visibility was settled by fShown just above, so the leaf is asked with true where the other
  // branch passes false.
  if (object->GetChildrenCount() == 0)
    return object->ContainsVideoDuring(start, end, true, includeKeyed);
  for (long i = 0; i < object->GetChildrenCount(); ++i)
    if (ShowsVideoDuring(object->GetChild(i), start, end, includeKeyed))
      return true;
  return false;
}

// Starts over with one chunk covering the whole range. The chunk gets its node tree here but no
// track hierarchy; that is sought when LayOutChunk runs.
void TVostMasterMovie::MakeEmptyLayout() {
  CreateBackground();
  fOriginalTrack = std::make_unique<TVostMasterMovieOriginalTrack>(this);
  fSplits = {0, fEnd};
  fChunks.clear();
  fChunks.push_back(std::make_unique<TVostMasterMovieChunk>(this, 0, fEnd));
  if (TVostWSObj* tlc = GetTLC())
    fChunks.front()->InsertPieceOfVideoObject(dynamic_cast<TVideoObject*>(tlc), nullptr);
}

// Chunks go before fHierarchies because they still point to their hosts there. With fSplits empty,
// AddSplit and RemoveSplit do nothing until the boundaries are set again.
void TVostMasterMovie::ClearLayout() {
  fTextTracks.clear();
  fChunks.clear();
  fHierarchies.clear();
  fOriginalTrack.reset();
  fSplits.clear();
}

// The ordered teardown runs in the body, while fMovie and all other members still exist; plain
// member destruction would follow declaration order instead.
TVostMasterMovie::~TVostMasterMovie() { ClearLayout(); }

TVostWSObj* TVostMasterMovie::GetTLC() const { return fDocument ? fDocument->GetTLC() : nullptr; }

// ---- format and time ----

VostWorkingFormat TVostMasterMovie::Format() const {
  return VostWorkingFormatFor(fWorkingCodecType, fTimeScale, fFrameDuration);
}

// The type is stored first because Format reads it, along with the current timing that an untabled
// type keeps. Chunks already laid out are not redone by this call.
void TVostMasterMovie::SetWorkingCodecType(WorkingCodecType type) {
  fWorkingCodecType = type;
  const VostWorkingFormat format = Format();
  fTimeScale = format.timeScale;
  fFrameDuration = format.frameDuration;
  if (fMovie)
    fMovie->SetTimeScale(fTimeScale);
}

int64_t TVostMasterMovie::TimeValueFromVostTime(VostTime time) const {
  return VostTimeValueFromVostTime(time, fDoc->GetAudioFrameRate(), fTimeScale, fFrameDuration);
}

int64_t TVostMasterMovie::RoughTimeValueFromVostTime(VostTime time) const {
  return VostRoughTimeValueFromVostTime(time, fDoc->GetAudioFrameRate(), fTimeScale);
}

VostTime TVostMasterMovie::VostTimeFromTimeValue(int64_t value) const {
  // The leading :: is needed: the member of the same name hides the free function, and the call
  // would not resolve to it.
  return ::VostTimeFromTimeValue(value, fDoc->GetAudioFrameRate(), fTimeScale);
}

// Blanks a stretch of the track without shifting what follows, by cutting it out and putting an
// empty segment of the same length back. A span that rounds to less than one time unit is ignored.
void TVostMasterMovie::CopyBackgroundInTrack(QTTrack& track, VostTime start, VostTime end) {
  const int64_t d = TimeValueFromVostTime(end - start);
  const int64_t s = TimeValueFromVostTime(start);
  if (d < 1)
    return;
  // The cut is held to what the track has: with a duration of 1000, s = 900 and d = 200, 100 units
  // are deleted and 200 empty ones inserted, leaving 1100.
  if (track.GetDuration() > s)
    ThrowOnOSStatus(track.DeleteSegment(s, std::min(d, track.GetDuration() - s)));
  ThrowOnOSStatus(track.InsertEmptySegment(s, d));
}

namespace {

// "background.mov" in the folder: a movie of one white picture, written once. The movie
// read names the picture beside it, wherever the folder was when the movie was written (a
// new package is built under a temporary name, and a user may rename or move a package).
// Both files are written through `create` (TVostMasterMovie::CreateFile).
bool EnsureBackgroundMovie(const std::filesystem::path& folder, std::unique_ptr<QTMovie>& movie,
                           const std::function<std::unique_ptr<PlatformReplacementFile>(const std::string&)>& create) {
  const std::string moviePath = (folder / "background.mov").string();
  const std::string picturePath = (folder / "background.png").string();
  std::error_code error;
  // Only the folder's own files are read: a link at either name is made anew as a file.
  const auto isOwnFile = [&error](const std::string& path) {
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
  };
  // A failed read falls through to writing both files again, just as a missing file does.
  if (isOwnFile(moviePath) && isOwnFile(picturePath) && QTMovieFile::Read(moviePath, movie) == kQTNoErr) {
    for (size_t i = 1; i <= movie->GetTrackCount(); ++i)
      if (QTMedia* media = movie->GetIndTrack(i)->GetMedia()) {
        // The list is copied because ReplaceDataRef changes references while the loop walks them.
        const std::vector<std::string> references = media->GetDataRefs();
        for (const std::string& reference : references)
          if (!reference.empty() && reference != picturePath)
            media->ReplaceDataRef(reference, picturePath);
      }
    return true;
  }
  QImage white(32, 32, QImage::Format_RGB32);
  white.fill(Qt::white);
  QByteArray png;
  QBuffer buffer(&png);
  // Written new and renamed into place: whatever had the name (a link included) is replaced,
  // never written through.
  const std::unique_ptr<PlatformReplacementFile> file = create(picturePath);
  // The conditions run in order: the picture is encoded in memory before the file gets its bytes,
  // and Commit comes last, when all the bytes have been written.
  if (!buffer.open(QIODevice::WriteOnly) || !white.save(&buffer, "PNG") || !file->IsOpen() ||
      !file->WriteAll(png.constData(), size_t(png.size())) || !file->Commit())
    return false;
  // The picture was just written here: its movie is made without reading it back.
  const std::unique_ptr<QTMovie> picture =
      QTMediaFile::StillPictureMovie(picturePath, white.width(), white.height());
  if (QTMovieFile::Write(*picture, *create(moviePath), folder.string()) != kQTNoErr)
    return false;
  // Reading the new file back makes the result come from the same reader as on the path where the
  // files already existed.
  return QTMovieFile::Read(moviePath, movie) == kQTNoErr;
}

}  // namespace

// Replaces the background track with a white picture spanning 0 to fEnd. If the folder or its
// files can't be used, the movie is left without a background and GetBackgroundTrack returns null.
void TVostMasterMovie::CreateBackground() {
  if (QTTrack* old = GetBackgroundTrack())
    fMovie->DisposeTrack(old);
  // Cleared before the early returns below, so that no id of a disposed track remains.
  fBackgroundTrackID = 0;
  std::unique_ptr<QTMovie> white;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(GetFilePath()).parent_path();
  const auto create = [this](const std::string& path) { return CreateFile(path, "writing"); };
  // An empty file path has an empty parent, which is not a directory, so a movie without a project
  // folder stops here. The error argument keeps the test from throwing.
  if (!std::filesystem::is_directory(folder, error) || !EnsureBackgroundMovie(folder, white, create))
    return;
  if (!VostGetFirstVideoTrack(*white))
    return;
  QTTrack* track = VostCreateNewTrackInMovie(*fMovie, fTimeScale, GetWidth(), GetHeight(), kQTVideoMediaType);
  VostFillTrackWithPicture(*track, *white, 0, TimeValueFromVostTime(fEnd));
  track->SetLayer(kVostBackgroundTrackLayer);
  fBackgroundTrackID = track->GetID();
}

QTTrack* TVostMasterMovie::GetBackgroundTrack() const {
  return fMovie && fBackgroundTrackID ? fMovie->GetTrack(fBackgroundTrackID) : nullptr;
}

// Made on first use and found again by id afterwards. The track is disabled so that it doesn't
// show in the movie itself. RebuildFromTree zeroes the id, since the new movie it makes lacks this
// track.
QTTrack* TVostMasterMovie::GetMasterTrackForText() {
  if (!fMovie)
    return nullptr;
  if (QTTrack* track = fTextMasterTrackID ? fMovie->GetTrack(fTextMasterTrackID) : nullptr)
    return track;
  QTTrack* track = fMovie->NewTrack(GetWidth(), GetHeight(), 0);
  track->NewMedia(kQTTextMediaType, fTimeScale);
  track->SetEnabled(false);
  fTextMasterTrackID = track->GetID();
  return track;
}

TVostMasterMovieTextTrack* TVostMasterMovie::GetTextTrack(long index) const {
  return index >= 0 && index < GetTextTrackCount() ? fTextTracks[index].get() : nullptr;
}

// ---- the bracket ----

void TVostMasterMovie::AddSubMovie(TVideoObject* object) {
  if (fMovie && object->ContainsVideo(false, true))
    UpdateSubMovie(object);
}

void TVostMasterMovie::RemoveSubMovie(TVideoObject* object) {
  if (!fMovie || !object->ContainsVideo(false, true) || !object->IsInMasterMovie())
    return;
  // An object taken out of its parent's list ahead of its SetOuttaHierarchy (many objects
  // at once) is laid out as it is, and stays out.
  TVostWSObj* parent = object->GetParent();
  // The position is remembered so the object can go back to the same place among its siblings. An
  // object already out of the list gives -1, and then nothing is removed or put back.
  const long index = parent ? parent->_GetIndexOfChild(object) : -1;
  TVostWSObj* listing = index >= 0 ? parent : nullptr;
  // Chunks are laid out from the top of the tree, so unlisting the object is what makes the new
  // layout come out without it.
  if (listing)
    listing->_RemoveChild(object);
  try {
    UpdateSubMovie(object);
  } catch (...) {
    // Put back on failure as well, so an exception leaves the parent's list as it was.
    if (listing)
      listing->_InsertChild(object, static_cast<int>(index));
    throw;
  }
  if (listing)
    listing->_InsertChild(object, static_cast<int>(index));
}

// Brings a chunk back to a bare span with its start and end kept, ready to be filled by
// LayOutChunk.
void TVostMasterMovie::CleanChunk(TVostMasterMovieChunk* chunk) {
  chunk->DeleteRoot();
  chunk->RemoveAllTextClips();
  chunk->DropHost();
}

// Cleaning comes first because GetHierarchyForChunk adds a use and sets a new host; the old host
// has to be let go of before that. A chunk with nothing to show finds no host and copies nothing.
void TVostMasterMovie::LayOutChunk(TVostMasterMovieChunk* chunk) {
  CleanChunk(chunk);
  if (auto* tlc = dynamic_cast<TVideoObject*>(GetTLC()))
    chunk->InsertPieceOfVideoObject(tlc, nullptr);
  TVostMasterMovieHierarchyElement* host = GetHierarchyForChunk(chunk);
  if (host)
    host->CopyChunk(chunk->GetRoot(), chunk->GetStart(), chunk->GetEnd());
}

// The object's span is cut into the chunks at its clip edges; every chunk inside it is
// laid out again from the whole tree; edges that no longer separate different chunks go.
// Spans are held inside [0, E]: video before 0 or after E is not shown.
void TVostMasterMovie::UpdateSubMovie(TVideoObject* object) {
  const VostTime visibleStart = object->GetAbsoluteStartTimeOfVideoClip(false);
  const VostTime visibleEnd = object->GetAbsoluteEndxTimeOfVideoClip(false);
  // The edges of every clip below the object, keyed text included, though keyed text lies
  // outside the object's span of video.
  ZzArray<VostTime> edges;
  object->AddListOfStartAndEndTimeOfVideoClip(kVostEarliestTime, kVostLatestTime, edges, false);
  // Splits are added before any layout, so a clip edge falls on a chunk boundary rather than
  // inside a chunk.
  for (VostTime edge : edges)
    AddSplit(edge);
  ZzArray<VostTime> allEdges;
  // Hidden clips are included this time: a clip just hidden may have left splits behind, and they
  // must be among those tried for removal at the end.
  object->AddListOfStartAndEndTimeOfVideoClip(kVostEarliestTime, kVostLatestTime, allEdges, true);

  VostTime from = object->GetAbsoluteStartTimeOfVideoClip(true);
  VostTime to = object->GetAbsoluteEndxTimeOfVideoClip(true);
  // The span that counts hidden clips may start where no chunk does, because hidden edges were
  // given no split. The visible start, when there is one, is then used.
  if (visibleStart != kVostUndefinedTime && (visibleStart > from || !GetChunkStartingAtTime(from)))
    from = visibleStart;
  if (visibleEnd != kVostUndefinedTime && visibleEnd > to)
    to = visibleEnd;
  // The first and last entries are taken as earliest and latest, which relies on the list being in
  // ascending order.
  if (allEdges.CountItems() > 0) {
    from = from == kVostUndefinedTime ? allEdges[0] : std::min(from, allEdges[0]);
    to = to == kVostUndefinedTime ? allEdges[allEdges.CountItems() - 1]
                                  : std::max(to, allEdges[allEdges.CountItems() - 1]);
  }
  // Undefined bounds mean that nothing below the object has a place in time, so there is nothing
  // to lay out.
  if (from == kVostUndefinedTime || from == kVostLatestTime || to == kVostUndefinedTime)
    return;
  from = std::max<VostTime>(from, 0);
  to = std::min(to, fEnd);

  for (auto& chunk : fChunks) {
    // Chunks that merely touch the range are left alone: for 100 to 200 among chunks split at 100
    // and 200, just the middle one is redone. The early break relies on fChunks being in time
    // order.
    if (chunk->GetEnd() <= from)
      continue;
    if (chunk->GetStart() >= to)
      break;
    LayOutChunk(chunk.get());
  }

  // Merging waits until all touched chunks are laid out, since it depends on the final content of
  // both neighbours.
  for (VostTime edge : allEdges)
    RemoveSplit(edge);
}

// Uses an explicit stack in place of recursion. A parent comes before its children, and the last
// child before the first. The children are read after visit returns, so visit must not destroy the
// object.
void TVostMasterMovie::ForEachObjectInTree(const std::function<void(TVostWSObj*)>& visit) const {
  std::vector<TVostWSObj*> pending;
  if (TVostWSObj* tlc = GetTLC())
    pending.push_back(tlc);
  while (!pending.empty()) {
    TVostWSObj* object = pending.back();
    pending.pop_back();
    visit(object);
    for (long i = 0; i < object->GetChildrenCount(); ++i)
      pending.push_back(object->GetChild(i));
  }
}

std::vector<const TVostWSObj*> TVostMasterMovie::GetTransitionsInTree() const {
  std::vector<const TVostWSObj*> transitions;
  ForEachObjectInTree([&](TVostWSObj* object) {
    if (object->GetType() == VostWSObjType::kTransition)
      transitions.push_back(object);
  });
  return transitions;
}

// Makes a new movie and fills it in dependency order: background, media files, titles, then
// chunks. The old layout is cleared first because it refers to tracks of the movie being replaced.
// Track pointers taken from the old movie are invalid afterwards.
void TVostMasterMovie::RebuildFromTree() {
  ClearLayout();
  fMovie = std::make_unique<QTMovie>(fTimeScale);
  fTextMasterTrackID = 0;
  CreateBackground();
  fOriginalTrack = std::make_unique<TVostMasterMovieOriginalTrack>(this);
  fSplits = {0, fEnd};
  fChunks.push_back(std::make_unique<TVostMasterMovieChunk>(this, 0, fEnd));
  TVostWSObj* tlc = GetTLC();
  if (!tlc)
    return;
  std::map<uint32_t, UsedFile> files;
  CollectFiles(tlc, files);
  const double frameTime = static_cast<double>(fFrameDuration) / fTimeScale;
  for (const auto& [index, used] : files) {
    std::unique_ptr<QTMovie> source;
    // A file that won't load is left out of the original track, and the rebuild goes on with the
    // others.
    if (QTMediaFile::LoadMovie(used.file->GetFilePath(), source) != kQTNoErr)
      continue;
    // A still picture plays longer than its file: as long as its clips ask.
    if (VostGetMovieDurationSec(*source) < 2.5 * frameTime)
      VostExtendStill(*source, QTRescale(used.end, source->GetTimeScale(), fDoc->GetAudioFrameRate()));
    fOriginalTrack->AddFileInOriginalTrack(used.file, *source);
  }
  auto* top = dynamic_cast<TVideoObject*>(tlc);
  if (!top)
    return;
  bool titlesCancelled = false;
  RenderTextClips(top, titlesCancelled);
  LayOutChunksAtClipEdges(top, false);
  // Runs last because the layout decides which transitions are in use.
  top->RemoveUnusedTransitions();
}

// Two clips at 0 to 100 and 50 to 150 give splits at 50, 100 and 150, hence four chunks up to
// fEnd. All splits are made before the first layout, so no chunk is laid out and then cut.
void TVostMasterMovie::LayOutChunksAtClipEdges(TVideoObject* top, bool includeHidden) {
  // Cut at every clip edge, lay every chunk out, then join neighbours that came out equal.
  ZzArray<VostTime> edges;
  top->AddListOfStartAndEndTimeOfVideoClip(0, fEnd, edges, includeHidden);
  for (VostTime edge : edges)
    AddSplit(edge);
  for (auto& chunk : fChunks)
    LayOutChunk(chunk.get());
  for (VostTime edge : edges)
    RemoveSplit(edge);
}

// ---- splits and chunks ----

void TVostMasterMovie::AddSplit(VostTime t) {
  // Times at or beyond either end are ignored, as is a cleared layout. The last split is therefore
  // greater than t, and lower_bound below finds an element that can be read.
  if (fSplits.size() < 2 || t <= 0 || t >= fSplits.back())
    return;
  auto at = std::lower_bound(fSplits.begin(), fSplits.end(), t);
  if (*at == t)
    return;
  fSplits.insert(at, t);
  // t was not a boundary, so it lies strictly inside the chunk found. Splitting the chunk along
  // with fSplits keeps boundaries and spans matched.
  if (TVostMasterMovieChunk* chunk = GetChunkAtTime(t))
    chunk->Split(t);
}

void TVostMasterMovie::RemoveSplit(VostTime t) {
  if (fSplits.size() < 3)
    return;
  // The search leaves out the first and last split, so 0 and fEnd can't be removed. Ending at the
  // last split means that t was not found.
  auto at = std::lower_bound(fSplits.begin() + 1, fSplits.end() - 1, t);
  if (at == fSplits.end() - 1 || *at != t)
    return;
  const long i = at - fSplits.begin();
  // Split i separates chunks i - 1 and i: in {0, 100, 200, fEnd}, removing 200 asks chunk 1 to
  // merge with chunk 2. The split is erased just when they merge, or the indexes would no longer
  // line up.
  if (GetChunk(i - 1)->MergeWith(GetChunk(i)))
    fSplits.erase(fSplits.begin() + i);
}

TVostMasterMovieChunk* TVostMasterMovie::GetChunk(long index) const {
  return index >= 0 && index < GetChunkCount() ? fChunks[index].get() : nullptr;
}

TVostMasterMovieChunk* TVostMasterMovie::GetChunkStartingAtTime(VostTime time) const {
  for (const auto& chunk : fChunks)
    if (chunk->GetStart() == time)
      return chunk.get();
  return nullptr;
}

// A boundary belongs to the chunk that ends there: with chunks 0 to 100 and 100 to 200, time 100
// gives the first. Time 0 gives null; GetChunkStartingAtTime finds the chunk beginning there.
TVostMasterMovieChunk* TVostMasterMovie::GetChunkAtTime(VostTime time) const {
  for (const auto& chunk : fChunks)
    if (chunk->GetStart() < time && time <= chunk->GetEnd())
      return chunk.get();
  return nullptr;
}

// If chunk is not in the list, nothing is inserted and next is destroyed on return, since it was
// passed by value.
void TVostMasterMovie::InsertChunkAfter(TVostMasterMovieChunk* chunk, std::unique_ptr<TVostMasterMovieChunk> next) {
  auto at = std::find_if(fChunks.begin(), fChunks.end(), [&](const auto& c) { return c.get() == chunk; });
  if (at != fChunks.end())
    fChunks.insert(at + 1, std::move(next));
}

// Erasing destroys the chunk, so the pointer passed in must not be used afterwards.
void TVostMasterMovie::RemoveChunk(TVostMasterMovieChunk* chunk) {
  auto at = std::find_if(fChunks.begin(), fChunks.end(), [&](const auto& c) { return c.get() == chunk; });
  if (at != fChunks.end())
    fChunks.erase(at);
}

// ---- hierarchies ----

TVostMasterMovieHierarchyElement* TVostMasterMovie::GetHierarchyForChunk(TVostMasterMovieChunk* chunk) {
  TVostMasterMovieHierarchyElement* host = nullptr;
  for (const auto& element : fHierarchies) {
    if (element->CanHostChunk(chunk->GetRoot())) {
      host = element.get();
      break;
    }
  }
  if (!host) {
    std::unique_ptr<TVostMasterMovieHierarchyElement> made = CreateNewHierarchyForChunk(chunk->GetRoot());
    if (made) {
      host = made.get();
      fHierarchies.push_back(std::move(made));
    }
  }
  if (host)
    host->AddUse();
  chunk->SetHost(host);
  return host;
}

// Builds one element per node that is not a container, sources first and owned by the element
// above them. A transition between two clips gives three elements; a missing source ends the
// recursion with null.
std::unique_ptr<TVostMasterMovieHierarchyElement> TVostMasterMovie::CreateNewHierarchyForChunk(
    const TVostMasterMovieChunkHierarchyElement* node) {
  node = node ? node->SkipContainers() : nullptr;
  if (!node)
    return nullptr;
  return std::make_unique<TVostMasterMovieHierarchyElement>(this, CreateNewHierarchyForChunk(node->GetSourceA()),
                                                            CreateNewHierarchyForChunk(node->GetSourceB()),
                                                            node->GetType());
}

// Looks among the top elements alone; a source further down is owned by its parent element and is
// not found here.
void TVostMasterMovie::RemoveHierarchy(TVostMasterMovieHierarchyElement* element) {
  auto at = std::find_if(fHierarchies.begin(), fHierarchies.end(), [&](const auto& h) { return h.get() == element; });
  if (at != fHierarchies.end())
    fHierarchies.erase(at);
}

// Reaches the hierarchies that exist now; one made later by GetHierarchyForChunk doesn't get the
// setting from here.
void TVostMasterMovie::SetPlaybackQuality(bool highQuality, bool singleField) {
  for (const auto& element : fHierarchies)
    element->SetPlaybackQuality(highQuality, singleField);
}

// ---- pictures ----

QTImage TVostMasterMovie::GetOriginalPict(VostChunkFile* file, VostTime sourceTime) {
  TVostMasterMovieOriginalTrack* track = GetOriginalTrack();
  return track ? track->GetPict(file, sourceTime) : QTImage();
}

// Takes a picture of one object by briefly laying out its chunk with just that object's part. t
// must be the exact start of a chunk, otherwise the result is empty.
QTImage TVostMasterMovie::GetPictAtTime(TVideoObject* object, TVideoObject* ancestor, VostTime t) {
  if (!fMovie || !object->ContainsVideo(false, false) || !object->IsInMasterMovie())
    return {};
  TVostMasterMovieChunk* chunk = GetChunkStartingAtTime(t);
  if (!chunk || !chunk->GetRoot())
    return {};
  TVostMasterMovieChunkHierarchyElement* root = chunk->GetRoot();
  TVostMasterMovieChunkHierarchyElement* node = root->FindChunkHierarchyElementHosting(object);
  if (!node)
    return {};
  const TVostMasterMovieChunkHierarchyElement* above = ancestor ? root->FindChunkHierarchyElementHosting(ancestor) : nullptr;
  // Climbs from the object's node to the one directly below the ancestor's, so the picture
  // includes what is applied on the way up. Without an ancestor in this chunk the object's own
  // node is used.
  while (above && node->GetBackLink() && node->GetBackLink() != above)
    node = node->GetBackLink();
  // The chunk shows the object's part alone while the picture is taken, and is laid out
  // again after. Its own layers are held until then: a transition whose last use went
  // would leave the tree, and the new layout would make another in its place.
  chunk->DropHost();
  const std::unique_ptr<TVostMasterMovieChunkHierarchyElement> layers =
      root->ExchangeSourceA(node->GetCopyOfHierarchy(chunk, root));
  QTImage picture;
  if (TVostMasterMovieHierarchyElement* host = GetHierarchyForChunk(chunk)) {
    host->CopyChunk(chunk->GetRoot(), chunk->GetStart(), chunk->GetEnd());
    // The picture is taken before LayOutChunk runs, because that replaces the temporary layout.
    picture = fRenderer->GetTrackPicture(*host->GetTrack()->GetQTTrack(), TimeValueFromVostTime(t));
  }
  LayOutChunk(chunk);
  return picture;
}

QTImage TVostMasterMovie::GetMoviePicture(VostTime time) {
  if (!fMovie || time < 0 || time >= fEnd)
    return {};
  return fRenderer->GetMoviePicture(*fMovie, TimeValueFromVostTime(time));
}

// ---- media files ----

bool TVostMasterMovie::RemoveReferenceTo(VostChunkFile* ref) {
  if (!fMovie)
    return true;
  const std::string background = (std::filesystem::path(GetFilePath()).parent_path() / "background.mov").string();
  // Edits that used the file are pointed at the background movie in the project folder, so the
  // movie no longer names the file. The chunks are not laid out again here.
  fMovie->ReplaceMediaReferences(ref->GetFilePath(), background);
  return true;
}

void TVostMasterMovie::MoveReferencesToFolder(const std::string& from, const std::string& to) {
  if (!fMovie)
    return;
  for (size_t i = 1; i <= fMovie->GetTrackCount(); ++i) {
    QTMedia* media = fMovie->GetIndTrack(i)->GetMedia();
    if (media == nullptr)
      continue;
    const std::vector<std::string> references = media->GetDataRefs();
    // Walks a copy of the list, since references are replaced on the way. Those outside the moved
    // folder come back unchanged and are skipped.
    for (const std::string& reference : references)
      if (const std::string moved = VostPathInMovedFolder(reference, from, to); moved != reference)
        media->ReplaceDataRef(reference, moved);
  }
}

void TVostMasterMovie::RemoveFileFromOriginalTrack(VostChunkFile* ref) {
  if (fOriginalTrack)
    fOriginalTrack->RemoveFileFromOriginalTrack(ref);
}

// Copies the file to newPath and then repoints the movie. The path held by ref is read but not
// changed here.
bool TVostMasterMovie::UpdateForSelfContainedProject(VostChunkFile* ref, const std::string& newPath,
                                                     MIProgressBarDlgManager* progress) {
  const std::string oldPath = ref->GetFilePath();
  if (progress)
    progress->EnterSubTask();
  // Only onto a name nothing has: whatever stands there (a link, a pipe) is refused.
  bool copied = ZzCopyFileInto(oldPath.c_str(), *CreateFile(newPath, "copying"), progress, false);
  // The sidecar (resource fork and Finder information) goes with the data it belongs to.
  if (const std::string sidecar = ZzSidecarToCopy(oldPath.c_str()); copied && !sidecar.empty())
    copied = ZzCopyFileInto(sidecar.c_str(), *CreateFile(FSSidecarPathForPath(newPath), "copying"), nullptr);
  if (progress)
    progress->LeaveSubTask();
  // The movie's references change after both copies have succeeded, so on failure they still name
  // the old path.
  if (!copied)
    return false;
  if (fMovie)
    fMovie->ReplaceMediaReferences(oldPath, newPath);
  return true;
}

// ---- file ----

std::string TVostMasterMovie::GetFilePath() const {
  const std::string folder = fDocument ? fDocument->GetProjectFolderPath() : fReadFolder;
  if (folder.empty())
    return {};
  return (std::filesystem::path(folder) / kFileName).string();
}

bool TVostMasterMovie::UpdateFile() const {
  const std::string path = GetFilePath();
  // The movie and the path are tested before CreateFile is called, so no file is opened when there
  // is nothing to write or nowhere to put it.
  return fMovie && !path.empty() &&
         QTMovieFile::Write(*fMovie, *CreateFile(path, "writing"), std::filesystem::path(path).parent_path().string()) ==
             kQTNoErr;
}

// The background files, media copies and the movie file are all opened through here, so a document
// can govern how they are replaced. Without one the replacement file is made directly.
std::unique_ptr<PlatformReplacementFile> TVostMasterMovie::CreateFile(const std::string& path,
                                                                      const std::string& tag) const {
  if (fDocument)
    return fDocument->CreateMovieFile(path, tag);
  return std::make_unique<PlatformReplacementFile>(path, tag);
}

// Gives one line per chunk: its span, its node tree, then what each hosting track shows, as in
// [0+50 a.mov@2 x1] for 50 units of a.mov from 2 s at normal speed.
std::string TVostMasterMovie::DescribeLayout() const {
  std::ostringstream out;
  for (const auto& chunk : fChunks) {
    out << "[" << chunk->GetStart() << ", " << chunk->GetEnd() << "] ";
    DescribeNode(out, chunk->GetRoot());
    const int64_t s = TimeValueFromVostTime(chunk->GetStart());
    // The length is the difference of the two converted ends, not a converted length, so
    // neighbouring chunks meet without a gap or overlap from rounding.
    DescribeHosting(out, chunk->GetHost(), chunk->GetRoot(), s, TimeValueFromVostTime(chunk->GetEnd()) - s);
    const std::vector<TVostTextClip*>& texts = chunk->GetTextClips();
    for (size_t i = 0; i < texts.size(); ++i) {
      out << " {text " << i << " " << texts[i]->GetName() << ": ";
      // The text at position i in a chunk is looked up on text track i; a missing track is written
      // as none.
      const TVostMasterMovieTextTrack* track = GetTextTrack(static_cast<long>(i));
      DescribeTrackSpan(out, track ? track->GetQTTrack() : nullptr, s, TimeValueFromVostTime(chunk->GetEnd()) - s);
      out << "}";
    }
    out << "\n";
  }
  return out.str();
}
