/*
 * Builds the offline processing commands as macro commands, mostly around one audio processing
 * sub-command and its processor. A key leads to a pair of functions: the rule that judges a
 * selection and the maker that constructs the command. The constructor adds the sub-commands, the
 * setup does the frozen check and, for some commands, asks for values and checks them, and some
 * doIt methods check the values again because the setup can be skipped. Fades and time stretch
 * also add video sub-commands through factories held in one shared set. Constructors read that
 * set, so it has to be installed before commands on video clips are made.
 */
#include "Source/MI/_Commands/MIProcessingFamily.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "OfflineProcessing/OfflineAudioDirtyResampler.h"
#include "OfflineProcessing/OfflineAudioProcessorDCAdjust.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "OfflineProcessing/OfflineAudioProcessorFade.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"
#include "OfflineProcessing/OfflineAudioProcessorInvertPhase.h"
#include "OfflineProcessing/OfflineAudioProcessorLoopsmooth.h"
#include "OfflineProcessing/OfflineAudioProcessorNormalize.h"
#include "OfflineProcessing/OfflineAudioProcessorReverse.h"
#include "OfflineProcessing/OfflineAudioProcessorSilence.h"
#include "OfflineProcessing/OfflineAudioProcessorSwapChannels.h"
#include "OfflineProcessing/OfflineAudioResample.h"
#include "OfflineProcessing/OfflineAudioResampling.h"
#include "OfflineProcessing/OfflineAudioTimeStretch.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIAudioProcessingCommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"

namespace {

// A function-local static is built on first use, so Install works even when called during static
// initialisation elsewhere. Until then every factory tests false and the constructors leave the
// video part out.
MIProcessingFamilyVideoFactories& Factories() {
  static MIProcessingFamilyVideoFactories factories;
  return factories;
}

bool IsObjectsOrSlice(const MIWSSelection* selection) {
  return selection != nullptr &&
         (selection->type() == MIWSSelection::kObjectsType || selection->type() == MIWSSelection::kTimeSliceType);
}

// True for a selection without entries, so a rule that needs at least one clip must test count()
// itself. The selection must not be null.
template <class Keep>
bool Every(const MIWSSelection* selection, Keep keep) {
  for (const MISelectionEntry& entry : selection->objArray())
    if (!keep(entry.object.get()))
      return false;
  return true;
}

bool IsAudio(const MIObject* object) { return object->getType() == kMITypeAudioClip; }
bool IsVideo(const MIObject* object) { return object->getType() == kMITypeVideoClip; }

// Rule A: objects or a slice, not empty, audio clips only.
bool AudioOnly(const MIWSSelection* selection) { return MIAudioProcessingCommand::supportsSelection(selection); }

// Rule F: objects or a slice, not empty, audio or video clips only.
bool AudioOrVideo(const MIWSSelection* selection) {
  // The order matters: the null test inside IsObjectsOrSlice guards the two calls after it, and
  // the count stops an empty selection from passing Every.
  return IsObjectsOrSlice(selection) && selection->count() > 0 &&
         Every(selection, [](const MIObject* o) { return IsAudio(o) || IsVideo(o); });
}

void Notify(const char* text) { ZzMessageBox(ZzString("Error"), ZzString(text), ZzString("OK"), ZzString(""), ZzString("")); }

// Both limits are themselves allowed; NaN and the infinities are refused. The normalize level is
// held to the same range as the gain.
bool GainAcceptable(float dB) { return std::isfinite(dB) && dB >= kMIGainMinimumDB && dB <= kMIGainMaximumDB; }

// Zero and negative lengths fail, and the maximum itself passes.
bool LengthAcceptable(VostTime length) { return length >= 1 && length <= kMIMaximumProcessedLength; }

// Works on a copy, so the caller's selection keeps its times; BuildFade still needs those for the
// video fades. A null selection gives a null result.
VostObjCPtr<MIWSSelection> AdjustedToVideo(const MIWSSelection* selection) {
  VostObjCPtr<MIWSSelection> adjusted = selection != nullptr ? selection->copy() : VostObjCPtr<MIWSSelection>();
  if (adjusted)
    adjusted->adjustSelectionTimesToVideo();
  return adjusted;
}

}  // namespace

// Replaces the whole set: a factory left empty in the argument is empty afterwards, even if one
// was installed before. Commands already built keep their sub-commands. The assignment takes no
// lock, so it belongs before commands are made on other threads.
void MIProcessingFamilyVideoFactories::Install(const MIProcessingFamilyVideoFactories& factories) {
  Factories() = factories;
}

const MIProcessingFamilyVideoFactories& MIProcessingFamilyVideoFactories::Get() { return Factories(); }

// --- common part

MIAudioProcessingCommand* MIProcessingFamilyCommand::processingCommand() const {
  // Searches by type because the position is not fixed: a fade over a video clip followed by an
  // audio clip has the video fade at index 0 and the processing command at index 1. Null is a
  // normal result for commands that hold video parts only, and the callers accept it.
  for (long i = 0; i < getNbSubCommands(); ++i)
    if (auto* processing = dynamic_cast<MIAudioProcessingCommand*>(subCommand(i)))
      return processing;
  return nullptr;
}

// archClassName() is virtual and gives the concrete class's name, so the macro class has to be
// matched by its literal name here; the base call answers for the rest of the chain.
bool MIProcessingFamilyCommand::IsKindOfArchClass(std::string_view className) const {
  return className == archClassName() || className == "MIMacroCommand" || MIMacroCommand::IsKindOfArchClass(className);
}

// The local pointer gives up its reference on return, so the command returned lives on through the
// macro's sub-command list. Callers may use it but must not release it.
MIAudioProcessingCommand* MIProcessingFamilyCommand::addProcessing(const MIWSSelection* selection,
                                                                   OfflineAudioProcessor* processor) {
  auto command = VostObjCPtr<MIAudioProcessingCommand>::Adopt(new MIAudioProcessingCommand(selection, processor));
  addCommand(command.get());
  takeOverFlagsOf(*command);
  return command.get();
}

bool MIProcessingFamilyCommand::frozenCheck() const {
  return CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(selection());
}

bool MIProcessingFamilyCommand::frozenCheckThenSubCommands() {
  // The processing sub-command starts its own setup with the same frozen check: asking
  // twice would show the warning twice.
  if (getNbSubCommands() == 0)
    return frozenCheck();
  return MIMacroCommand::displaySetupDialog();
}

// --- gain, normalize, DC, phase, loop smoothing, swap channels, reverse

bool MIGainCommand::supportsSelection(const MIWSSelection* selection) { return AudioOnly(selection); }

// Every constructor sets the name itself because a virtual call made during construction reaches
// only the class being built; made in the base constructor, it would not find this class's name.
// The parameter hides the selection() method, hence this->selection(), which hands the sub-command
// the selection held by the macro.
MIGainCommand::MIGainCommand(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {
  setCommandName(commandName());
  addProcessing(this->selection(), OfflineAudioProcessorGain::GetInstance());
}

namespace {

// Points into the parameters owned by the processing command, so the result is valid only as long
// as they are. Null means there is no gain to check, which callers do not treat as an error.
float* GainOf(MIAudioProcessingCommand* processing) {
  auto* params = processing != nullptr ? dynamic_cast<OfflineAudioProcessorGainParams*>(processing->processorParams())
                                       : nullptr;
  return params != nullptr ? &params->fGainDB : nullptr;
}

}  // namespace

bool MIGainCommand::displaySetupDialog() {
  if (!frozenCheckThenSubCommands())
    return false;
  // Read after the sub-commands' setup has run, so that a value entered there is the one judged.
  const float* gain = GainOf(processingCommand());
  if (gain != nullptr && !GainAcceptable(*gain)) {
    Notify(kMIGainOutOfRange);
    return false;
  }
  return true;
}

// Repeats the setup's check, since a command can be run without its setup. Returning before the
// base doIt means no sub-command has been started when the gain is refused.
long MIGainCommand::doIt() {
  const float* gain = GainOf(processingCommand());
  if (gain != nullptr && !GainAcceptable(*gain)) {
    Notify(kMIGainOutOfRange);
    return kMICommandFailed;
  }
  return MIProcessingFamilyCommand::doIt();
}

bool MINormalizeCommand::supportsSelection(const MIWSSelection* selection) { return AudioOnly(selection); }

MINormalizeCommand::MINormalizeCommand(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {
  setCommandName(commandName());
  addProcessing(this->selection(), OfflineAudioProcessorNormalize::GetInstance());
}

bool MINormalizeCommand::displaySetupDialog() {
  if (!frozenCheckThenSubCommands())
    return false;
  MIAudioProcessingCommand* processing = processingCommand();
  auto* params = processing != nullptr
                     ? dynamic_cast<OfflineAudioProcessorNormalizeParams*>(processing->processorParams())
                     : nullptr;
  // The level is in dB like the gain, so it shares the gain's limits and message.
  if (params != nullptr && !GainAcceptable(params->fLevelDB)) {
    Notify(kMIGainOutOfRange);
    return false;
  }
  return true;
}

// For processors that ask for nothing: the setup ends with the frozen check and never starts the
// sub-command's own setup. Rule must be declared before the macro is expanded, which is why
// StereoAudio stands between its uses.
#define MI_PLAIN_FAMILY(Class, Rule, Processor)                                                         \
  bool Class::supportsSelection(const MIWSSelection* selection) { return Rule(selection); }             \
  Class::Class(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {                 \
    setCommandName(commandName());                                                                      \
    addProcessing(this->selection(), Processor::GetInstance());                                         \
  }                                                                                                     \
  bool Class::displaySetupDialog() { return frozenCheck(); }

MI_PLAIN_FAMILY(MIDCAdjustCommand, AudioOnly, OfflineAudioProcessorDCAdjust)
MI_PLAIN_FAMILY(MIInvertPhaseCommand, AudioOnly, OfflineAudioProcessorInvertPhase)
MI_PLAIN_FAMILY(MILoopsmoothCommand, AudioOnly, OfflineAudioProcessorLoopsmooth)

namespace {

// Rule S: a selection with a length, of stereo audio clips only. An objects selection
// measures from its first start to its last end: its slice bounds are not kept.
bool StereoAudio(const MIWSSelection* selection) {
  // Needed before the length is measured: the test inside AudioOnly would come too late.
  if (selection == nullptr)
    return false;
  const VostTime length =
      selection->type() == MIWSSelection::kTimeSliceType ? selection->duration() : selection->length();
  // Every clip must have exactly two channels, so a single mono clip among stereo ones refuses the
  // whole selection.
  return length != 0 && AudioOnly(selection) &&
         Every(selection, [](const MIObject* o) { return MIAudioChannelsOf(o) == 2; });
}

}  // namespace

MI_PLAIN_FAMILY(MISwapChannelsCommand, StereoAudio, OfflineAudioProcessorSwapChannels)

#undef MI_PLAIN_FAMILY

bool MIReverseCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->containsVideo(true, true) || selection->containsTextClips() ||
      selection->containsOnlyVideoTransitions())
    return false;
  // The exclusions above do not settle the selection's type or whether it is empty; this does, and
  // it limits the objects to audio and video clips.
  return AudioOrVideo(selection);
}

MIReverseCommand::MIReverseCommand(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {
  setCommandName(commandName());
  const MIWSSelection* own = this->selection();
  // Without a single audio clip the macro stays without sub-commands. One audio clip is enough for
  // the processing to be added over the whole selection.
  if (own != nullptr && Every(own, [](const MIObject* o) { return !IsAudio(o); }))
    return;
  addProcessing(own, OfflineAudioProcessorReverse::GetInstance());
}

bool MIReverseCommand::displaySetupDialog() { return frozenCheck(); }

// --- fades

namespace {

// The fades' common building: one processing command over the adjusted copy for the first
// audio clip met, one video fade per video clip.
void BuildFade(MIProcessingFamilyCommand* command, const MIWSSelection* given, int fadeType,
               const std::function<MIAudioProcessingCommand*(const MIWSSelection*)>& addProcessing,
               const std::function<void(MICommand*)>& addVideo) {
  if (given == nullptr)
    return;
  // Two selections are in play from here on: the adjusted copy goes to the audio processing, while
  // the loop and the video fades use the one given, with its original times.
  const VostObjCPtr<MIWSSelection> adjusted = AdjustedToVideo(given);
  // Has to come before the loop, because addProcessing is handed command->selection() and must
  // find the adjusted copy there.
  command->setSelection(adjusted.get());
  bool audioAdded = false;
  for (const MISelectionEntry& entry : given->objArray()) {
    MIObject* object = entry.object.get();
    // One processing command covers the whole selection, so a second would process the clips
    // again. For audio, video, audio the result is one processing command and one video fade; the
    // last clip matches neither branch and is passed over.
    if (IsAudio(object) && !audioAdded) {
      addProcessing(command->selection());
      audioAdded = true;
    } else if (IsVideo(object)) {
      // Called before the factory is looked up, so it happens for each video clip even when no
      // fade can be made for it.
      command->modifiedVideoHierarchy();
      const auto& make = MIProcessingFamilyVideoFactories::Get().fade;
      if (!make)
        continue;
      // For an objects selection both times stay undefined and are passed on that way; only a
      // slice supplies a range.
      VostTime from = kVostUndefinedTime;
      VostTime to = kVostUndefinedTime;
      if (given->type() == MIWSSelection::kTimeSliceType) {
        from = given->startTime();
        to = given->endxTime();
        // The fade in starts and ends on whole pictures; the fade out keeps the times given.
        const TVostDoc* doc = object->WSObject() != nullptr ? object->WSObject()->GetDoc() : nullptr;
        if (fadeType == 0 && doc != nullptr) {
          doc->RoundVostTimeToNearestVideoFrame(from);
          doc->RoundVostTimeToNearestVideoFrame(to);
        }
      }
      // The factory may return null, and the clip then gets no fade. Otherwise the result carries
      // a reference owned here: addVideo makes the macro hold the command, and the release drops
      // ours.
      if (MICommand* video = make(object, from, to, fadeType)) {
        addVideo(video);
        video->release();
      }
    }
  }
}

}  // namespace

// BuildFade gets the constructor's argument and puts the adjusted copy in place of the selection
// the base constructor was given. The setup asks only the frozen question; the advanced fades
// below are the ones that run the sub-command's setup.
#define MI_FADE_FAMILY(Class, Processor, FadeType)                                                    \
  bool Class::supportsSelection(const MIWSSelection* selection) { return AudioOrVideo(selection); }   \
  Class::Class(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {               \
    setCommandName(commandName());                                                                    \
    BuildFade(                                                                                        \
        this, selection, FadeType,                                                                    \
        [this](const MIWSSelection* s) { return addProcessing(s, Processor::GetInstance()); },        \
        [this](MICommand* video) {                                                                    \
          addCommand(video);                                                                          \
          takeOverFlagsOf(*video);                                                                    \
        });                                                                                           \
  }                                                                                                   \
  bool Class::displaySetupDialog() { return frozenCheck(); }

// The number is passed on to the video factory and also decides the rounding in BuildFade: 0 is
// the fade in, whose times are rounded, and 1 the fade out.
MI_FADE_FAMILY(MIFadeInCommand, OfflineAudioProcessorFadeIn, 0)
MI_FADE_FAMILY(MIFadeOutCommand, OfflineAudioProcessorFadeOut, 1)

#undef MI_FADE_FAMILY

namespace {

// The processing command of an adjusted copy, made for the first audio clip met.
template <class Processor>
void BuildOnAdjusted(MIProcessingFamilyCommand* command, const MIWSSelection* given,
                     const std::function<MIAudioProcessingCommand*(const MIWSSelection*)>& add,
                     VostTime silence = kOfflineSilenceUninitializedTime) {
  if (given == nullptr)
    return;
  // The copy is a temporary whose own reference ends with this statement, so the code below
  // reaches it through command->selection() and not through a kept pointer.
  command->setSelection(AdjustedToVideo(given).get());
  for (const MISelectionEntry& entry : given->objArray()) {
    if (!IsAudio(entry.object.get()))
      continue;
    // One command covers all the clips of the adjusted selection, so the loop returns after the
    // first audio clip. The add callback must not return null, since the result is used untested.
    MIAudioProcessingCommand* processing = add(command->selection());
    // The cast succeeds only for the silence processor's parameters. For the fades it gives null
    // and the silence argument goes unused.
    if (auto* params = dynamic_cast<OfflineSilenceParams*>(processing->processorParams())) {
      params->fSilenceDuration = silence;
      // The length dialog counts in this document's rates.
      params->fDocument = entry.object->divirizDoc();
    }
    return;
  }
}

// Corrects the value quietly where the gain commands would refuse it: 120 becomes 96 and -3
// becomes 0. Non-finite values have to be replaced first, because std::clamp hands NaN back
// unchanged; they all become 60, so infinity does not end up at 96.
void ClampAttenuation(MIAudioProcessingCommand* processing) {
  auto* params =
      processing != nullptr ? dynamic_cast<OfflineAudioFadeParams*>(processing->processorParams()) : nullptr;
  if (params == nullptr)
    return;
  if (!std::isfinite(params->fAttenuationDB))
    params->fAttenuationDB = 60.0f;
  params->fAttenuationDB = std::clamp(params->fAttenuationDB, 0.0f, 96.0f);
}

}  // namespace

// The clamp follows the sub-commands' setup so that it acts on the attenuation entered there. A
// cancelled setup returns before it and leaves the parameters alone.
#define MI_ADVANCED_FADE(Class, Processor)                                                              \
  bool Class::supportsSelection(const MIWSSelection* selection) { return AudioOnly(selection); }        \
  Class::Class(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {                 \
    setCommandName(commandName());                                                                      \
    BuildOnAdjusted<Processor>(this, selection,                                                         \
                               [this](const MIWSSelection* s) { return addProcessing(s, Processor::GetInstance()); }); \
  }                                                                                                     \
  bool Class::displaySetupDialog() {                                                                    \
    if (!frozenCheckThenSubCommands())                                                                  \
      return false;                                                                                     \
    ClampAttenuation(processingCommand());                                                              \
    return true;                                                                                        \
  }

MI_ADVANCED_FADE(MIAdvancedFadeInCommand, OfflineAudioProcessorFadeIn)
MI_ADVANCED_FADE(MIAdvancedFadeOutCommand, OfflineAudioProcessorFadeOut)

#undef MI_ADVANCED_FADE

// --- silence

bool MISilenceCommand::supportsSelection(const MIWSSelection* selection) {
  // Shares the slices with the insert command below, by duration: 200 is accepted here and 0
  // there, and no slice satisfies both rules.
  return selection != nullptr && selection->type() == MIWSSelection::kTimeSliceType && selection->duration() > 0 &&
         Every(selection, IsAudio);
}

// The duration field receives a named constant instead of a measured length. Nothing in this
// command's setup changes it afterwards, since only the frozen check is made.
MISilenceCommand::MISilenceCommand(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {
  setCommandName(commandName());
  BuildOnAdjusted<OfflineAudioProcessorSilence>(
      this, selection,
      [this](const MIWSSelection* s) { return addProcessing(s, OfflineAudioProcessorSilence::GetInstance()); },
      kOfflineSilenceReplaceSelWithSilence);
}

bool MISilenceCommand::displaySetupDialog() { return frozenCheck(); }

bool MIInsertSilenceCommand::supportsSelection(const MIWSSelection* selection) {
  return selection != nullptr && selection->type() == MIWSSelection::kTimeSliceType && selection->duration() == 0 &&
         Every(selection, IsAudio);
}

MIInsertSilenceCommand::MIInsertSilenceCommand(const MIWSSelection* selection) : MIProcessingFamilyCommand(selection) {
  setCommandName(commandName());
  // This constant goes with a length that is still to be asked for, which is why the setup below
  // runs the sub-command's setup as well.
  BuildOnAdjusted<OfflineAudioProcessorSilence>(
      this, selection,
      [this](const MIWSSelection* s) { return addProcessing(s, OfflineAudioProcessorSilence::GetInstance()); },
      kOfflineSilenceInsertSilenceWithDlg);
}

bool MIInsertSilenceCommand::displaySetupDialog() { return frozenCheckThenSubCommands(); }

// --- new lengths

namespace {

// Null also when the processor's parameters carry no duration; callers then have no length to ask
// for or to check.
OfflineAudioDurationParams* DurationOf(MIAudioProcessingCommand* processing) {
  return processing != nullptr ? dynamic_cast<OfflineAudioDurationParams*>(processing->processorParams()) : nullptr;
}

}  // namespace

// Returns true when there is nothing to ask and the command may go on, false when it is cancelled
// or the length is refused. The processing pointer is used untested further down because non-null
// parameters prove that it exists.
bool MIDurationFamilyCommand::askNewDuration(const char* layout, VostTime cancelAtOrBelow) {
  MIAudioProcessingCommand* processing = processingCommand();
  OfflineAudioDurationParams* params = DurationOf(processing);
  if (params == nullptr)
    return true;
  // No audio clip selected: there is no length to ask for and nothing to process.
  if (processing->getNbClips() == 0)
    return false;
  const VostTime old = processing->longestRange();
  // Both values are preset for the case where no dialogs are installed: the command then goes on
  // with the longest range as its new length and algorithm 0.
  VostTime length = old;
  int32_t algorithm = 0;
  if (OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get()) {
    if (!dialogs->RunDurationDialog(layout, old, &length, &algorithm))
      return false;
  }
  // Comes before the range check so that a short entry cancels without a message. With a limit of
  // 4096, a length of 4096 or 0 ends quietly here, while 4097 goes on; with a limit of 0 this test
  // is off and a length of 0 gets the message.
  if (cancelAtOrBelow > 0 && length <= cancelAtOrBelow)
    return false;
  if (!LengthAcceptable(length)) {
    Notify(kMILengthOutOfRange);
    return false;
  }
  // Written only once everything has been accepted, so a cancelled or refused setup leaves the
  // earlier values in place.
  params->fNewDuration = length;
  params->fAlgorithm = algorithm;
  return true;
}

// Also the first place where a length given to a constructor is checked, since those commands
// never pass through askNewDuration. A command without clips is not stopped here.
long MIDurationFamilyCommand::doIt() {
  // A length never asked for (a command whose setup was skipped) is not guessed.
  if (OfflineAudioDurationParams* params = DurationOf(processingCommand());
      params != nullptr && processingCommand()->getNbClips() > 0 && !LengthAcceptable(params->fNewDuration)) {
    Notify(kMILengthOutOfRange);
    return kMICommandFailed;
  }
  return MIProcessingFamilyCommand::doIt();
}

namespace {

template <class Processor>
void AddWholeClip(MIProcessingFamilyCommand* command, MIObject* clip, VostTime newDuration,
                  const std::function<void(MIAudioProcessingCommand*)>& add) {
  // A null or non-audio clip adds nothing, and the macro is left without a processing command.
  if (clip == nullptr || !IsAudio(clip))
    return;
  // The length must be written before the parameters are moved into the command, because this
  // pointer is empty afterwards.
  std::unique_ptr<OfflineAudioProcessorParams> params = Processor::GetInstance()->CreateDefaultParams();
  if (auto* duration = dynamic_cast<OfflineAudioDurationParams*>(params.get()))
    duration->fNewDuration = newDuration;
  auto processing = VostObjCPtr<MIAudioProcessingCommand>::Adopt(
      new MIAudioProcessingCommand(clip, Processor::GetInstance(), std::move(params)));
  add(processing.get());
  (void)command;
}

}  // namespace

bool MIResampleCommand::supportsSelection(const MIWSSelection* selection) { return AudioOnly(selection); }

// The base starts without a selection; the processing command takes the caller's directly, and the
// macro receives it at the end for the frozen check.
MIResampleCommand::MIResampleCommand(const MIWSSelection* selection) : MIDurationFamilyCommand(nullptr) {
  setCommandName(commandName());
  addProcessing(selection, OfflineAudioResample::GetInstance());
  setSelection(selection);
}

// With the length given, the setup agrees at once: no dialog, and no frozen check either.
MIResampleCommand::MIResampleCommand(MIObject* clip, VostTime newDuration) : fLengthGiven(true) {
  setCommandName(commandName());
  AddWholeClip<OfflineAudioResample>(this, clip, newDuration, [this](MIAudioProcessingCommand* c) { addCommand(c); });
}

bool MIResampleCommand::displaySetupDialog() {
  if (fLengthGiven)
    return true;
  // The resampler's own rule: a new length of 4096 frames or less is taken as Cancel.
  return frozenCheck() && askNewDuration("MIOfflineAudioResample", OfflineAudioResample::kShortestDialogDuration);
}

// Does not look at the kinds of clips. A selection in which the processing command counts no clips
// is turned away later, when askNewDuration returns false.
bool MIDirtyResamplerCommand::supportsSelection(const MIWSSelection* selection) { return IsObjectsOrSlice(selection); }

MIDirtyResamplerCommand::MIDirtyResamplerCommand(const MIWSSelection* selection) : MIDurationFamilyCommand(nullptr) {
  setCommandName(commandName());
  addProcessing(selection, OfflineAudioDirtyResampler::GetInstance());
  // The frozen check looks at the clips processed: kept as the command's selection.
  setSelection(selection);
}

MIDirtyResamplerCommand::MIDirtyResamplerCommand(MIObject* clip, VostTime newDuration) : fLengthGiven(true) {
  setCommandName(commandName());
  AddWholeClip<OfflineAudioDirtyResampler>(this, clip, newDuration,
                                           [this](MIAudioProcessingCommand* c) { addCommand(c); });
}

bool MIDirtyResamplerCommand::displaySetupDialog() {
  if (fLengthGiven)
    return true;
  return frozenCheck() && askNewDuration("MIOfflineAudioDirtyResampler");
}

bool MITimeStretchCommand::supportsSelection(const MIWSSelection* selection) {
  // The count of exactly one is also what allows objectAtIndex(0) to be read below.
  if (!IsObjectsOrSlice(selection) || selection->count() != 1)
    return false;
  const int32_t type = selection->objectAtIndex(0).object->getType();
  return type == kMITypeAudioClip || type == kMITypeVideoClip || type == kMITypeTextClip;
}

MITimeStretchCommand::MITimeStretchCommand(const MIWSSelection* selection) : MIDurationFamilyCommand(nullptr) {
  setCommandName(commandName());
  // The rule is repeated because the code below reads the first object. An unsupported selection,
  // null included, leaves a macro with a name but no sub-commands and no selection.
  if (!supportsSelection(selection))
    return;
  MIObject* object = selection->objectAtIndex(0).object.get();
  if (IsAudio(object)) {
    addProcessing(selection, OfflineAudioTimeStretch::GetInstance());
  } else {
    modifiedVideoHierarchy();
    if (const auto& make = MIProcessingFamilyVideoFactories::Get().timeStretch) {
      // With an objects selection both stay undefined, and the provisional end is taken from the
      // object: start 1000 and duration 500 give 1500. A slice from 200 to 700 gives 700.
      VostTime from = kVostUndefinedTime;
      VostTime to = kVostUndefinedTime;
      if (selection->type() == MIWSSelection::kTimeSliceType) {
        from = selection->startTime();
        to = selection->endxTime();
      }
      // The video command asks for its real new end in its own setup; until then the range
      // keeps its own end, in document time.
      const VostTime provisional = from != kVostUndefinedTime ? to : MIAbsoluteStart(object) + MIDuration(object);
      if (MICommand* video = make(object, from, to, provisional, selection)) {
        addCommand(video);
        takeOverFlagsOf(*video);
        video->release();
      }
    }
  }
  setSelection(selection);
}

// Keeping the clip in fObject marks this form for the setup, which then asks for no length. With a
// null clip the setup follows the selection path instead.
MITimeStretchCommand::MITimeStretchCommand(MIObject* clip, VostTime newDuration) : fObject(clip) {
  setCommandName(commandName());
  if (clip == nullptr)
    return;
  if (IsAudio(clip)) {
    AddWholeClip<OfflineAudioTimeStretch>(this, clip, newDuration,
                                          [this](MIAudioProcessingCommand* c) { addCommand(c); });
    // The callback above only adds the command and, unlike addProcessing, takes over no flags, so
    // the audio change is marked here.
    modifiedAudioHierarchy();
  } else if (IsVideo(clip) || clip->getType() == kMITypeTextClip) {
    if (const auto& make = MIProcessingFamilyVideoFactories::Get().timeStretchToDuration) {
      if (MICommand* video = make(clip, newDuration)) {
        addCommand(video);
        takeOverFlagsOf(*video);
        video->release();
      }
    }
  }
}

bool MITimeStretchCommand::displaySetupDialog() {
  // Unlike the resample commands with a given length, this form still asks about a frozen clip.
  if (fObject != nullptr)
    return CheckFrozenObjectAndAskIfUserWantsToContinue(fObject);
  if (!frozenCheck())
    return false;
  // An audio clip asks for its new length here; a video or text clip's command asks in
  // its own setup.
  if (processingCommand() != nullptr)
    return askNewDuration("MIOfflineAudioTimeStretch");
  // Reached when there is no audio processing command, so any length is asked for by the video
  // sub-command.
  return MIMacroCommand::displaySetupDialog();
}

VostObjCArchivable* MITimeStretchCommand::initFromArchive(VostArchiveHandler* handler) {
  // Clears the single-clip mark, so the setup of a command read from an archive works from its
  // selection.
  fObject = nullptr;
  return MIDurationFamilyCommand::initFromArchive(handler);
}

// --- keys and registration

namespace {

// Plain function pointers are enough, because the makers capture nothing. A maker returns a
// command created with new, which then belongs to the caller.
struct FamilyEntry {
  bool (*supports)(const MIWSSelection*);
  MICommand* (*make)(const MIWSSelection*);
};

template <class T>
FamilyEntry Entry() {
  return {&T::supportsSelection, [](const MIWSSelection* s) -> MICommand* { return new T(s); }};
}

// Built once, on first use. The keys are matched exactly, including case, and are separate from
// the archive class names; a new command of this family needs an entry here and a line in the
// registration function below.
const std::map<std::string, FamilyEntry>& Keys() {
  static const std::map<std::string, FamilyEntry> keys = {
      {"gain", Entry<MIGainCommand>()},
      {"normalize", Entry<MINormalizeCommand>()},
      {"adjustDCOffset", Entry<MIDCAdjustCommand>()},
      {"invertPhase", Entry<MIInvertPhaseCommand>()},
      {"loopsmooth", Entry<MILoopsmoothCommand>()},
      {"swapChannels", Entry<MISwapChannelsCommand>()},
      {"reverse", Entry<MIReverseCommand>()},
      {"fadeIn", Entry<MIFadeInCommand>()},
      {"fadeOut", Entry<MIFadeOutCommand>()},
      {"advancedFadeIn", Entry<MIAdvancedFadeInCommand>()},
      {"advancedFadeOut", Entry<MIAdvancedFadeOutCommand>()},
      {"silence", Entry<MISilenceCommand>()},
      {"insertSilence", Entry<MIInsertSilenceCommand>()},
      {"resample", Entry<MIResampleCommand>()},
      {"dirtyResampler", Entry<MIDirtyResamplerCommand>()},
      {"timeStretch", Entry<MITimeStretchCommand>()},
  };
  return keys;
}

}  // namespace

// An unknown key gives the same answer as an unsuitable selection; callers cannot tell the two
// apart.
bool MIProcessingFamilySupports(const std::string& key, const MIWSSelection* selection) {
  const auto it = Keys().find(key);
  return it != Keys().end() && it->second.supports(selection);
}

MICommand* MIMakeProcessingFamilyCommand(const std::string& key, const MIWSSelection* selection) {
  const auto it = Keys().find(key);
  // The rule is asked again here, so a caller that has not checked first gets null and no
  // half-built command.
  if (it == Keys().end() || !it->second.supports(selection))
    return nullptr;
  return it->second.make(selection);
}

// Has no guard of its own against repeated calls; MIRegisterProcessCommandClasses calls it from
// inside its std::call_once.
void MIRegisterProcessingFamilyClasses() {
  DivirizRegisterObjCClass<MIGainCommand>("MIGainCommand");
  DivirizRegisterObjCClass<MINormalizeCommand>("MINormalizeCommand");
  DivirizRegisterObjCClass<MIDCAdjustCommand>("MIDCAdjustCommand");
  DivirizRegisterObjCClass<MIInvertPhaseCommand>("MIInvertPhaseCommand");
  DivirizRegisterObjCClass<MILoopsmoothCommand>("MILoopsmoothCommand");
  DivirizRegisterObjCClass<MISwapChannelsCommand>("MISwapChannelsCommand");
  DivirizRegisterObjCClass<MIReverseCommand>("MIReverseCommand");
  DivirizRegisterObjCClass<MIFadeInCommand>("MIFadeInCommand");
  DivirizRegisterObjCClass<MIFadeOutCommand>("MIFadeOutCommand");
  DivirizRegisterObjCClass<MIAdvancedFadeInCommand>("MIAdvancedFadeInCommand");
  DivirizRegisterObjCClass<MIAdvancedFadeOutCommand>("MIAdvancedFadeOutCommand");
  DivirizRegisterObjCClass<MISilenceCommand>("MISilenceCommand");
  DivirizRegisterObjCClass<MIInsertSilenceCommand>("MIInsertSilenceCommand");
  DivirizRegisterObjCClass<MIResampleCommand>("MIResampleCommand");
  DivirizRegisterObjCClass<MIDirtyResamplerCommand>("MIDirtyResamplerCommand");
  DivirizRegisterObjCClass<MITimeStretchCommand>("MITimeStretchCommand");
}
