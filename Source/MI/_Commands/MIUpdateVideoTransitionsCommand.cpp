#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"

namespace {

// Finds the mirrors of workspace objects in the live tree: a walk per object while few
// are asked for, one index of the whole tree when many are.
class MirrorFinder {
public:
  explicit MirrorFinder(MIObject* root) : fRoot(root) {}

  MIObject* find(const TVostWSObj* object) {
    if (fRoot == nullptr || object == nullptr)
      return nullptr;
    if (++fAsked <= kWalksBeforeIndex && fIndex.empty())
      return fRoot->findObjectRecursively(object);
    if (fIndex.empty() || fStale)
      build();
    const auto found = fIndex.find(object);
    return found == fIndex.end() ? nullptr : found->second;
  }
  void add(MIObject* mirror) {
    if (!fIndex.empty())
      fIndex[mirror->WSObject()] = mirror;
  }

private:
  static constexpr int kWalksBeforeIndex = 4;
  void build() {
    fIndex.clear();
    std::vector<MIObject*> all;
    fRoot->putAllFamilyInFlatArrayIncludingSelf(&all);
    fIndex.reserve(all.size());
    for (MIObject* o : all)
      fIndex.emplace(o->WSObject(), o);
    fStale = false;
  }

  MIObject* fRoot;
  int fAsked = 0;
  bool fStale = false;
  std::unordered_map<const TVostWSObj*, MIObject*> fIndex;
};

}  // namespace

MITransitionPlace MIPlaceTransitionBetween(MIObject* first, MIObject* second) {
  const MIVPos secondTop = second->getVerticalPos() + second->getHeight();
  const MIVPos room = first->getVerticalPos() - secondTop;
  if (room > 0)
    return {secondTop, room};
  // Clips that touch or overlap leave no room between them: there the cross fade would be
  // drawn nowhere and could never be chosen. It lies on the top of the higher clip instead,
  // as high as the gap between clips stacked by an import.
  const MIVPos firstTop = first->getVerticalPos() + first->getHeight();
  return {std::max(firstTop, secondTop), kBetweenClipsHeight};
}

MIUpdateVideoTransitionsCommand::MIUpdateVideoTransitionsCommand(MIDocumentPort* document, VostTime, VostTime)
    : fDivirizDoc(document) {}

long MIUpdateVideoTransitionsCommand::doIt() {
  MIDocumentPort* document = fDivirizDoc;
  TVostDoc* doc = document != nullptr ? document->vostDocument() : nullptr;
  if (doc == nullptr)
    return kMICommandDone;
  // The working movie is brought up to date first, so that both lists are current.
  if (TVostMasterMovie* movie = doc->GetMasterMovie())
    movie->RebuildMasterMovie();
  MirrorFinder finder(document->topLevelContainer());

  // Mirrors taken out here are held until the pass ends: the list of recently detached
  // objects may not hold them. The released transitions stay the document's: a mirror that
  // an undo record holds may be destroyed with that record, its transition with it.
  std::vector<VostObjCPtr<MIObject>> detached;
  if (doc->GetReleasedTransitionsCount() > 0) {
    const std::vector<MIObject*> recent = document->objectsSetOuttaHierarchyRecently();
    for (long r = 0; r < doc->GetReleasedTransitionsCount(); ++r) {
      TVideoXFadeEffect* transition = doc->GetReleasedTransition(r);
      MIObject* mirror = finder.find(transition);
      for (size_t i = 0; mirror == nullptr && i < recent.size(); ++i)
        mirror = recent[i]->findObjectRecursively(transition);
      if (mirror != nullptr && mirror->isInHierarchy()) {
        detached.push_back(VostObjCPtr<MIObject>::Retain(mirror));
        mirror->setOuttaHierarchy();
      }
      // Made and dropped within one command: it gets no mirror.
      doc->ForgetTransitionInUse(transition);
    }
  }
  document->clearObjectsSetOuttaHierarchyRecently();

  std::vector<TVideoXFadeEffect*> unplaced;
  while (doc->GetTransitionsInUseCount() > 0) {
    TVideoXFadeEffect* transition = doc->GetTransitionInUse(0);
    doc->ForgetTransitionInUse(transition);
    if (transition == nullptr || transition->GetParent() == nullptr || finder.find(transition) != nullptr)
      continue;
    MIObject* first = finder.find(transition->GetFirstObject());
    MIObject* second = finder.find(transition->GetSecondObject());
    MIObject* parent = second != nullptr ? second->parentObject() : nullptr;
    // A transition whose clips have no mirror yet is left for a later pass.
    if (first == nullptr || parent == nullptr) {
      unplaced.push_back(transition);
      continue;
    }
    auto mirror = VostObjCPtr<MIObject>::Adopt(new MIObject(transition));
    mirror->setDivirizDoc(document);
    const MITransitionPlace place = MIPlaceTransitionBetween(first, second);
    mirror->setVerticalPos(place.vpos);
    mirror->setHeight(place.height);
    parent->addChild(mirror.get());
    mirror->createAllRepresentations();
    mirror->setRepresentationsNeedDisplay();
    finder.add(mirror.get());
  }
  for (TVideoXFadeEffect* transition : unplaced)
    doc->AddTransitionInUse(transition);
  detached.clear();
  // What nothing names any more goes; what a command's mirror still names waits for it.
  doc->DeleteReleasedTransitions(false);
  return kMICommandDone;
}

void MIRunVideoTransitionsPass(MIDocumentPort* document) {
  auto pass = VostObjCPtr<MIUpdateVideoTransitionsCommand>::Adopt(
      new MIUpdateVideoTransitionsCommand(document, kVostUndefinedTime, kVostUndefinedTime));
  pass->_doIt();
}

void MIAfterCommandHook(MIDocumentPort* document, const MICommand& command) {
  if (command.hasModifiedVideoHierarchy())
    MIRunVideoTransitionsPass(document);
}
