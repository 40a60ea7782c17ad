#pragma once
// Every user setting of the application in memory: snapping and grid, drawing switches,
// undo depth, stacking of imports, time display, workspace colour, audio devices and
// buffer size, new-document properties, text and still clip defaults, playback quality,
// how imported media is referenced, and the default video transition. The preferences
// register their factory values with the user defaults, restore every value from them at
// start-up, write every value back when asked, and keep the engine's application services
// current with what the engine reads of them.
//
// The user defaults are outside input (a file the user can edit): a value that does not
// read as its type keeps the factory value, indexes into tables are brought into range,
// durations are kept finite and within what the preferences window allows, and the
// stored default transition is decoded with limits on its size and nesting. GUI thread
// only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"
#include "Source/MI/Model/MIGeometry.h"

class MEApplicationServices;
struct MEApplicationPreferences;

// One value of the user defaults, in the type the key is stored as.
using MIDefaultValue = std::variant<long long, bool, float, std::string, std::vector<uint8_t>, MIRGBAColor>;
enum class MIDefaultKind { kInteger, kBool, kFloat, kString, kData, kColor };
using MIDefaultsTable = std::vector<std::pair<std::string, MIDefaultValue>>;

// The value as `kind` where the user defaults would answer it so: a boolean reads as the
// integer 0 or 1 and an integer as a boolean (non-zero) or a float; nothing otherwise.
std::optional<MIDefaultValue> MIConvertDefaultValue(const MIDefaultValue& value, MIDefaultKind kind);

// The user defaults as the model sees them; the widgets keep them in a settings file.
class MIUserDefaultsPort {
public:
  virtual ~MIUserDefaultsPort() = default;

  // The factory layer: what a key answers while nothing is stored under it.
  virtual void registerDefaults(const MIDefaultsTable& defaults) = 0;
  // The stored value read as `kind`; when nothing is stored, or what is stored does not
  // read as that kind, the registered default; otherwise nothing.
  virtual std::optional<MIDefaultValue> read(const std::string& key, MIDefaultKind kind) = 0;
  virtual void write(const std::string& key, const MIDefaultValue& value) = 0;
  virtual void remove(const std::string& key) = 0;
  // Puts what was written on disk; false when that failed.
  virtual bool synchronize() = 0;
};

class MIPreferences {
public:
  // Bits of the snapping mask.
  static constexpr uint32_t kSnapHGrid = 1;
  static constexpr uint32_t kSnapHObjects = 2;
  static constexpr uint32_t kSnapHLocators = 4;
  static constexpr uint32_t kSnapVGrid = 8;
  static constexpr uint32_t kSnapVObjects = 16;
  // Bits of the grid mask.
  static constexpr uint32_t kGridGeneralVLines = 1;
  static constexpr uint32_t kGridGeneralHLines = 2;
  static constexpr uint32_t kGridObjectVLines = 4;
  static constexpr uint32_t kGridObjectHLines = 8;
  // Bits of the drawing performance mask.
  static constexpr uint32_t kPerfThumbnailsWhilePlaying = 1;
  static constexpr uint32_t kPerfShadows = 2;
  static constexpr uint32_t kPerfUniformBackground = 4;
  static constexpr uint32_t kPerfMovingTitles = 8;

  // The default height of a clip representation, from which the vertical grid spacings
  // are made.
  static constexpr MIVPos kDefaultClipRepresentationHeight = 55;
  static constexpr uint32_t kVSpacingCount = 4;
  static constexpr uint32_t kFactoryVSpacingIndex = 2;
  // What the preferences window lets durations be.
  static constexpr float kMinClipDuration = 0.1f;
  static constexpr float kMaxClipDuration = 3599.9f;
  // The stored default transition: at most this many bytes (what the memory archive the
  // factory transition is written into holds) and this many levels of atoms.
  static constexpr size_t kMaxStoredTransitionBytes = 4095;
  static constexpr int kMaxTransitionDepth = 8;

  // The shared instance, made on the first call.
  static MIPreferences& sharedPrefs();

  MIPreferences();
  ~MIPreferences();
  MIPreferences(const MIPreferences&) = delete;
  MIPreferences& operator=(const MIPreferences&) = delete;

  // Adds every key with its factory value.
  static void addDefaultValuesToDictionary(MIDefaultsTable& defaults);
  // The archived factory transition: a cross dissolve from 0 % to 100 %. Throws the status
  // of a failed atom insertion.
  static std::vector<uint8_t> createDefaultTransition();
  // The four vertical grid spacings: 27, 55, 110, 100.
  static MIVPos vPosSpacing(uint32_t index);

  // One bit each of the shared instance's performance mask.
  static bool isGenerateThumbnailsWhenPlayingDoc();
  static bool shadowsAroundObject();
  static bool uniformBackground();
  static bool movingTitles();

  // Reads every key in the order of the table; posts nothing. The engine's services, when
  // attached, are brought up to date at the end.
  void restoreFromUserSettings(MIUserDefaultsPort& defaults);
  // Writes every key; the store puts them on disk when it synchronizes.
  void saveToUserSettings(MIUserDefaultsPort& defaults) const;

  // The engine's application services to keep current (null for none): every change of
  // a value the engine reads is handed over at once with SetPreferences. The default
  // transition the engine was handed stays alive until it has been handed its successor.
  void attachEngineServices(MEApplicationServices* services);
  // What the engine reads, from the current values.
  MEApplicationPreferences engineServicesPreferences() const;

  uint32_t snapOptionsMask() const { return fSnapOptionsMask; }
  void setSnapOptionsMask(uint32_t mask) { fSnapOptionsMask = mask; }
  uint32_t gridShowMask() const { return fGridShowMask; }
  void setGridShowMask(uint32_t mask) { fGridShowMask = mask; }
  uint32_t gridVSpacingIndex() const { return fGridVSpacing; }
  // An index outside the table gives the factory index.
  void setGridVSpacing(uint32_t index);
  MIVPos gridVSpacing() const { return vPosSpacing(fGridVSpacing); }
  uint32_t perfOptionsMask() const { return fPerfOptionsMask; }
  void setPerfOptionsMask(uint32_t mask) { fPerfOptionsMask = mask; }
  int32_t undoStackDepth() const { return fUndoStackDepth; }
  void setUndoStackDepth(int32_t depth) { fUndoStackDepth = depth; }
  int32_t stackingMethod() const { return fStackingMethod; }
  void setStackingMethod(int32_t method) { fStackingMethod = method; }
  int32_t timeDisplay() const { return fTimeDisplay; }
  void setTimeDisplay(int32_t display) { fTimeDisplay = display; }
  const MIRGBAColor& workspaceBGColor() const { return fWorkspaceBGColor; }
  // Each component is kept within 0 to 1.
  void setWorkspaceBGColor(const MIRGBAColor& color);
  const std::string& audioOutputDeviceStringCode() const { return fAudioOutputDeviceStringCode; }
  void setAudioOutputDeviceStringCode(const std::string& code) { fAudioOutputDeviceStringCode = code; }
  const std::string& audioInputDeviceStringCode() const { return fAudioInputDeviceStringCode; }
  void setAudioInputDeviceStringCode(const std::string& code) { fAudioInputDeviceStringCode = code; }
  uint32_t audioOutputDeviceBufferNbFrames() const { return fAudioOutputDeviceBufferNbFrames; }
  void setAudioOutputDeviceBufferNbFrames(uint32_t frames) { fAudioOutputDeviceBufferNbFrames = frames; }
  bool askNewDocProperties() const { return fAskNewDocProperties; }
  void setAskNewDocProperties(bool ask) { fAskNewDocProperties = ask; }
  uint32_t getHorizontalGridSpacing() const { return fHorizontalGridSpacing; }
  void setHorizontalGridSpacing(uint32_t spacing) { fHorizontalGridSpacing = spacing; }
  uint32_t getDefaultTempo() const { return fTempo; }
  void setDefaultTempo(uint32_t tempo) { fTempo = tempo; }
  uint32_t getDefaultSignatureNum() const { return fSignatureNum; }
  void setDefaultSignatureNum(uint32_t num) { fSignatureNum = num; }
  uint32_t getDefaultSignatureDen() const { return fSignatureDen; }
  void setDefaultSignatureDen(uint32_t den) { fSignatureDen = den; }
  int32_t defaultRenderFormat() const { return fRenderCodec; }
  void setDefaultRenderFormat(int32_t codec) { fRenderCodec = codec; }
  int32_t defaultPreviewFormat() const { return fPreviewCodec; }
  void setDefaultPreviewFormat(int32_t codec) { fPreviewCodec = codec; }
  bool isFixedDuration() const { return fFixedDuration; }
  void setIsFixedDuration(bool fixed) { fFixedDuration = fixed; }
  float textClipDefaultDuration() const { return fDefaultDuration; }
  void setTextClipDefaultDuration(float seconds) { fDefaultDuration = seconds; }
  float textClipScrollSpeed() const { return fScrollSpeed; }
  void setTextClipScrollSpeed(float speed) { fScrollSpeed = speed; }
  float stillClipDefaultDuration() const { return fStillDefaultDuration; }
  // Kept finite and within the durations the window allows: the engine makes frame counts
  // of it.
  void setStillClipDefaultDuration(float seconds);
  bool isHighQuality() const { return fHighQuality; }
  // Posts the high-quality notification, with these preferences as sender, even when the
  // value is unchanged.
  void setIsHighQuality(bool high);
  bool isSingleField() const { return fSingleField; }
  void setIsSingleField(bool single);
  bool referenceExternalFiles() const { return fReferenceExternalFiles; }
  void setReferenceExternalFiles(bool reference);
  bool automaticTransitionParameters() const { return fAutomaticTransitionParameters; }
  void setAutomaticTransitionParameters(bool automatic);
  // The archived default transition and the container decoded from it.
  const std::vector<uint8_t>& getDefaultTransition() const { return fDefaultTransition; }
  QTAtomContainer getDefaultTransitionEffectDesc() const { return fDefaultTransitionEffectDesc; }
  // Decodes the data; data that is too long, cut short, nested too deep or otherwise not
  // one archived container is refused, the factory transition takes its place (logged
  // once), and the answer is false.
  bool setDefaultTransition(const std::vector<uint8_t>& data);

private:
  void pushToEngine();
  void useFactoryTransition();
  void replaceEffectDesc(QTAtomContainer desc, std::vector<uint8_t> data);

  uint32_t fSnapOptionsMask;
  uint32_t fGridShowMask;
  uint32_t fGridVSpacing;
  uint32_t fPerfOptionsMask;
  int32_t fUndoStackDepth;
  int32_t fStackingMethod;
  int32_t fTimeDisplay;
  MIRGBAColor fWorkspaceBGColor;
  std::string fAudioOutputDeviceStringCode;
  std::string fAudioInputDeviceStringCode;
  uint32_t fAudioOutputDeviceBufferNbFrames;
  bool fAskNewDocProperties;
  uint32_t fHorizontalGridSpacing;
  uint32_t fTempo;
  uint32_t fSignatureNum;
  uint32_t fSignatureDen;
  int32_t fPreviewCodec;
  int32_t fRenderCodec;
  bool fFixedDuration;
  float fDefaultDuration;
  float fScrollSpeed;
  float fStillDefaultDuration;
  bool fHighQuality;
  bool fSingleField;
  bool fReferenceExternalFiles;
  std::vector<uint8_t> fDefaultTransition;
  bool fAutomaticTransitionParameters;
  QTAtomContainer fDefaultTransitionEffectDesc = nullptr;

  MEApplicationServices* fEngineServices = nullptr;
  // The description the engine was handed last, while it differs from the current one.
  QTAtomContainer fEngineHeldDesc = nullptr;
  bool fLoggedRefusedTransition = false;
};
