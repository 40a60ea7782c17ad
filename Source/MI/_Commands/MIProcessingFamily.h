#pragma once
// The destructive audio edits the user picks from the menus: each is a composite of one
// processing command over the selection (and, for the fades and the time stretch, one video
// command per selected video clip). Every class decides from the selection whether it
// applies, builds its sub-commands when made, and asks for its settings in
// displaySetupDialog. Their records are the composite's.
//
// The video parts are made by the video commands through the factories below; with none
// installed, a selection's video clips get no video part.

#include <functional>
#include <string>

#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/VostTime.h"

class MIAudioProcessingCommand;
class MIObject;
class OfflineAudioProcessor;

// Makers of the video sub-commands (null: none). The unset time kVostUndefinedTime for both
// bounds means the whole object.
struct MIProcessingFamilyVideoFactories {
  // fadeType 0 fades in, 1 fades out.
  std::function<MICommand*(MIObject* object, VostTime from, VostTime to, int fadeType)> fade;
  std::function<MICommand*(MIObject* object, VostTime from, VostTime to, VostTime newEnd,
                           const MIWSSelection* selection)>
      timeStretch;
  std::function<MICommand*(MIObject* object, VostTime newDuration)> timeStretchToDuration;

  static void Install(const MIProcessingFamilyVideoFactories& factories);
  static const MIProcessingFamilyVideoFactories& Get();
};

// Gains and levels the family accepts, in dB.
inline constexpr float kMIGainMinimumDB = -96.0f;
inline constexpr float kMIGainMaximumDB = 48.0f;
// Lengths a length dialog may give, in frames.
inline constexpr VostTime kMIMaximumProcessedLength = VostTime(1) << 40;

inline constexpr const char* kMIGainOutOfRange = "The gain must be a number from -96 dB to +48 dB.";
inline constexpr const char* kMILengthOutOfRange = "The new length must be from 1 sample to 2^40 samples.";

// The common part: one audio processing command (or none) among the sub-commands.
class MIProcessingFamilyCommand : public MIMacroCommand {
public:
  MIProcessingFamilyCommand() = default;
  explicit MIProcessingFamilyCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {}

  // The processing sub-command, null when the selection gave none.
  MIAudioProcessingCommand* processingCommand() const;

  std::string commandName() const override = 0;
  bool IsKindOfArchClass(std::string_view className) const override;

protected:
  // Adds a processing command of the processor over `selection`.
  MIAudioProcessingCommand* addProcessing(const MIWSSelection* selection, OfflineAudioProcessor* processor);
  // The frozen check on the command's own selection.
  bool frozenCheck() const;
  // The composite setup after the frozen check.
  bool frozenCheckThenSubCommands();
};

#define MI_FAMILY_COMMAND(Class, Name)                                                   \
  class Class : public MIProcessingFamilyCommand {                                         \
  public:                                                                                  \
    static bool supportsSelection(const MIWSSelection* selection);                         \
    Class() = default;                                                                     \
    explicit Class(const MIWSSelection* selection);                                        \
    std::string commandName() const override { return Name; }                              \
    std::string archClassName() const override { return #Class; }                          \
    bool displaySetupDialog() override;                                                    \
  }

MI_FAMILY_COMMAND(MINormalizeCommand, "Normalize");
MI_FAMILY_COMMAND(MIDCAdjustCommand, "DC Adjust");
MI_FAMILY_COMMAND(MIInvertPhaseCommand, "Invert Phase");
MI_FAMILY_COMMAND(MILoopsmoothCommand, "Loop Smoothing");
MI_FAMILY_COMMAND(MISwapChannelsCommand, "Swap Channels");
MI_FAMILY_COMMAND(MIReverseCommand, "Reverse");
MI_FAMILY_COMMAND(MIFadeInCommand, "fadeIn");
MI_FAMILY_COMMAND(MIFadeOutCommand, "fadeOut");
MI_FAMILY_COMMAND(MIAdvancedFadeInCommand, "Advanced Fade In");
MI_FAMILY_COMMAND(MIAdvancedFadeOutCommand, "Advanced Fade Out");
MI_FAMILY_COMMAND(MISilenceCommand, "Silence");
MI_FAMILY_COMMAND(MIInsertSilenceCommand, "Insert Silence");

#undef MI_FAMILY_COMMAND

class MIGainCommand : public MIProcessingFamilyCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);
  MIGainCommand() = default;
  explicit MIGainCommand(const MIWSSelection* selection);
  std::string commandName() const override { return "Gain"; }
  std::string archClassName() const override { return "MIGainCommand"; }
  // The gain dialog; a gain outside -96 .. +48 dB or not a number is refused with a notice.
  bool displaySetupDialog() override;

protected:
  // A gain set outside the dialog is checked again: out of range, nothing is processed.
  long doIt() override;
};

// The three commands that give each processed range a new length. Built from a selection,
// they ask for that length in the processor's length dialog; built for one clip, they take
// the length given.
class MIDurationFamilyCommand : public MIProcessingFamilyCommand {
public:
  MIDurationFamilyCommand() = default;
  explicit MIDurationFamilyCommand(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {}

protected:
  // The length dialog over the processing command's longest range; false on Cancel or on a
  // length outside 1 .. 2^40 frames.
  // A length of `cancelAtOrBelow` frames or less counts as Cancel, without a word.
  bool askNewDuration(const char* layout, VostTime cancelAtOrBelow = 0);
  long doIt() override;
};

class MIResampleCommand : public MIDurationFamilyCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);
  MIResampleCommand() = default;
  explicit MIResampleCommand(const MIWSSelection* selection);
  // The whole clip to the new duration; nothing in the system uses it but the tests.
  MIResampleCommand(MIObject* clip, VostTime newDuration);
  std::string commandName() const override { return "Resample"; }
  std::string archClassName() const override { return "MIResampleCommand"; }
  bool displaySetupDialog() override;

private:
  bool fLengthGiven = false;
};

class MIDirtyResamplerCommand : public MIDurationFamilyCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);
  MIDirtyResamplerCommand() = default;
  explicit MIDirtyResamplerCommand(const MIWSSelection* selection);
  MIDirtyResamplerCommand(MIObject* clip, VostTime newDuration);
  std::string commandName() const override { return "Resample"; }
  std::string archClassName() const override { return "MIDirtyResamplerCommand"; }
  bool displaySetupDialog() override;

private:
  bool fLengthGiven = false;
};

class MITimeStretchCommand : public MIDurationFamilyCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);
  MITimeStretchCommand() = default;
  explicit MITimeStretchCommand(const MIWSSelection* selection);
  // The time-stretch tracker's command: one clip to a new duration.
  MITimeStretchCommand(MIObject* clip, VostTime newDuration);
  std::string commandName() const override { return "Time Stretch"; }
  std::string archClassName() const override { return "MITimeStretchCommand"; }
  bool displaySetupDialog() override;
  MIObject* object() const { return fObject; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;

private:
  // The clip given by the tracker, not retained; null when built from a selection.
  MIObject* fObject = nullptr;
};

// The family's command for a dispatcher key ("gain", "fadeIn", …): null for another key or
// a selection the command does not apply to.
MICommand* MIMakeProcessingFamilyCommand(const std::string& key, const MIWSSelection* selection);
// Whether the command of that key applies to the selection.
bool MIProcessingFamilySupports(const std::string& key, const MIWSSelection* selection);

void MIRegisterProcessingFamilyClasses();
