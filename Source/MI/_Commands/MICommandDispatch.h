#pragma once
// Edits asked for by name. A command key ("cut", "mute", "freezeSelection") names a row of
// one table: the command class, whether that class accepts the current selection, how the
// command is made, and what the row logs and does besides the standard sequence (ask the
// class, make the command, let it show its setup dialog, log its name and the selection,
// hand it to the document). Menu actions, key equivalents and representations all come
// through here, so a refused selection or a cancelled dialog ends every road the same way:
// nothing logged, nothing run. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MICommand;
class MIDocumentPort;
class MIWSSelection;

// What the dispatcher reads and drives: the front timeline window's selection and
// document. The application implements it over its main view controller; tests over a tree.
class MICommandDispatchContext {
public:
  virtual ~MICommandDispatchContext() = default;
  // The current selection; null when there is no timeline window.
  virtual MIWSSelection* selection() = 0;
  // The document the commands run in; null when there is none.
  virtual MIDocumentPort* documentPort() = 0;
  // Runs the command for undo (the document's doCmd); the answer is not looked at.
  virtual long doCmd(MICommand* command) = 0;
  // The timeline's place for new objects (play-bar time, middle of the visible area).
  virtual MIPoint newObjectLocation() { return {}; }
  virtual void scrollToNewObject() {}
};

// How a row writes its log line(s) before the selection line.
enum class MICommandLogKind : uint8_t {
  kCommandName,  // the command's name
  kRename,       // "Rename %s in %s", and no selection line
  kSplit,        // "Split at %lld" (frames)
  kPictFromFrame,  // "Create Still Pict From Frame at %lld" (frames)
  kDuplicateMany,  // two lines with the chosen counts and increments
};

// How a row's command is made.
enum class MICommandSequence : uint8_t {
  kStandard,
  // Made on the document; positioned at the new-object place when nothing is selected, run
  // before it is logged, and the view scrolls to it even when its dialog was cancelled.
  kCreateVideoProcessor,
};

// One row of the key table.
struct MICommandKeyRow {
  const char* key;
  // The command class the key creates (for logs and tests).
  const char* className;
  // Whether the class accepts the selection (null selection included) in the document
  // (null when unknown). Null: the class is not part of this build, and the key refuses
  // every selection.
  bool (*supports)(const MIWSSelection* selection, MIDocumentPort* document);
  // Makes the command on the selection; null when it cannot be made.
  VostObjCPtr<MICommand> (*make)(const MIWSSelection* selection, MICommandDispatchContext& context);
  MICommandLogKind log = MICommandLogKind::kCommandName;
  // After the command ran: every main window redraws when object-grid lines show.
  bool objectGridRedraw = false;
  MICommandSequence sequence = MICommandSequence::kStandard;
  // The time a kSplit or kPictFromFrame line prints.
  VostTime (*logTime)(const MICommand& command) = nullptr;
  // Where a kCreateVideoProcessor command is put when nothing is selected.
  void (*setPosition)(MICommand& command, MIPoint position) = nullptr;
  // Of the freeze row: whether the selection is to be rendered (else un-rendered).
  bool (*renders)(const MIWSSelection* selection) = nullptr;
};

// The table, in comparison order (47 rows).
const std::vector<MICommandKeyRow>& MICommandKeyTable();
// The row of the key (exact, case-sensitive), or null.
const MICommandKeyRow* MIFindCommandKeyRow(std::string_view key);
// Whether the key's class accepts the selection in the document; false for an unknown key.
bool MICommandKeySupportsSelection(std::string_view key, const MIWSSelection* selection,
                                   MIDocumentPort* document = nullptr);

// Runs the key on the context; true when a command was handed to the document. An unknown
// key, a refused selection and a cancelled dialog do nothing at all.
bool MIExecuteCommandKey(std::string_view key, MICommandDispatchContext& context);
// The same for one row, which need not be in the table.
bool MIExecuteCommandRow(const MICommandKeyRow& row, MICommandDispatchContext& context);

// The dispatcher of the front window, for callers that have no context of their own (a
// representation's double click sends "editTextClip" through it). Not owned; null for none.
void MISetCurrentCommandDispatchContext(MICommandDispatchContext* context);
MICommandDispatchContext* MICurrentCommandDispatchContext();
// MIExecuteCommandKey on the current context; false when there is none.
bool MIExecuteCommand(std::string_view key);
