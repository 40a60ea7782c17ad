/*
 * Turns a text key into a command that is checked, set up, logged and run. A fixed table gives
 * each key the functions that test the selection and build the command, plus what the log and any
 * special sequence need. Running a row follows a strict order: the row must be complete, the
 * selection supported, the command built and its dialog accepted before the context is asked to do
 * it. Creating a video processor takes its own path, which can also place the new object and
 * scroll to it. Callers without a context at hand use one that has been registered beforehand.
 */
#include "Source/MI/_Commands/MICommandDispatch.h"

#include <cstdio>

#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIClipCreationCommands.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MICollapseCommands.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIDuplicateCommands.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIMergeCommand.h"
#include "Source/MI/_Commands/MIProcessingFamily.h"
#include "Source/MI/_Commands/MILockCommands.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/MI/_Commands/MIMuteCommands.h"
#include "Source/MI/_Commands/MIResizeCommands.h"
#include "Source/MI/_Commands/MISplitCommands.h"
#include "Source/MI/_Commands/MIStillClipCommand.h"
#include "Source/MI/_Commands/MITextClipCommands.h"
#include "Source/MI/_Commands/MIVideoEffectCommands.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Borrowed, never owned: whoever registers a context must replace it or set null before the
// context goes away, because MIExecuteCommand uses the pointer as it is.
MICommandDispatchContext* gCurrentContext = nullptr;

template <class T>
bool Supports(const MIWSSelection* selection, MIDocumentPort*) {
  // Gives the one-argument test of a command class the two-argument form the table holds; the
  // document is dropped.
  return T::supportsSelection(selection);
}

bool SupportsPictFromFrame(const MIWSSelection* selection, MIDocumentPort* document) {
  return document != nullptr && MICreatePictFromFrameCommand::supportsSelection(selection, document);
}

VostObjCPtr<MICommand> MakePictFromFrame(const MIWSSelection* selection, MICommandDispatchContext& context) {
  return VostObjCPtr<MICommand>::Adopt(new MICreatePictFromFrameCommand(selection, context.documentPort()));
}

VostTime PictTime(const MICommand& command) {
  // The cast is unchecked. It holds because the table pairs this function with the maker of the
  // same class; beside another maker it would read the wrong kind of object.
  return static_cast<const MICreatePictFromFrameCommand&>(command).pictTime();
}

VostObjCPtr<MICommand> MakeTextClip(const MIWSSelection* selection, MICommandDispatchContext& context) {
  // Needs a maker of its own because this constructor takes the document too, and takes it before
  // the selection.
  return VostObjCPtr<MICommand>::Adopt(new MICreateTextClipCommand(context.documentPort(), selection));
}

VostObjCPtr<MICommand> MakeVideoProcessor(const MIWSSelection* selection, MICommandDispatchContext& context) {
  return VostObjCPtr<MICommand>::Adopt(new MICreateVideoProcessorCommand(context.documentPort(), selection));
}

void PlaceVideoProcessor(MICommand& command, MIPoint position) {
  static_cast<MICreateVideoProcessorCommand&>(command).setPosition(position);
}

// The standard initialiser: the command on the selection.
template <class T>
VostObjCPtr<MICommand> Standard(const MIWSSelection* selection, MICommandDispatchContext&) {
  // Fits the classes that can be built from the selection alone; the others have makers of their
  // own.
  return VostObjCPtr<MICommand>::Adopt(new T(selection));
}

VostObjCPtr<MICommand> MakeCopy(const MIWSSelection* selection, MICommandDispatchContext&) {
  // No clipboard given: the command copies into the application's.
  return VostObjCPtr<MICommand>::Adopt(new MICopyCommand(selection, nullptr));
}

VostObjCPtr<MICommand> MakePaste(const MIWSSelection* selection, MICommandDispatchContext& context) {
  return VostObjCPtr<MICommand>::Adopt(new MIPasteCommand(selection, context.documentPort()));
}

VostObjCPtr<MICommand> MakeDeleteContainer(const MIWSSelection* selection, MICommandDispatchContext&) {
  VostObjCPtr<MIDeleteContainerCommand> command = MIDeleteContainerCommand::withSelection(selection);
  // The local pointer lets go of the command on return, so the answer takes a hold of its own.
  return VostObjCPtr<MICommand>::Retain(command.get());
}

VostObjCPtr<MICommand> MakeAllOn(const MIWSSelection* selection, MICommandDispatchContext& context) {
  return VostObjCPtr<MICommand>::Adopt(new MIAllOnCommand(selection, context.documentPort()));
}

VostTime SplitTime(const MICommand& command) { return static_cast<const MISplitCommand&>(command).splitTime(); }

using Log = MICommandLogKind;

std::vector<MICommandKeyRow> BuildTable() {
  // Fields go by position: key, class name, selection test, maker, log kind, grid redraw flag,
  // sequence, time getter, position setter, and last the render query that the freeze row gives. A
  // row may stop early and leave the rest to the row type's defaults, but a later field can be
  // given only with all those before it, which is why the freeze row spells out two nulls. The log
  // kind must suit the maker's class, since LogCommand casts by it. Keys are compared exactly, so
  // the space in "all on" counts.
  return {
      {"cut", "MICutCommand", &Supports<MICutCommand>, &Standard<MICutCommand>},
      {"copy", "MICopyCommand", &Supports<MICopyCommand>, &MakeCopy},
      {"paste", "MIPasteCommand", &Supports<MIPasteCommand>, &MakePaste},
      {"del", "MIDeleteCommand", &Supports<MIDeleteCommand>, &Standard<MIDeleteCommand>},
      {"rename", "MIRenameCommand", &Supports<MIRenameCommand>, &Standard<MIRenameCommand>, Log::kRename},
      {"reverse", "MIReverseCommand", &Supports<MIReverseCommand>, &Standard<MIReverseCommand>},
      {"silence", "MISilenceCommand", &Supports<MISilenceCommand>, &Standard<MISilenceCommand>},
      {"insertSilence", "MIInsertSilenceCommand", &Supports<MIInsertSilenceCommand>, &Standard<MIInsertSilenceCommand>},
      {"normalize", "MINormalizeCommand", &Supports<MINormalizeCommand>, &Standard<MINormalizeCommand>},
      {"deleteContainer", "MIDeleteContainerCommand", &Supports<MIDeleteContainerCommand>, &MakeDeleteContainer},
      {"gain", "MIGainCommand", &Supports<MIGainCommand>, &Standard<MIGainCommand>},
      {"changeVirtualAudioOutput", "MIChangeVAOCommand", &Supports<MIChangeVAOCommand>,
       &Standard<MIChangeVAOCommand>},
      {"shrinkToFit", "MIShrinkToFitCommand", &Supports<MIShrinkToFitCommand>, &Standard<MIShrinkToFitCommand>},
      {"collapse", "MICollapseCommand", &Supports<MICollapseCommand>, &Standard<MICollapseCommand>},
      {"expand", "MIExpandCommand", &Supports<MIExpandCommand>, &Standard<MIExpandCommand>},
      {"dirtyResampler", "MIDirtyResamplerCommand", &Supports<MIDirtyResamplerCommand>, &Standard<MIDirtyResamplerCommand>},
      {"resample", "MIResampleCommand", &Supports<MIResampleCommand>, &Standard<MIResampleCommand>},
      {"timeStretch", "MITimeStretchCommand", &Supports<MITimeStretchCommand>, &Standard<MITimeStretchCommand>},
      {"trim", "MITrimCommand", &Supports<MITrimCommand>, &Standard<MITrimCommand>},
      {"mute", "MIMuteCommand", &Supports<MIMuteCommand>, &Standard<MIMuteCommand>},
      {"unmute", "MIUnMuteCommand", &Supports<MIUnMuteCommand>, &Standard<MIUnMuteCommand>},
      {"merge", "MIMergeCommand", &Supports<MIMergeCommand>, &Standard<MIMergeCommand>},
      {"advancedFadeIn", "MIAdvancedFadeInCommand", &Supports<MIAdvancedFadeInCommand>, &Standard<MIAdvancedFadeInCommand>},
      {"advancedFadeOut", "MIAdvancedFadeOutCommand", &Supports<MIAdvancedFadeOutCommand>, &Standard<MIAdvancedFadeOutCommand>},
      {"fadeIn", "MIFadeInCommand", &Supports<MIFadeInCommand>, &Standard<MIFadeInCommand>},
      {"fadeOut", "MIFadeOutCommand", &Supports<MIFadeOutCommand>, &Standard<MIFadeOutCommand>},
      {"swapChannels", "MISwapChannelsCommand", &Supports<MISwapChannelsCommand>, &Standard<MISwapChannelsCommand>},
      {"adjustDCOffset", "MIDCAdjustCommand", &Supports<MIDCAdjustCommand>, &Standard<MIDCAdjustCommand>},
      {"invertPhase", "MIInvertPhaseCommand", &Supports<MIInvertPhaseCommand>, &Standard<MIInvertPhaseCommand>},
      {"all on", "MIAllOnCommand", &Supports<MIAllOnCommand>, &MakeAllOn},
      {"solo", "MISoloCommand", &Supports<MISoloCommand>, &Standard<MISoloCommand>},
      {"split", "MISplitCommand", &Supports<MISplitCommand>, &Standard<MISplitCommand>, Log::kSplit, false,
       MICommandSequence::kStandard, &SplitTime},
      {"pictFromFrame", "MICreatePictFromFrameCommand", &SupportsPictFromFrame, &MakePictFromFrame, Log::kPictFromFrame,
       true, MICommandSequence::kStandard, &PictTime},
      {"freezeSelection", "MIFreezeCommand", &Supports<MIFreezeCommand>, &Standard<MIFreezeCommand>,
       Log::kCommandName, false, MICommandSequence::kStandard, nullptr, nullptr, &MIFreezeCommand::isRenderCommand},
      {"djSwitch", "MIDJSwitchCommand", &Supports<MIDJSwitchCommand>, &Standard<MIDJSwitchCommand>},
      {"loopsmooth", "MILoopsmoothCommand", &Supports<MILoopsmoothCommand>, &Standard<MILoopsmoothCommand>},
      {"duplicateMany", "MIDuplicateManyCommand", &Supports<MIDuplicateManyCommand>,
       &Standard<MIDuplicateManyCommand>, Log::kDuplicateMany},
      {"crop", "MICropCommand", &Supports<MICropCommand>, &Standard<MICropCommand>},
      {"duplicate", "MIDuplicateCommand", &Supports<MIDuplicateCommand>, &Standard<MIDuplicateCommand>},
      {"createClipFromSelection", "MICreateClipFromSelectionCommand", &Supports<MICreateClipFromSelectionCommand>,
       &Standard<MICreateClipFromSelectionCommand>, Log::kCommandName, true},
      {"lock", "MILockToTimelineCommand", &Supports<MILockToTimelineCommand>, &Standard<MILockToTimelineCommand>},
      {"unlock", "MIUnlockToTimelineCommand", &Supports<MIUnlockToTimelineCommand>,
       &Standard<MIUnlockToTimelineCommand>},
      {"createTextClip", "MICreateTextClipCommand", &Supports<MICreateTextClipCommand>, &MakeTextClip},
      {"createVideoProc", "MICreateVideoProcessorCommand", &Supports<MICreateVideoProcessorCommand>, &MakeVideoProcessor,
       Log::kCommandName, true, MICommandSequence::kCreateVideoProcessor, nullptr, &PlaceVideoProcessor},
      {"configureTransition", "MIConfigureTransitionCommand", &Supports<MIConfigureTransitionCommand>,
       &Standard<MIConfigureTransitionCommand>},
      {"configureVideoEffect", "MIConfigureVideoEffectCommand", &Supports<MIConfigureVideoEffectCommand>,
       &Standard<MIConfigureVideoEffectCommand>},
      {"editTextClip", "MIEditTextCommand", &Supports<MIEditTextCommand>, &Standard<MIEditTextCommand>},
  };
}

// Times in log texts are whole frames, all 64 bits of them: a document runs past the 32-bit
// range after 12 hours 25 minutes at 48 kHz.
long long Frames(VostTime t) { return static_cast<long long>(t); }

void LogCommand(const MICommandKeyRow& row, MICommand& command, const MIWSSelection* selection) {
  switch (row.log) {
    case Log::kCommandName:
      LogUserCommand(command.commandName().c_str());
      break;
    case Log::kRename: {
      auto& rename = static_cast<MIRenameCommand&>(command);
      LogUserCommandF("Rename %s in %s", rename.oldName().c_str(), rename.newBaseName().c_str());
      return;  // no selection line
    }
    case Log::kSplit:
      LogUserCommandF("Split at %lld", Frames(row.logTime(command)));
      break;
    case Log::kPictFromFrame:
      LogUserCommandF("Create Still Pict From Frame at %lld", Frames(row.logTime(command)));
      break;
    case Log::kDuplicateMany: {
      auto& many = static_cast<MIDuplicateManyCommand&>(command);
      // The settings take two lines, and the selection follows as for the other kinds but rename.
      // Three duplications kept inside the container give "Duplicate Many 3 times (keep inside
      // container = 1)".
      LogUserCommandF("Duplicate Many %d times (keep inside container = %d)",
                      static_cast<int>(many.getNumberOfDuplications()), many.isKeepInsideContainer() ? 1 : 0);
      LogUserCommandF("Chained = %d, horizontal inc = %lld, stacked = %d, vertical inc = %d",
                      many.isChainedHorizontaly() ? 1 : 0, Frames(many.getHorizontalTimeInc()),
                      many.isStackedVerticaly() ? 1 : 0, many.getVerticalPixelsInc());
      break;
    }
  }
  // What gets printed is the selection the caller passes: the standard path gives the one the
  // command was made on, the video processor path the one current after the run.
  PrintSelection(selection);
}

// A row runs only when everything it reads is there.
bool Usable(const MICommandKeyRow& row) {
  if (row.supports == nullptr || row.make == nullptr)
    return false;
  // Only these two kinds make LogCommand call logTime, and it does so without a null check, so
  // other rows may leave it null. A split row without it is refused both when the key is tested
  // and when it is run.
  if ((row.log == Log::kSplit || row.log == Log::kPictFromFrame) && row.logTime == nullptr)
    return false;
  return row.sequence != MICommandSequence::kCreateVideoProcessor || row.setPosition != nullptr;
}

void ObjectGridRedraw() {
  MIAppServices* app = MIAppServices::Get();
  // Either bit is enough: a mask of 5 contains the 4 and redraws, a mask of 3 contains neither and
  // does not.
  if (app != nullptr && (app->gridShowMask() & (4 | 8)) != 0)
    app->redrawAllMainWindows();
}

bool RunCreateVideoProcessor(const MICommandKeyRow& row, MICommandDispatchContext& context) {
  VostObjCPtr<MIWSSelection> held = VostObjCPtr<MIWSSelection>::Retain(context.selection());
  const MIWSSelection* selection = held.get();
  if (!row.supports(selection, context.documentPort()))
    return false;
  // Judged before the command runs, since running it may change what is selected; the placing
  // before and the scrolling after then follow the same answer.
  const bool empty = selection == nullptr || selection->count() == 0;
  VostObjCPtr<MICommand> command = row.make(selection, context);
  bool ran = false;
  if (command && command->displaySetupDialog()) {
    // With nothing selected the position comes from the context, and it is set before doCmd so
    // that the command runs with it. With a selection the command keeps the position it has.
    if (empty)
      row.setPosition(*command, context.newObjectLocation());
    context.doCmd(command.get());
    // Unlike the standard path, this one logs after the run, with the selection the context has by
    // then, and redraws without looking at the row's flag.
    LogCommand(row, *command, context.selection());
    ObjectGridRedraw();
    ran = true;
  }
  if (empty)
    context.scrollToNewObject();
  return ran;
}

}  // namespace

const std::vector<MICommandKeyRow>& MICommandKeyTable() {
  // Built on the first call and never changed afterwards, so the row pointers that
  // MIFindCommandKeyRow hands out stay valid while the program runs.
  static const std::vector<MICommandKeyRow> table = BuildTable();
  return table;
}

const MICommandKeyRow* MIFindCommandKeyRow(std::string_view key) {
  // A plain search from the top: the case must match ("Cut" finds nothing, "cut" finds the first
  // row), and of two rows with the same key only the first would be found.
  for (const MICommandKeyRow& row : MICommandKeyTable())
    if (key == row.key)
      return &row;
  return nullptr;
}

bool MICommandKeySupportsSelection(std::string_view key, const MIWSSelection* selection, MIDocumentPort* document) {
  const MICommandKeyRow* row = MIFindCommandKeyRow(key);
  // Usable comes before the call because supports may be null in an incomplete row. No command is
  // built here, so no dialog of one is shown.
  return row != nullptr && Usable(*row) && row->supports(selection, document);
}

bool MIExecuteCommandKey(std::string_view key, MICommandDispatchContext& context) {
  const MICommandKeyRow* row = MIFindCommandKeyRow(key);
  return row != nullptr && MIExecuteCommandRow(*row, context);
}

// True means that the command was handed to the context, not that it succeeded: the outcome of
// doCmd is not looked at. False covers an incomplete row, an unsupported selection, a maker that
// gave nothing and a cancelled dialog.
bool MIExecuteCommandRow(const MICommandKeyRow& row, MICommandDispatchContext& context) {
  if (!Usable(row))
    return false;
  if (row.sequence == MICommandSequence::kCreateVideoProcessor)
    return RunCreateVideoProcessor(row, context);
  // The selection may be replaced while the command runs; the one it was made on stays alive.
  VostObjCPtr<MIWSSelection> held = VostObjCPtr<MIWSSelection>::Retain(context.selection());
  if (!row.supports(held.get(), context.documentPort()))
    return false;
  VostObjCPtr<MICommand> command = row.make(held.get(), context);
  if (!command || !command->displaySetupDialog())
    return false;
  // Logged after the dialog, when the user's choices are in the command, and before the run, so
  // that the log describes the selection before the edit changes it.
  LogCommand(row, *command, held.get());
  context.doCmd(command.get());
  if (row.objectGridRedraw)
    ObjectGridRedraw();
  return true;
}

void MISetCurrentCommandDispatchContext(MICommandDispatchContext* context) { gCurrentContext = context; }

MICommandDispatchContext* MICurrentCommandDispatchContext() { return gCurrentContext; }

bool MIExecuteCommand(std::string_view key) {
  // With no context registered the key is not even looked up and the answer is false.
  return gCurrentContext != nullptr && MIExecuteCommandKey(key, *gCurrentContext);
}
