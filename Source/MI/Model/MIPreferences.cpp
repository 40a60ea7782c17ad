/*
 * Keeps the application's preferences in one shared object that starts from factory values, and
 * carries them between the user defaults and the engine. Values read back are checked for type,
 * and many for range or format; what does not fit is ignored, clamped or replaced by a factory
 * value. The default transition is held twice, as archived bytes for saving and as a decoded atom
 * container for the engine, and replaceEffectDesc changes both together. A container handed to the
 * engine is disposed only after a later push has replaced it, or in the destructor.
 */
#include "Source/MI/Model/MIPreferences.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Keys of the user defaults, as stored.
constexpr const char* kSnapOptionsMaskKey = "snapOptionsMask";
constexpr const char* kGridShowMaskKey = "gridShowMask";
constexpr const char* kGridVSpacingIndexKey = "gridVSpacingIndex";
constexpr const char* kPerfOptionsMaskKey = "perfOptionsMask";
constexpr const char* kUndoStackDepthKey = "undoStackDepth";
constexpr const char* kStackingMethodKey = "stackingMethod";
constexpr const char* kTimeDisplayKey = "timeDisplay";
constexpr const char* kWorkspaceColorKey = "MIWorkspaceBackgroundColor";
constexpr const char* kOutputDeviceKey = "audioOutputDeviceStringCode";
constexpr const char* kInputDeviceKey = "audioInputDeviceStringCode";
constexpr const char* kBufferFramesKey = "audioOutputDeviceBufferNbFrames";
constexpr const char* kAskNewDocPropertiesKey = "askNewDocProperties";
constexpr const char* kHorizontalGridSpacingKey = "horizontalGridSpacing";
constexpr const char* kTempoKey = "tempo";
constexpr const char* kSignatureNumKey = "signatureNum";
constexpr const char* kSignatureDenKey = "signatureDen";
constexpr const char* kPreviewCodecKey = "previewCodec";
constexpr const char* kRenderCodecKey = "renderCodec";
// The stored spelling is what counts, however far it is from the constant's name. With a changed
// spelling, values saved earlier are no longer found and the fields keep what they had.
constexpr const char* kFixedDurationKey = "TCFixed";
constexpr const char* kTextDurationKey = "TCDuration";
constexpr const char* kTextSpeedKey = "TCSpeed";
constexpr const char* kStillDurationKey = "SCDuration";
constexpr const char* kHighQualityKey = "HighQualityPlayback";
constexpr const char* kSingleFieldKey = "SingleFieldPlayback";
constexpr const char* kReferenceExternalFilesKey = "ReferenceExternalFiles";
constexpr const char* kAutomaticTransitionParametersKey = "automaticTransitionParameters";
constexpr const char* kDefaultTransitionKey = "defaultTransition";

// Factory values.
constexpr uint32_t kFactorySnapOptions = 22;
constexpr uint32_t kFactoryGridShow = 0;
constexpr uint32_t kFactoryPerfOptions = 14;
constexpr int32_t kFactoryUndoStackDepth = 65536;
// Equals kMIStackingAsk in MIPorts.h.
constexpr int32_t kFactoryStackingMethod = 2;
constexpr int32_t kFactoryTimeDisplay = 1;
// Also the fallback for single channels in setWorkspaceBGColor.
constexpr MIRGBAColor kFactoryWorkspaceColor{0.686f, 0.737f, 0.808f, 1.0f};
constexpr const char* kFactoryOutputDevice = "QuorvaldWazHere_DefOutput";
constexpr const char* kFactoryInputDevice = "QuorvaldWazHere_DefInput";
constexpr uint32_t kFactoryTempo = 120;
constexpr uint32_t kFactorySignature = 4;
constexpr int32_t kFactoryPreviewCodec = 2;
constexpr int32_t kFactoryRenderCodec = 1;
constexpr float kFactoryTextDuration = 5.0f;
constexpr float kFactoryTextSpeed = 0.2f;
// Also what ClampDuration answers for a duration that is not finite.
constexpr float kFactoryStillDuration = 2.0f;

// Atom types and the factory transition's values, as QuickTime stores them (big-endian).
constexpr QTAtomType FourCC(const char (&code)[5]) {
  // The first character lands in the top byte: "what" gives 0x77686174. The casts to uint8_t keep
  // a character above 127 from being sign-extended over the other bytes.
  return (QTAtomType(uint8_t(code[0])) << 24) | (QTAtomType(uint8_t(code[1])) << 16) |
         (QTAtomType(uint8_t(code[2])) << 8) | QTAtomType(uint8_t(code[3]));
}
constexpr QTAtomType kWhatAtom = FourCC("what");
constexpr QTAtomType kParameterAtom = FourCC("pcnt");
constexpr QTAtomType kTweenTypeAtom = FourCC("twnt");
constexpr QTAtomType kTweenDataAtom = FourCC("data");
// Spelled as bytes, not as an integer, so the stored order is the same on a host of either
// endianness.
constexpr uint8_t kCrossDissolve[4] = {'d', 's', 'l', 'v'};
// The tween type of Fixed values.
constexpr uint8_t kFixedTweenType[4] = {0, 0, 0, 3};
// From 0.0 to 1.0, two 16.16 Fixed values.
constexpr uint8_t kZeroToOne[8] = {0, 0, 0, 0, 0, 1, 0, 0};
// What the factory transition is written into.
constexpr unsigned long kTransitionArchiveCapacity = 4096;

// Owns one atom container for a scope, so that early returns and exceptions dispose it. release()
// hands ownership to the caller and leaves null behind, which keeps the destructor from disposing
// the container given away. Copying is deleted because two owners would dispose the same
// container.
class AtomContainer {
public:
  AtomContainer() { ThrowOnOSStatus(QTNewAtomContainer(&fContainer)); }
  ~AtomContainer() { QTDisposeAtomContainer(fContainer); }
  AtomContainer(const AtomContainer&) = delete;
  AtomContainer& operator=(const AtomContainer&) = delete;
  QTAtomContainer get() const { return fContainer; }
  QTAtomContainer release() { return std::exchange(fContainer, nullptr); }

private:
  QTAtomContainer fContainer = nullptr;
};

// Levels of atoms below `parent`, the parent's own included.
int AtomDepth(QTAtomContainer container, QTAtom parent) {
  int deepest = 0;
  // Children are reached type by type: passing 0 asks for the first type, and an answer of 0 ends
  // the list.
  for (QTAtomType type = QTGetNextChildType(container, parent, 0); type != 0;
       type = QTGetNextChildType(container, parent, type)) {
    const int16_t count = QTCountChildrenOfType(container, parent, type);
    // Child indices in QuickTime atom containers start at 1, hence the inclusive upper bound.
    for (int16_t index = 1; index <= count; ++index) {
      const QTAtom child = QTFindChildByIndex(container, parent, type, index, nullptr);
      int32_t size = 0;
      const uint8_t* data = nullptr;
      // Asking for leaf data is used as the test for children: QuickTime answers kQTNotLeafAtomErr
      // for an atom that has some. The size and data pointer themselves are not used.
      const bool hasChildren = QTGetAtomDataPtr(container, child, &size, &data) == kQTNotLeafAtomErr;
      deepest = std::max(deepest, hasChildren ? AtomDepth(container, child) : 1);
    }
  }
  // The container itself is no level. For the factory transition, the "what" leaf counts 1 and
  // "pcnt" counts 1 for its leaves plus 1 for itself, so the whole container gives 2.
  return parent == kParentAtomIsContainer ? deepest : deepest + 1;
}

// The container archived in `data`, or null when the data is not exactly one archived
// container within the limits.
QTAtomContainer DecodeTransition(const std::vector<uint8_t>& data) {
  // Oversized data is refused before it is copied or parsed.
  if (data.empty() || data.size() > MIPreferences::kMaxStoredTransitionBytes)
    return nullptr;
  // The reader sees the data's own length and nothing past it.
  std::vector<uint8_t> block(data.begin(), data.end());
  // The reader's size counts this extra zero, so it is data.size() + 1. A read that consumed the
  // zero as well is refused by the comparison with data.size() below.
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  AtomContainer container;
  try {
    if (!reader.ReadQTAtomContainer(container.get()))
      return nullptr;
  } catch (const VostArchiveReadError&) {
    // Read errors arrive in two forms: this one is caught by reference, while a ZzException is
    // thrown as a pointer and must be deleted by whoever catches it. Either way the half-filled
    // container is disposed on return.
    return nullptr;
  } catch (ZzException* e) {
    delete e;
    return nullptr;
  }
  // An archive that ends before the data does is refused too, so the bytes kept for saving
  // describe the container and nothing else.
  if (reader.GetSizeRead() != data.size())
    return nullptr;
  if (AtomDepth(container.get(), kParentAtomIsContainer) > MIPreferences::kMaxTransitionDepth)
    return nullptr;
  // From here the caller owns the container; the failing returns above leave it to the local
  // owner.
  return container.release();
}

// Answers the value only if it holds exactly a T. A missing value and one of another type both
// come out as nullopt, so the restoring code treats them alike and keeps the field. No conversion
// happens here.
template <class T>
std::optional<T> As(const std::optional<MIDefaultValue>& value) {
  if (!value.has_value())
    return std::nullopt;
  if (const T* v = std::get_if<T>(&*value))
    return *v;
  return std::nullopt;
}

// An integer read into a field of a narrower type: values it cannot hold keep the field.
template <class Field>
void RestoreInteger(MIUserDefaultsPort& defaults, const char* key, Field& field) {
  // The limits are compared as long long before the cast, so nothing wraps: a uint32_t field takes
  // 4294967295 but refuses -1 and 4294967296. This needs a Field whose limits fit in long long; an
  // unsigned 64-bit one would turn the comparison unsigned.
  const std::optional<long long> v = As<long long>(defaults.read(key, MIDefaultKind::kInteger));
  if (v && *v >= std::numeric_limits<Field>::min() && *v <= std::numeric_limits<Field>::max())
    field = static_cast<Field>(*v);
}

void RestoreBool(MIUserDefaultsPort& defaults, const char* key, bool& field) {
  if (const std::optional<bool> v = As<bool>(defaults.read(key, MIDefaultKind::kBool)))
    field = *v;
}

// Finite floats only, within [lo, hi].
void RestoreFloat(MIUserDefaultsPort& defaults, const char* key, float& field, float lo, float hi) {
  // Unlike an integer, a finite value out of range is moved to the nearer bound instead of being
  // refused. NaN and the infinities keep the field; the test must come before the clamp, which
  // would let NaN through.
  const std::optional<float> v = As<float>(defaults.read(key, MIDefaultKind::kFloat));
  if (v && std::isfinite(*v))
    field = std::clamp(*v, lo, hi);
}

// For values set by the program: a duration that is not finite becomes the factory still duration
// of 2 seconds, where RestoreFloat would keep the field's previous value.
float ClampDuration(float seconds) {
  if (!std::isfinite(seconds))
    return kFactoryStillDuration;
  return std::clamp(seconds, MIPreferences::kMinClipDuration, MIPreferences::kMaxClipDuration);
}

}  // namespace

// Converts only where the meaning survives: integers and booleans into each other, and integers
// into floats. Asked for a boolean, 7 gives true; asked for an integer, true gives 1. A float is
// never turned into an integer or a boolean, so 0.5 read as an integer gives nullopt, as does a
// boolean read as a float. Strings, data and colours must match exactly.
std::optional<MIDefaultValue> MIConvertDefaultValue(const MIDefaultValue& value, MIDefaultKind kind) {
  switch (kind) {
  case MIDefaultKind::kInteger:
    if (const auto* v = std::get_if<long long>(&value))
      return *v;
    if (const auto* v = std::get_if<bool>(&value))
      return static_cast<long long>(*v ? 1 : 0);
    return std::nullopt;
  case MIDefaultKind::kBool:
    if (const auto* v = std::get_if<bool>(&value))
      return *v;
    if (const auto* v = std::get_if<long long>(&value))
      return *v != 0;
    return std::nullopt;
  case MIDefaultKind::kFloat:
    if (const auto* v = std::get_if<float>(&value))
      return *v;
    // Integers beyond 2^24 may be rounded: 16777217 becomes 16777216.
    if (const auto* v = std::get_if<long long>(&value))
      return static_cast<float>(*v);
    return std::nullopt;
  case MIDefaultKind::kString:
    if (std::holds_alternative<std::string>(value))
      return value;
    return std::nullopt;
  case MIDefaultKind::kData:
    if (std::holds_alternative<std::vector<uint8_t>>(value))
      return value;
    return std::nullopt;
  case MIDefaultKind::kColor:
    if (std::holds_alternative<MIRGBAColor>(value))
      return value;
    return std::nullopt;
  }
  // Each case above returns, so only a kind that none of them names gets here.
  return std::nullopt;
}

// The object is built at the first call, which already creates the factory transition through the
// QuickTime atom calls. If that throws, the next call tries the construction again.
MIPreferences& MIPreferences::sharedPrefs() {
  static MIPreferences prefs;
  return prefs;
}

// The factory constants are shared with addDefaultValuesToDictionary, but the plain 0, true and
// false are written out in both places and have to be changed together.
MIPreferences::MIPreferences()
    : fSnapOptionsMask(kFactorySnapOptions),
      fGridShowMask(kFactoryGridShow),
      fGridVSpacing(kFactoryVSpacingIndex),
      fPerfOptionsMask(kFactoryPerfOptions),
      fUndoStackDepth(kFactoryUndoStackDepth),
      fStackingMethod(kFactoryStackingMethod),
      fTimeDisplay(kFactoryTimeDisplay),
      fWorkspaceBGColor(kFactoryWorkspaceColor),
      fAudioOutputDeviceStringCode(kFactoryOutputDevice),
      fAudioInputDeviceStringCode(kFactoryInputDevice),
      fAudioOutputDeviceBufferNbFrames(0),
      fAskNewDocProperties(true),
      fHorizontalGridSpacing(0),
      fTempo(kFactoryTempo),
      fSignatureNum(kFactorySignature),
      fSignatureDen(kFactorySignature),
      fPreviewCodec(kFactoryPreviewCodec),
      fRenderCodec(kFactoryRenderCodec),
      fFixedDuration(true),
      fDefaultDuration(kFactoryTextDuration),
      fScrollSpeed(kFactoryTextSpeed),
      fStillDefaultDuration(kFactoryStillDuration),
      fHighQuality(false),
      fSingleField(false),
      fReferenceExternalFiles(true),
      fAutomaticTransitionParameters(true) {
  // Never without a transition, even before the first restore.
  useFactoryTransition();
}

MIPreferences::~MIPreferences() {
  // After a push both fields name the same container, so the comparison prevents disposing it
  // twice. They differ when the transition was replaced without an engine to push to.
  if (fEngineHeldDesc != fDefaultTransitionEffectDesc)
    QTDisposeAtomContainer(fEngineHeldDesc);
  QTDisposeAtomContainer(fDefaultTransitionEffectDesc);
}

void MIPreferences::addDefaultValuesToDictionary(MIDefaultsTable& defaults) {
  // The casts choose the type held in the table. As<> matches types exactly, so integers have to
  // go in as long long and device codes as std::string, not as character pointers.
  const MIDefaultsTable factory = {
      {kSnapOptionsMaskKey, static_cast<long long>(kFactorySnapOptions)},
      {kGridShowMaskKey, static_cast<long long>(kFactoryGridShow)},
      {kGridVSpacingIndexKey, static_cast<long long>(kFactoryVSpacingIndex)},
      {kPerfOptionsMaskKey, static_cast<long long>(kFactoryPerfOptions)},
      {kUndoStackDepthKey, static_cast<long long>(kFactoryUndoStackDepth)},
      {kStackingMethodKey, static_cast<long long>(kFactoryStackingMethod)},
      {kTimeDisplayKey, static_cast<long long>(kFactoryTimeDisplay)},
      {kWorkspaceColorKey, kFactoryWorkspaceColor},
      {kOutputDeviceKey, std::string(kFactoryOutputDevice)},
      {kInputDeviceKey, std::string(kFactoryInputDevice)},
      {kBufferFramesKey, 0LL},
      {kAskNewDocPropertiesKey, true},
      {kHorizontalGridSpacingKey, 0LL},
      {kTempoKey, static_cast<long long>(kFactoryTempo)},
      {kSignatureNumKey, static_cast<long long>(kFactorySignature)},
      {kSignatureDenKey, static_cast<long long>(kFactorySignature)},
      {kPreviewCodecKey, static_cast<long long>(kFactoryPreviewCodec)},
      {kRenderCodecKey, static_cast<long long>(kFactoryRenderCodec)},
      {kFixedDurationKey, true},
      {kTextDurationKey, kFactoryTextDuration},
      {kTextSpeedKey, kFactoryTextSpeed},
      {kStillDurationKey, kFactoryStillDuration},
      {kHighQualityKey, false},
      {kSingleFieldKey, false},
      {kReferenceExternalFilesKey, true},
      {kAutomaticTransitionParametersKey, true},
      {kDefaultTransitionKey, createDefaultTransition()},
  };
  // Appends without looking for keys already there; a table passed in twice ends up with two
  // entries for each key.
  defaults.insert(defaults.end(), factory.begin(), factory.end());
}

// Builds the cross dissolve as an atom tree, "what" naming the effect and "pcnt" holding a tween
// from 0.0 to 1.0, and returns it in the same archived form as a stored transition, so
// DecodeTransition can read either.
std::vector<uint8_t> MIPreferences::createDefaultTransition() {
  AtomContainer container;
  QTAtomContainer c = container.get();
  ThrowOnOSStatus(QTInsertChild(c, kParentAtomIsContainer, kWhatAtom, 1, 0, sizeof kCrossDissolve, kCrossDissolve,
                                nullptr));
  QTAtom parameter = 0;
  // No size and no data, because this atom only holds children. Its handle comes back in
  // `parameter`, so it has to be inserted before the two atoms below it.
  ThrowOnOSStatus(QTInsertChild(c, kParentAtomIsContainer, kParameterAtom, 1, 0, 0, nullptr, &parameter));
  ThrowOnOSStatus(QTInsertChild(c, parameter, kTweenTypeAtom, 1, 0, sizeof kFixedTweenType, kFixedTweenType, nullptr));
  ThrowOnOSStatus(QTInsertChild(c, parameter, kTweenDataAtom, 1, 0, sizeof kZeroToOne, kZeroToOne, nullptr));
  // The writer works in this fixed block, so the vector must not be resized until writing is
  // finished.
  std::vector<uint8_t> block(kTransitionArchiveCapacity);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  if (!writer.WriteQTAtomContainer(c))
    ZzThrowGeneric("The default transition does not fit its archive");
  // Cut to what was written: the leftover of the 4096 bytes would make DecodeTransition refuse the
  // block for trailing data.
  block.resize(writer.GetSizeWritten());
  return block;
}

// Half, one and two clip heights, then a fixed 100. The index is checked here as well as in
// setGridVSpacing because a caller can pass one that never went through the setter.
MIVPos MIPreferences::vPosSpacing(uint32_t index) {
  static constexpr MIVPos kSpacing[kVSpacingCount] = {
      kDefaultClipRepresentationHeight / 2, kDefaultClipRepresentationHeight, 2 * kDefaultClipRepresentationHeight,
      100};
  return kSpacing[index < kVSpacingCount ? index : kFactoryVSpacingIndex];
}

// This test and the three after it look at the shared object's mask, whichever MIPreferences the
// caller may have at hand.
bool MIPreferences::isGenerateThumbnailsWhenPlayingDoc() {
  return (sharedPrefs().perfOptionsMask() & kPerfThumbnailsWhilePlaying) != 0;
}
bool MIPreferences::shadowsAroundObject() { return (sharedPrefs().perfOptionsMask() & kPerfShadows) != 0; }
bool MIPreferences::uniformBackground() { return (sharedPrefs().perfOptionsMask() & kPerfUniformBackground) != 0; }
bool MIPreferences::movingTitles() { return (sharedPrefs().perfOptionsMask() & kPerfMovingTitles) != 0; }

// A value that is missing or of the wrong type leaves its field as it was, so restoring over
// changed preferences does not bring back factory values by itself. Most fields are set directly,
// and the engine gets them together near the end.
void MIPreferences::restoreFromUserSettings(MIUserDefaultsPort& defaults) {
  RestoreInteger(defaults, kSnapOptionsMaskKey, fSnapOptionsMask);
  RestoreInteger(defaults, kGridShowMaskKey, fGridShowMask);
  // An index outside the table gives the factory spacing, whatever was set before.
  if (const auto index = As<long long>(defaults.read(kGridVSpacingIndexKey, MIDefaultKind::kInteger)))
    setGridVSpacing(*index >= 0 && *index < kVSpacingCount ? static_cast<uint32_t>(*index) : kFactoryVSpacingIndex);
  RestoreInteger(defaults, kPerfOptionsMaskKey, fPerfOptionsMask);
  RestoreInteger(defaults, kUndoStackDepthKey, fUndoStackDepth);
  RestoreInteger(defaults, kStackingMethodKey, fStackingMethod);
  RestoreInteger(defaults, kTimeDisplayKey, fTimeDisplay);
  if (const auto color = As<MIRGBAColor>(defaults.read(kWorkspaceColorKey, MIDefaultKind::kColor)))
    setWorkspaceBGColor(*color);
  // Device codes are taken as they come; whether such a device exists is not checked here.
  if (const auto code = As<std::string>(defaults.read(kOutputDeviceKey, MIDefaultKind::kString)))
    fAudioOutputDeviceStringCode = *code;
  if (const auto code = As<std::string>(defaults.read(kInputDeviceKey, MIDefaultKind::kString)))
    fAudioInputDeviceStringCode = *code;
  RestoreInteger(defaults, kBufferFramesKey, fAudioOutputDeviceBufferNbFrames);
  // Registered as a boolean, saved as 0 or 1: read as a number either way.
  if (const auto ask = As<long long>(defaults.read(kAskNewDocPropertiesKey, MIDefaultKind::kInteger)))
    fAskNewDocProperties = *ask != 0;
  RestoreInteger(defaults, kHorizontalGridSpacingKey, fHorizontalGridSpacing);
  RestoreInteger(defaults, kTempoKey, fTempo);
  RestoreInteger(defaults, kSignatureNumKey, fSignatureNum);
  RestoreInteger(defaults, kSignatureDenKey, fSignatureDen);
  RestoreInteger(defaults, kPreviewCodecKey, fPreviewCodec);
  RestoreInteger(defaults, kRenderCodecKey, fRenderCodec);
  RestoreBool(defaults, kFixedDurationKey, fFixedDuration);
  // A stored 0 becomes kMinClipDuration, since clamping applies to any finite number.
  RestoreFloat(defaults, kTextDurationKey, fDefaultDuration, kMinClipDuration, kMaxClipDuration);
  // Negative speeds become 0; upwards there is no limit but that of a finite float.
  RestoreFloat(defaults, kTextSpeedKey, fScrollSpeed, 0.0f, std::numeric_limits<float>::max());
  RestoreFloat(defaults, kStillDurationKey, fStillDefaultDuration, kMinClipDuration, kMaxClipDuration);
  // Set directly: restoring announces no change of playback quality.
  RestoreBool(defaults, kHighQualityKey, fHighQuality);
  RestoreBool(defaults, kSingleFieldKey, fSingleField);
  RestoreBool(defaults, kReferenceExternalFilesKey, fReferenceExternalFiles);
  RestoreBool(defaults, kAutomaticTransitionParametersKey, fAutomaticTransitionParameters);
  // Comes after the other engine values because setDefaultTransition pushes on its own, and that
  // push should already carry them.
  if (const auto data = As<std::vector<uint8_t>>(defaults.read(kDefaultTransitionKey, MIDefaultKind::kData)))
    setDefaultTransition(*data);
  // Needed when no transition was stored, as nothing has been pushed until then; otherwise it
  // repeats the same values.
  pushToEngine();
}

// Writes the current value of each preference, including those still at their factory value. The
// types match what restoreFromUserSettings asks for.
void MIPreferences::saveToUserSettings(MIUserDefaultsPort& defaults) const {
  defaults.write(kSnapOptionsMaskKey, static_cast<long long>(fSnapOptionsMask));
  defaults.write(kGridShowMaskKey, static_cast<long long>(fGridShowMask));
  defaults.write(kGridVSpacingIndexKey, static_cast<long long>(fGridVSpacing));
  defaults.write(kPerfOptionsMaskKey, static_cast<long long>(fPerfOptionsMask));
  defaults.write(kUndoStackDepthKey, static_cast<long long>(fUndoStackDepth));
  defaults.write(kStackingMethodKey, static_cast<long long>(fStackingMethod));
  defaults.write(kTimeDisplayKey, static_cast<long long>(fTimeDisplay));
  defaults.write(kOutputDeviceKey, fAudioOutputDeviceStringCode);
  defaults.write(kInputDeviceKey, fAudioInputDeviceStringCode);
  defaults.write(kBufferFramesKey, static_cast<long long>(fAudioOutputDeviceBufferNbFrames));
  // The colour's key is gone only until it is written again further down.
  defaults.remove(kWorkspaceColorKey);
  // Goes out as a number although the factory table registers a boolean; the restore asks for an
  // integer, and MIConvertDefaultValue turns a boolean into 0 or 1.
  defaults.write(kAskNewDocPropertiesKey, static_cast<long long>(fAskNewDocProperties ? 1 : 0));
  defaults.write(kHorizontalGridSpacingKey, static_cast<long long>(fHorizontalGridSpacing));
  defaults.write(kTempoKey, static_cast<long long>(fTempo));
  defaults.write(kSignatureNumKey, static_cast<long long>(fSignatureNum));
  defaults.write(kSignatureDenKey, static_cast<long long>(fSignatureDen));
  defaults.write(kPreviewCodecKey, static_cast<long long>(fPreviewCodec));
  defaults.write(kRenderCodecKey, static_cast<long long>(fRenderCodec));
  defaults.write(kWorkspaceColorKey, fWorkspaceBGColor);
  defaults.write(kFixedDurationKey, fFixedDuration);
  defaults.write(kTextDurationKey, fDefaultDuration);
  defaults.write(kTextSpeedKey, fScrollSpeed);
  defaults.write(kStillDurationKey, fStillDefaultDuration);
  defaults.write(kHighQualityKey, fHighQuality);
  defaults.write(kSingleFieldKey, fSingleField);
  defaults.write(kReferenceExternalFilesKey, fReferenceExternalFiles);
  defaults.write(kAutomaticTransitionParametersKey, fAutomaticTransitionParameters);
  // The archived bytes are saved, not the container; replaceEffectDesc keeps the two in step.
  defaults.write(kDefaultTransitionKey, fDefaultTransition);
}

// The services get the current preferences at once. With null the pushes stop, and the container
// handed over last stays alive until a later push replaces it or this object is destroyed.
void MIPreferences::attachEngineServices(MEApplicationServices* services) {
  fEngineServices = services;
  pushToEngine();
}

MEApplicationPreferences MIPreferences::engineServicesPreferences() const {
  MEApplicationPreferences p;
  p.stillClipDefaultDuration = fStillDefaultDuration;
  // The engine's own text-clip duration keeps its factory value: nothing sets it.
  p.referenceExternalFiles = fReferenceExternalFiles;
  // The engine receives the very container this object owns, not a duplicate, which is why
  // pushToEngine has to remember it.
  p.defaultTransitionDesc = fDefaultTransitionEffectDesc;
  p.automaticTransitionParameters = fAutomaticTransitionParameters;
  return p;
}

void MIPreferences::pushToEngine() {
  if (fEngineServices == nullptr)
    return;
  // The order matters. With A handed over and B current, the engine is given B first, then A is
  // disposed and B is remembered. Disposing first would leave the engine with a dead container in
  // between. When the transition is unchanged, both are the same and nothing is disposed.
  fEngineServices->SetPreferences(engineServicesPreferences());
  // Only now may the description handed over before go.
  if (fEngineHeldDesc != fDefaultTransitionEffectDesc)
    QTDisposeAtomContainer(fEngineHeldDesc);
  fEngineHeldDesc = fDefaultTransitionEffectDesc;
}

// Takes ownership of `desc`, which must be the decoded form of `data`.
void MIPreferences::replaceEffectDesc(QTAtomContainer desc, std::vector<uint8_t> data) {
  QTAtomContainer old = std::exchange(fDefaultTransitionEffectDesc, desc);
  fDefaultTransition = std::move(data);
  // If the engine holds the old container, it is left for pushToEngine to dispose after the
  // handover. If it was never handed over, for instance with no services attached, nobody else
  // uses it and it goes now.
  if (old != fEngineHeldDesc)
    QTDisposeAtomContainer(old);
  pushToEngine();
}

// The restore goes through here too, so the field stays a valid index of the spacing table.
void MIPreferences::setGridVSpacing(uint32_t index) {
  fGridVSpacing = index < kVSpacingCount ? index : kFactoryVSpacingIndex;
}

void MIPreferences::setWorkspaceBGColor(const MIRGBAColor& color) {
  // Works channel by channel: 1.5 becomes 1.0 and -0.2 becomes 0.0, while a NaN or infinite red
  // becomes the factory 0.686 and the other channels are kept.
  auto unit = [](float v, float fallback) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : fallback; };
  fWorkspaceBGColor = {unit(color.red, kFactoryWorkspaceColor.red), unit(color.green, kFactoryWorkspaceColor.green),
                       unit(color.blue, kFactoryWorkspaceColor.blue), unit(color.alpha, kFactoryWorkspaceColor.alpha)};
}

void MIPreferences::setStillClipDefaultDuration(float seconds) {
  fStillDefaultDuration = ClampDuration(seconds);
  pushToEngine();
}

// The field is set before the post, so an observer that reads it back sees the new value. The post
// happens even when the value has not changed. The engine is not told, as this flag is not among
// its preferences.
void MIPreferences::setIsHighQuality(bool high) {
  fHighQuality = high;
  MINotificationCenter::Default().post(MIHighQualityHasChangedNotification, this);
}

void MIPreferences::setIsSingleField(bool single) {
  fSingleField = single;
  MINotificationCenter::Default().post(MISingleFieldHasChangedNotification, this);
}

// The push sends the complete set of engine preferences, not just this flag.
void MIPreferences::setReferenceExternalFiles(bool reference) {
  fReferenceExternalFiles = reference;
  pushToEngine();
}

void MIPreferences::setAutomaticTransitionParameters(bool automatic) {
  fAutomaticTransitionParameters = automatic;
  pushToEngine();
}

// Decodes the archived bytes instead of keeping the container they were built from, so the factory
// transition passes the same checks as a stored one.
void MIPreferences::useFactoryTransition() {
  std::vector<uint8_t> factory = createDefaultTransition();
  // The limits on stored transitions apply here as well: if kMaxTransitionDepth fell below 2, or
  // the size limit below the length of this archive, the result would be null.
  QTAtomContainer desc = DecodeTransition(factory);
  replaceEffectDesc(desc, std::move(factory));
}

// Leaves a matching pair of bytes and container either way: true means `data` was taken, false
// that the factory transition now stands in, even if a usable one was set before.
bool MIPreferences::setDefaultTransition(const std::vector<uint8_t>& data) {
  if (QTAtomContainer desc = DecodeTransition(data)) {
    replaceEffectDesc(desc, data);
    return true;
  }
  // Logged once for the life of the object, however many unreadable transitions follow.
  if (!fLoggedRefusedTransition) {
    LogUserCommandF("The stored default transition (%zu bytes) cannot be read; the cross dissolve is used",
                    data.size());
    fLoggedRefusedTransition = true;
  }
  useFactoryTransition();
  return false;
}
