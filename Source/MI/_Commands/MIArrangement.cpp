/*
 * Builds and runs the moves behind the four arrangements. MIArrange takes the selection from the
 * context, has MIMakeArrangeCommand turn it into one composite, and logs and runs that composite
 * only if there is one. The first object in selection order anchors a chain or an alignment, the
 * highest one anchors a stack, and the anchor gets no move. The other objects get one move each,
 * even when its offset is zero. Vertical positions grow upward, so stacking down means a smaller
 * vpos.
 */
#include "Source/MI/_Commands/MIArrangement.h"

#include <cstdint>
#include <limits>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICommandDispatch.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

const char* NameOf(MIArrangeKind kind) {
  switch (kind) {
    case MIArrangeKind::kChain: return "Chain";
    case MIArrangeKind::kStack: return "Stack";
    case MIArrangeKind::kAlignLeft: return "Align Left";
    case MIArrangeKind::kAlignRight: return "Align Right";
  }
  return "";
}

// The new parent is the object's present one, read when the command is built, so the move changes
// only the position.
void AddMove(MIMacroCommand& composite, MIObject* object, MIPoint offset) {
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand);
  move->setObject(object);
  move->setOffset(offset);
  move->setNewParent(object->parentObject());
  composite.addCommand(move.get());
}

MIVPos UpperEdge(const MIRect& r) { return MIMaxY(r); }

}  // namespace

// Recurses through MIHighestObject, which calls back here for each child, so nested containers are
// measured from the inside out. The origin stays and only the height is replaced: a container at
// vpos 20 whose highest child reaches 90 gets height 70.
MIRect MIStackingFrame(MIObject* object) {
  MIRect frame = object->absoluteModelFrame();
  if (!object->isContainer() || object->getChildren().empty())
    return frame;
  std::vector<MIObject*> children;
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    children.push_back(child.get());
  MIObject* highest = MIHighestObject(children);
  if (highest == nullptr)
    return frame;
  frame.size.height = UpperEdge(MIStackingFrame(highest)) - frame.origin.vpos;
  return frame;
}

MIObject* MIHighestObject(const std::vector<MIObject*>& objects) {
  MIObject* best = nullptr;
  MIVPos bestEdge = std::numeric_limits<MIVPos>::min() + 2;
  for (MIObject* object : objects) {
    const MIVPos edge = UpperEdge(MIStackingFrame(object));
    // The first object is taken whatever its edge, so the starting value of bestEdge never
    // decides; the strict comparison then keeps the earlier of two equal edges.
    if (best == nullptr || edge > bestEdge) {
      best = object;
      bestEdge = edge;
    }
  }
  return best;
}

MIRect MIStackRectUnderLowest(const MIRect& rect, const std::vector<MIRect>& placed) {
  MIRect result = rect;
  bool hit = false;
  for (const MIRect& p : placed) {
    // Strict on both sides: a clip ending at 10 and one starting at 10 do not overlap and may stay
    // at the same height.
    const bool overlaps = MIMinX(rect) < MIMaxX(p) && MIMinX(p) < MIMaxX(rect);
    // Compares with the running result, so the lowest bottom wins whatever the order of the placed
    // frames. With a frame at vpos 50, height 10, and placed bottoms at 60 and 40, the 60 is
    // passed over, the 40 is taken and the result is 30.
    if (overlaps && MIMinY(p) <= MIMinY(result)) {
      result.origin.vpos = MIMinY(p);
      hit = true;
    }
  }
  if (hit)
    result.origin.vpos -= MIHeight(rect);
  return result;
}

VostObjCPtr<MIMacroCommand> MIMakeArrangeCommand(MIArrangeKind kind, const MIWSSelection* selection) {
  if (selection == nullptr)
    return {};
  // Transitions go first: anchoring on one would skip the object after it.
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->discardVideoTransitions();
  std::vector<MIObject*> objects;
  for (const MISelectionEntry& entry : own->objArray())
    objects.push_back(entry.object.get());
  // Counted after the transitions are gone: one clip selected with two transitions gives no
  // command.
  if (objects.size() < 2)
    return {};
  auto composite = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand);
  composite->setCommandName(NameOf(kind));
  switch (kind) {
    case MIArrangeKind::kChain: {
      // The running end after the moves. With A at 0 lasting 10, B at 25 lasting 5 and C at 12
      // lasting 4, B moves by -15 to 10, the end becomes 15, and C moves by +3.
      VostTime end = MIAbsoluteStart(objects[0]) + MIDuration(objects[0]);
      for (size_t i = 1; i < objects.size(); ++i) {
        const VostTime start = MIAbsoluteStart(objects[i]);
        AddMove(*composite, objects[i], MIPoint{end - start, 0});
        end += MIDuration(objects[i]);
      }
      composite->modifiedAudioHierarchy();
      composite->modifiedVideoHierarchy();
      composite->overviewNeedsUpdate();
      break;
    }
    case MIArrangeKind::kAlignLeft:
    case MIArrangeKind::kAlignRight: {
      const bool right = kind == MIArrangeKind::kAlignRight;
      const VostTime reference = MIAbsoluteStart(objects[0]) + (right ? MIDuration(objects[0]) : 0);
      for (size_t i = 1; i < objects.size(); ++i) {
        const VostTime edge = MIAbsoluteStart(objects[i]) + (right ? MIDuration(objects[i]) : 0);
        AddMove(*composite, objects[i], MIPoint{reference - edge, 0});
      }
      break;
    }
    case MIArrangeKind::kStack: {
      // Frames are read once: nothing moves until the composite runs.
      std::vector<MIRect> frames;
      frames.reserve(objects.size());
      for (MIObject* object : objects)
        frames.push_back(MIStackingFrame(object));
      std::vector<bool> done(objects.size(), false);
      std::vector<MIRect> placed;
      placed.reserve(objects.size());
      // Going from the highest down means each object is fitted under frames already in their
      // final place. With bottoms and heights A 50/20, C 55/10 and B 40/10, all overlapping in
      // time, A stays, C goes to 40 and B to 30.
      for (size_t round = 0; round < objects.size(); ++round) {
        // The highest remaining object; the earlier in the selection on a tie.
        size_t highest = objects.size();
        for (size_t i = 0; i < objects.size(); ++i)
          if (!done[i] && (highest == objects.size() || UpperEdge(frames[i]) > UpperEdge(frames[highest])))
            highest = i;
        done[highest] = true;
        const MIRect& frame = frames[highest];
        if (round == 0) {
          // The highest object stays where it is.
          placed.push_back(frame);
          continue;
        }
        const MIRect stacked = MIStackRectUnderLowest(frame, placed);
        // The moved frame is recorded, not the original, because later objects must clear the new
        // position.
        placed.push_back(stacked);
        AddMove(*composite, objects[highest], MIPoint{0, stacked.origin.vpos - frame.origin.vpos});
      }
      break;
    }
  }
  return composite;
}

bool MIArrange(MIArrangeKind kind, MICommandDispatchContext& context) {
  VostObjCPtr<MIWSSelection> selection = VostObjCPtr<MIWSSelection>::Retain(context.selection());
  VostObjCPtr<MIMacroCommand> composite = MIMakeArrangeCommand(kind, selection.get());
  if (!composite)
    return false;
  // Logged before the composite runs, so the log shows the selection as it was when the command
  // was given.
  LogUserCommand(NameOf(kind));
  PrintSelection(selection.get());
  context.doCmd(composite.get());
  return true;
}
