/*
 * Builds, reads and cuts effect descriptions, which are QuickTime atom containers holding an
 * effect code, its sources and its parameters, and places them in movie tracks as media samples.
 * Parameters that change over time are tweens: a pair of big-endian 16.16 fixed-point numbers for
 * the start and end values. A description is typically configured in the parameter dialog or
 * filled in directly, copied for a part of its time span, then flattened to bytes for a track.
 * Copies are finished in an owning pointer before they replace the caller's container, so an
 * exception on the way leaves that container as it was.
 */
#include "Source/Vost/VostEffectDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/VostEffectDocumentServices.h"
#include "Source/Vost/VostEffectParameterDialog.h"
#include "Zz/ZzException.h"

namespace {

constexpr QTAtomType kNameAtom = QTMakeFourCC("name");
constexpr QTAtomType kTypeAtom = QTMakeFourCC("type");
constexpr QTAtomType kInputAtom = 0x696E;     // 'in'
constexpr QTAtomType kInputTypeAtom = 0x7479; // 'ty'
constexpr QTAtomType kInputNameAtom = QTMakeFourCC("dtst");
// Indexed by source number less one. The same codes go into a description's source atoms and into
// a track's input map, and that match is what connects a description to its source tracks.
constexpr QTFourCC kSourceNames[2] = {QTMakeFourCC("srcA"), QTMakeFourCC("srcB")};
// The longest effect name read from the effects list.
constexpr int32_t kMaxEffectNameBytes = 256;

// Owns a container until released: the functions below build copies that only become the
// caller's once complete.
struct ContainerDeleter {
  void operator()(QTAtomContainerRecord* container) const { QTDisposeAtomContainer(container); }
};
using OwnedContainer = std::unique_ptr<QTAtomContainerRecord, ContainerDeleter>;

OwnedContainer NewContainer()
{
  QTAtomContainer container = nullptr;
  ThrowOnOSStatus(QTNewAtomContainer(&container));
  return OwnedContainer(container);
}

// Copying from the root takes the whole tree, so the copy can be edited without touching `src`.
OwnedContainer CopyContainer(QTAtomContainer src)
{
  QTAtomContainer copy = nullptr;
  ThrowOnOSStatus(QTCopyAtom(src, kParentAtomIsContainer, &copy));
  return OwnedContainer(copy);
}

// Hands the finished container to the caller and disposes the one it held before. `dst` must
// therefore hold a container the caller owns, and pointers into the old one are dead afterwards.
void Replace(QTAtomContainer& dst, OwnedContainer made)
{
  QTAtomContainer old = dst;
  dst = made.release();
  QTDisposeAtomContainer(old);
}

// Keeps a container locked for the length of a scope, so that data pointers taken from it stay put
// while they are read. When locking fails the constructor throws, the destructor does not run, and
// no unmatched unlock follows.
class LockedContainer {
public:
  explicit LockedContainer(QTAtomContainer container) : fContainer(container)
  {
    ThrowOnOSStatus(QTLockContainer(fContainer));
  }
  ~LockedContainer() { QTUnlockContainer(fContainer); }
  LockedContainer(const LockedContainer&) = delete;
  LockedContainer& operator=(const LockedContainer&) = delete;

private:
  QTAtomContainer fContainer;
};

void InsertValue(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id, uint32_t value,
                 QTAtom* atom = nullptr)
{
  // Atom data is big-endian whatever the processor, so the value is stored byte by byte. Index 0
  // in the insertion appends the atom after its siblings of the same type.
  uint8_t bytes[4];
  StoreBE32(bytes, value);
  ThrowOnOSStatus(QTInsertChild(container, parent, type, id, 0, 4, bytes, atom));
}

// A tween atom's children: 'twnt' = 3 and 'data' = {first, second}.
void InsertLinearTween(QTAtomContainer container, QTAtom parent, uint32_t first, uint32_t second)
{
  // Both values are written as raw 32-bit patterns; converting to 16.16 is the caller's part. For
  // a run from 0 to 1 the data atom holds 0 and 65536.
  InsertValue(container, parent, kVostEffectTweenAtom, 1, uint32_t(kVostEffectLinearTween));
  uint8_t pair[8];
  StoreBE32(pair, first);
  StoreBE32(pair + 4, second);
  ThrowOnOSStatus(QTInsertChild(container, parent, kVostEffectDataAtom, 1, 0, 8, pair, nullptr));
}

void RemoveIfPresent(QTAtomContainer container, QTAtomType type, QTAtomID id)
{
  const QTAtom atom = QTFindChildByID(container, kParentAtomIsContainer, type, id, nullptr);
  if (atom)
    ThrowOnOSStatus(QTRemoveAtom(container, atom));
}

// The leaf data of an atom; throws for a missing atom or a container atom.
void LeafData(QTAtomContainer container, QTAtom atom, int32_t& size, const uint8_t*& data)
{
  // On success `data` points into the container itself, so it must be used before the container is
  // changed or disposed.
  if (!atom)
    ThrowOnOSStatus(kQTCannotFindAtomErr);
  ThrowOnOSStatus(QTGetAtomDataPtr(container, atom, &size, &data));
}

// The quiet lookup: a missing, unreadable or too short code atom gives false and leaves `code`
// alone. EffectCode below turns the same cases into an exception, for callers that cannot go on
// without a code.
bool FindEffectCode(QTAtomContainer desc, QTFourCC& code)
{
  const QTAtom what = QTFindChildByID(desc, kParentAtomIsContainer, kVostEffectWhatAtom, 1, nullptr);
  int32_t size = 0;
  const uint8_t* data = nullptr;
  if (!what || QTGetAtomDataPtr(desc, what, &size, &data) != kQTAtomNoErr || size < 4)
    return false;
  code = LoadBE32(data);
  return true;
}

QTFourCC EffectCode(QTAtomContainer desc)
{
  QTFourCC code = 0;
  if (!desc || !FindEffectCode(desc, code))
    ThrowOnOSStatus(kQTCannotFindAtomErr);
  return code;
}

std::vector<uint8_t> Flattened(QTAtomContainer desc)
{
  std::vector<uint8_t> bytes;
  ThrowOnOSStatus(QTFlattenAtomContainer(desc, &bytes));
  return bytes;
}

QTSampleDescription ImageDescriptionForEffect(QTFourCC code, double width, double height)
{
  QTSampleDescription description;
  description.dataFormat = code;
  description.vendor = QTMakeFourCC("appl");
  // The description stores 16-bit sizes, so the movie's floating-point size is rounded and then
  // limited: 719.6 becomes 720, -3 becomes 0 and 70000 becomes 65535.
  description.width = uint16_t(std::clamp(std::lround(width), 0L, 65535L));
  description.height = uint16_t(std::clamp(std::lround(height), 0L, 65535L));
  return description;
}

// Removes entry `index` (from 1) of every parallel child type of the list's root.
void RemoveListEntry(QTAtomContainer list, int16_t index)
{
  // The types are gathered before anything is removed, because taking away the last atom of a type
  // would pull the ground from under the walk by type. Removing the same index from every type
  // keeps the lists parallel, which GetEffectName needs when it pairs name i with type i.
  std::vector<QTAtomType> types;
  for (QTAtomType type = QTGetNextChildType(list, kParentAtomIsContainer, 0); type;
       type = QTGetNextChildType(list, kParentAtomIsContainer, type))
    types.push_back(type);
  for (const QTAtomType type : types) {
    const QTAtom atom = QTFindChildByIndex(list, kParentAtomIsContainer, type, index, nullptr);
    if (!atom)
      ThrowOnOSStatus(kQTAtomIndexInvalidErr);
    ThrowOnOSStatus(QTRemoveAtom(list, atom));
  }
}

void RemoveEffectFromList(QTAtomContainer list, QTFourCC code)
{
  const int16_t count = QTCountChildrenOfType(list, kParentAtomIsContainer, kTypeAtom);
  for (int16_t i = 1; i <= count; ++i) {
    const QTAtom type = QTFindChildByIndex(list, kParentAtomIsContainer, kTypeAtom, i, nullptr);
    int32_t size = 0;
    const uint8_t* data = nullptr;
    // Returns right after the first match, since the removal shifts the later indices and makes
    // `count` stale. A code that is not in the list changes nothing.
    if (QTGetAtomDataPtr(list, type, &size, &data) == kQTAtomNoErr && size == 4 && LoadBE32(data) == code) {
      RemoveListEntry(list, i);
      return;
    }
  }
}

// The dialog is dismissed on every way out once it was made.
class DialogSession {
public:
  DialogSession(VostEffectParameterDialog& dialog, QTAtomContainer effects, QTAtomContainer desc)
      : fDialog(dialog)
  {
    // When Create fails the exception leaves the constructor, so the destructor does not run and
    // Dismiss is not called for a dialog that was not made.
    ThrowOnOSStatus(fDialog.Create(effects, desc));
  }
  ~DialogSession() { fDialog.Dismiss(); }
  DialogSession(const DialogSession&) = delete;
  DialogSession& operator=(const DialogSession&) = delete;

private:
  VostEffectParameterDialog& fDialog;
};

} // namespace

float VostFixedToFloat(int32_t value)
{
  // 16.16 fixed point: 98304 / 65536 gives 1.5.
  return float(value) / 65536.0f;
}

int32_t VostFloatToFixed(float value)
{
  if (std::isnan(value))
    return 0;
  // Scaled in double because a float cannot hold the largest int32_t exactly, which would spoil
  // the comparisons below. Values out of range stick at the limits: 32768.0 scales to 2147483648
  // and gives 2147483647. Within range, -0.5 gives -32768.
  const double scaled = std::round(double(value) * 65536.0);
  if (scaled >= double(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (scaled <= double(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return int32_t(scaled);
}

QTAtomContainer GetQTEffectsList(int sourceCount)
{
  QTAtomContainer made = nullptr;
  // The source count is passed as both bounds, so the list is asked for effects taking exactly
  // that many sources. The caller owns the result and must dispose it.
  ThrowOnOSStatus(QTEffectCatalog::GetEffectsList(sourceCount, sourceCount, &made));
  OwnedContainer list(made);
  RemoveEffectFromList(list.get(), QTMakeFourCC("blnd"));
  RemoveEffectFromList(list.get(), QTMakeFourCC("chan"));
  return list.release();
}

bool ConfigureEffect(QTAtomContainer& desc, int sourceCount, const QTImage* previewA, const QTImage* previewB)
{
  VostEffectParameterDialog* dialog = VostGetEffectParameterDialog();
  if (!dialog || !desc)
    return false;
  const OwnedContainer list(GetQTEffectsList(sourceCount));
  // Declared after `list` so that it is destroyed first: the dialog is dismissed while the effects
  // list it was given still exists.
  const DialogSession session(*dialog, list.get(), desc);
  const QTImage* previews[2] = {previewA, previewB};
  for (int source = 1; source <= 2; ++source)
    if (previews[source - 1])
      ThrowOnOSStatus(dialog->SetPreviewPicture(source, *previews[source - 1]));
  QTStatus status = kVostEffectDialogHandled;
  // The dialog runs until it reports something other than "handled" or "not its event". Only a
  // confirmation gives true; any other final status, an error included, gives false.
  do
    status = dialog->Run();
  while (status == kVostEffectDialogHandled || status == kVostEffectDialogNotItsEvent);
  return status == kVostEffectDialogConfirmed;
}

void GetFromAndToParamOfTransition(QTAtomContainer desc, float& from, float& to)
{
  if (!desc)
    ThrowOnOSStatus(kQTInvalidAtomContainerErr);
  const LockedContainer locked(desc);
  const QTAtom progress = QTFindChildByID(desc, kParentAtomIsContainer, kVostEffectProgressAtom, 1, nullptr);
  if (!progress)
    ThrowOnOSStatus(kQTCannotFindAtomErr);
  int32_t size = 0;
  const uint8_t* data = nullptr;
  const QTAtom pair = QTFindChildByID(desc, progress, kVostEffectDataAtom, 1, nullptr);
  // A progress atom comes in two forms. With a data child it is a tween, and the pair gives both
  // ends: 0 and 65536 read as 0.0 and 1.0. Without one it is a leaf with a constant, which serves
  // as both `from` and `to`. Sizes are checked before the outputs are written, so a throw leaves
  // them unchanged.
  if (pair) {
    LeafData(desc, pair, size, data);
    if (size < 8)
      ThrowOnOSStatus(kQTInvalidAtomErr);
    from = VostFixedToFloat(int32_t(LoadBE32(data)));
    to = VostFixedToFloat(int32_t(LoadBE32(data + 4)));
    return;
  }
  LeafData(desc, progress, size, data);
  if (size < 4)
    ThrowOnOSStatus(kQTInvalidAtomErr);
  from = to = VostFixedToFloat(int32_t(LoadBE32(data)));
}

void GetCopyOfTransitionEffect(QTAtomContainer src, QTAtomContainer& dst, float from, float to)
{
  if (!src)
    ThrowOnOSStatus(kQTInvalidAtomContainerErr);
  const LockedContainer locked(src);
  OwnedContainer copy = CopyContainer(src);
  // Sources and progress are dropped if present; AddEffectSources can put sources back. The new
  // progress is set outright to `from` and `to`, not scaled within the old range as
  // ExtractEffectDesc does: 0.25 and 0.75 are stored as 16384 and 49152.
  RemoveIfPresent(copy.get(), kVostEffectSourceAtom, 2);
  RemoveIfPresent(copy.get(), kVostEffectSourceAtom, 1);
  RemoveIfPresent(copy.get(), kVostEffectProgressAtom, 1);
  QTAtom progress = 0;
  ThrowOnOSStatus(
      QTInsertChild(copy.get(), kParentAtomIsContainer, kVostEffectProgressAtom, 1, 0, 0, nullptr, &progress));
  InsertLinearTween(copy.get(), progress, uint32_t(VostFloatToFixed(from)), uint32_t(VostFloatToFixed(to)));
  Replace(dst, std::move(copy));
}

void GetCopyOfEffectDesc(QTAtomContainer src, QTAtomContainer& dst, float from, float to)
{
  if (!src)
    ThrowOnOSStatus(kQTInvalidAtomContainerErr);
  OwnedContainer copy = CopyContainer(src);
  // The tweens are rewritten in place, so this works on the copy; a failure halfway through would
  // otherwise leave the caller's description partly cut.
  ExtractEffectDesc(copy.get(), kParentAtomIsContainer, from, to);
  Replace(dst, std::move(copy));
}

// Walks the tree below `parent`, calling itself for container atoms, and narrows the tweens it
// finds to the part between the fractions `from` and `to`.
void ExtractEffectDesc(QTAtomContainer desc, QTAtom parent, float from, float to)
{
  // Rewriting an 8-byte leaf with 8 bytes moves no atom, so the walk's atoms stay valid.
  for (QTAtomType type = QTGetNextChildType(desc, parent, 0); type; type = QTGetNextChildType(desc, parent, type)) {
    const int16_t count = QTCountChildrenOfType(desc, parent, type);
    for (int16_t i = 1; i <= count; ++i) {
      const QTAtom child = QTFindChildByIndex(desc, parent, type, i, nullptr);
      int32_t size = 0;
      const uint8_t* data = nullptr;
      const QTStatus status = QTGetAtomDataPtr(desc, child, &size, &data);
      if (status == kQTNotLeafAtomErr) {
        ExtractEffectDesc(desc, child, from, to);
        continue;
      }
      ThrowOnOSStatus(status);
      // Any data leaf of 8 bytes counts as a pair of fixed-point values; leaves of another type or
      // size stay as they are.
      if (type != kVostEffectDataAtom || size != 8)
        continue;
      // Both old ends are read before the atom is overwritten, as each new end depends on both. A
      // tween from 1 to 0, cut to 0.25 and 0.5, becomes 0.75 and 0.5, stored as 49152 and 32768.
      const float a = VostFixedToFloat(int32_t(LoadBE32(data)));
      const float b = VostFixedToFloat(int32_t(LoadBE32(data + 4)));
      uint8_t pair[8];
      StoreBE32(pair, uint32_t(VostFloatToFixed(a + (b - a) * from)));
      StoreBE32(pair + 4, uint32_t(VostFloatToFixed(a + (b - a) * to)));
      ThrowOnOSStatus(QTSetAtomData(desc, child, 8, pair));
    }
  }
}

std::string GetEffectName(QTAtomContainer desc)
{
  QTFourCC code = 0;
  if (!desc || !FindEffectCode(desc, code))
    return {};
  // The list belongs to the movie helper and is not disposed here, unlike one from
  // GetQTEffectsList.
  const QTAtomContainer list = theMovieHelper().GetEffectsList();
  const int16_t count = QTCountChildrenOfType(list, kParentAtomIsContainer, kNameAtom);
  for (int16_t i = 1; i <= count; ++i) {
    const QTAtom name = QTFindChildByIndex(list, kParentAtomIsContainer, kNameAtom, i, nullptr);
    const QTAtom type = QTFindChildByIndex(list, kParentAtomIsContainer, kTypeAtom, i, nullptr);
    int32_t nameSize = 0;
    int32_t typeSize = 0;
    const uint8_t* nameData = nullptr;
    const uint8_t* typeData = nullptr;
    // An unreadable entry is skipped so that it cannot hide a match further on. The name's length
    // comes from its atom, as the bytes are not taken to end in a null.
    if (!name || !type || QTGetAtomDataPtr(list, name, &nameSize, &nameData) != kQTAtomNoErr ||
        QTGetAtomDataPtr(list, type, &typeSize, &typeData) != kQTAtomNoErr || typeSize < 4)
      continue;
    if (LoadBE32(typeData) == code)
      return std::string(reinterpret_cast<const char*>(nameData), size_t(std::min(nameSize, kMaxEffectNameBytes)));
  }
  return {};
}

void GetEffectName(QTAtomContainer desc, char* name, size_t size)
{
  if (!name || size == 0)
    return;
  const std::string text = GetEffectName(desc);
  // One byte is kept for the terminator: "Dissolve" in a buffer of 5 becomes "Diss".
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(name, text.data(), length);
  name[length] = '\0';
}

void CopyEffectDescIntoTrack(const VostEffectDocumentServices& doc, QTTrack* track, QTAtomContainer desc,
                             VostTime start, VostTime end)
{
  const QTTimeValue s = doc.TimeValueFromVostTime(start);
  // The duration is the difference of the two converted ends, not a converted length, so ranges
  // that meet in VostTime also meet in movie time, without a gap or overlap from rounding.
  CopyEffectDescIntoTrackAt(doc, track, desc, s, doc.TimeValueFromVostTime(end) - s);
}

void CopyEffectDescIntoTrackAt(const VostEffectDocumentServices& doc, QTTrack* track, QTAtomContainer desc,
                               QTTimeValue s, QTTimeValue d)
{
  // Looked up before the length check, so a description without a code throws even for a range
  // that is too short to be written.
  const QTFourCC code = EffectCode(desc);
  QTSampleDescription image =
      ImageDescriptionForEffect(code, doc.GetWorkingMovieWidth(), doc.GetWorkingMovieHeight());
  if (d < doc.GetWorkingMovieFrameDuration())
    return;
  QTMedia* media = track ? track->GetMedia() : nullptr;
  if (!media)
    ThrowOnOSStatus(kQTInvalidMediaErr);
  // `d` counts in the movie's time scale and the sample in the media's: 60 units at 600 per second
  // are 3 units at 30. A range that comes to nothing in media time is left out.
  const QTTimeValue mediaDuration = QTRescale(d, media->GetTimeScale(), track->GetMovie().GetTimeScale());
  if (mediaDuration <= 0)
    return;
  // The description's samples live in the movie itself: a data reference with no file.
  image.dataRefIndex = media->AddDataRef("");
  const uint32_t descIndex = media->AddSampleDescription(image);
  const QTTimeValue mediaTime = media->AddMediaSample(Flattened(desc), mediaDuration, descIndex);
  // The sample is in the media before the track is cut, so a failure to add it leaves the track's
  // edits alone. Deleting pulls later material forward and inserting pushes it back, so the effect
  // takes the place of what was at `s`.
  ThrowOnOSStatus(track->DeleteSegment(s, d));
  ThrowOnOSStatus(track->InsertMedia(s, mediaTime, mediaDuration, 1.0));
}

QTTrack* CreateTrackForEffect(QTMovie& movie, QTTrack* sourceA, QTTrack* sourceB, QTAtomContainer desc)
{
  if (!sourceA || !sourceA->GetMedia())
    ThrowOnOSStatus(kQTInvalidTrackErr);
  if (sourceB && !sourceB->GetMedia())
    ThrowOnOSStatus(kQTInvalidTrackErr);
  const QTFourCC code = EffectCode(desc);
  QTTrack* const sources[2] = {sourceA, sourceB};
  QTTimeValue shortest = sourceA->GetDuration();
  QTTimeValue earliestOffset = sourceA->GetOffset();
  if (sourceB) {
    shortest = std::min(shortest, sourceB->GetDuration());
    earliestOffset = std::min(earliestOffset, sourceB->GetOffset());
  }
  const QTTimeScale scale = sourceA->GetMedia()->GetTimeScale();
  // The effect starts at the earliest source offset and lasts until the shortest duration: with
  // durations 600 and 900 and offsets 100 and 200 it gets 500 units from 100. The check comes
  // before NewTrack, so refused sources leave no empty track in the movie.
  const QTTimeValue sampleDuration = QTRescale(shortest - earliestOffset, scale, movie.GetTimeScale());
  if (sampleDuration <= 0)
    ThrowOnOSStatus(kQTInvalidDurationErr);

  QTTrack* track = movie.NewTrack(sourceA->GetWidth(), sourceA->GetHeight(), 0);
  QTMedia* media = track->NewMedia(kQTVideoMediaType, scale);
  QTSampleDescription image = ImageDescriptionForEffect(code, sourceA->GetWidth(), sourceA->GetHeight());
  image.dataRefIndex = media->AddDataRef("");
  const uint32_t descIndex = media->AddSampleDescription(image);
  const QTTimeValue mediaTime = media->AddMediaSample(Flattened(desc), sampleDuration, descIndex);

  const OwnedContainer inputMap = NewContainer();
  for (int i = 0; i < 2; ++i) {
    if (!sources[i])
      continue;
    // The number AddReference returns becomes the ID of the input atom, which is how an entry of
    // the map finds its source track.
    const uint32_t reference = track->AddReference(kQTSourceReference, sources[i]->GetID());
    QTAtom input = 0;
    ThrowOnOSStatus(QTInsertChild(inputMap.get(), kParentAtomIsContainer, kInputAtom, QTAtomID(reference), 0, 0,
                                  nullptr, &input));
    InsertValue(inputMap.get(), input, kInputTypeAtom, 1, kQTVideoMediaType);
    InsertValue(inputMap.get(), input, kInputNameAtom, 1, kSourceNames[i]);
  }
  ThrowOnOSStatus(track->SetInputMap(inputMap.get()));
  ThrowOnOSStatus(track->InsertMedia(0, mediaTime, sampleDuration, 1.0));
  // The sample was laid at the track's start; the offset then moves it to where the earliest
  // source begins.
  ThrowOnOSStatus(track->SetOffset(earliestOffset));
  return track;
}

QTTrack* CreateEffectOnMovie(QTMovie& movie, QTTrack* sourceA, QTTrack* sourceB)
{
  OwnedContainer desc = NewContainer();
  // ConfigureEffect wants an lvalue but does not replace the container, so `desc` still owns the
  // one that was edited. Without a confirmation nothing is added to the movie.
  QTAtomContainer edited = desc.get();
  if (!ConfigureEffect(edited, sourceB ? 2 : 1, nullptr, nullptr))
    return nullptr;
  return CreateTrackForEffect(movie, sourceA, sourceB, desc.get());
}

void FillFadeEffectDesc(QTAtomContainer desc, int32_t from, int32_t to)
{
  InsertValue(desc, kParentAtomIsContainer, kVostEffectWhatAtom, 1, QTMakeFourCC("rgbb"));
  // The three multipliers get the same tween, so the colour channels change together. `from` and
  // `to` are already 16.16 values, 65536 standing for 1.0.
  for (const QTAtomType multiplier : {QTMakeFourCC("rmul"), QTMakeFourCC("gmul"), QTMakeFourCC("bmul")}) {
    QTAtom atom = 0;
    ThrowOnOSStatus(QTInsertChild(desc, kParentAtomIsContainer, multiplier, 1, 0, 0, nullptr, &atom));
    InsertLinearTween(desc, atom, uint32_t(from), uint32_t(to));
  }
}

void AddEffectSources(QTAtomContainer desc, int sourceCount)
{
  // Source IDs count from 1. The limit of 2 is the size of kSourceNames; a count of 0 or less adds
  // nothing.
  for (int i = 0; i < std::min(sourceCount, 2); ++i)
    InsertValue(desc, kParentAtomIsContainer, kVostEffectSourceAtom, QTAtomID(i + 1), kSourceNames[i]);
}
