#pragma once
// The pass that keeps the interface tree in step with the transitions the document makes
// and drops while it lays out its working movie: mirrors of dropped transitions leave the
// tree, each new transition gets a mirror between its two clips. It runs after every
// command that changed the video hierarchy, and after its undo and redo; it is never put
// on the undo stack.
//
// The dropped transitions stay the document's released ones: each stays alive while an
// interface object still names it (a command may hold its old mirror, and destroys it with
// what it detached) and the pass deletes it once nothing does, unless a tree took it back,
// which then owns it.

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MICommand.h"

class MIDocumentPort;
class MIObject;

// Where the mirror of a transition between two clips lies: from the top of the second clip
// up to the bottom of the first; on the top of the higher one, as high as the gap between
// stacked clips, when they leave no room between them.
struct MITransitionPlace {
  MIVPos vpos = 0;
  MIVPos height = 0;
};
MITransitionPlace MIPlaceTransitionBetween(MIObject* first, MIObject* second);

class MIUpdateVideoTransitionsCommand : public MICommand {
public:
  MIUpdateVideoTransitionsCommand() = default;
  // The times are accepted and not used: the whole document is brought up to date.
  MIUpdateVideoTransitionsCommand(MIDocumentPort* document, VostTime from, VostTime to);

  std::string commandName() const override { return "Update Video Transitions"; }
  std::string archClassName() const override { return "MIUpdateVideoTransitionsCommand"; }

protected:
  ~MIUpdateVideoTransitionsCommand() override = default;
  long doIt() override;
  void undoIt() override { doIt(); }
  void redoIt() override { doIt(); }

private:
  MIDocumentPort* fDivirizDoc = nullptr;
};

// The runner's hook after a command, an undo or a redo: the pass, when the command changed
// the video hierarchy.
void MIAfterCommandHook(MIDocumentPort* document, const MICommand& command);
// One pass over the document, as the configure and creation commands' undos run it.
void MIRunVideoTransitionsPass(MIDocumentPort* document);
