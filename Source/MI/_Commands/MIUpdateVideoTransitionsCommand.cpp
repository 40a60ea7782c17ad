#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"

namespace {

// The dropped transitions drained by the passes, by document (GUI thread only).
std::map<const TVostDoc*, std::vector<std::unique_ptr<TVideoXFadeEffect>>>& KeptTransitions() {
  static std::map<const TVostDoc*, std::vector<std::unique_ptr<TVideoXFadeEffect>>> kept;
  return kept;
}

// Lets go of what a tree took back and deletes what nothing names any more; with
// `closing`, everything still out of a tree goes.
void PruneKept(const TVostDoc* doc, bool closing) {
  auto& all = KeptTransitions();
  const auto found = all.find(doc);
  if (found == all.end())
    return;
  std::vector<std::unique_ptr<TVideoXFadeEffect>>& kept = found->second;
  std::erase_if(kept, [closing](std::unique_ptr<TVideoXFadeEffect>& transition) {
    if (transition->GetParent() != nullptr) {
      // Back in a tree, which owns it now.
      (void)transition.release();
      return true;
    }
    if (closing || transition->GetMIObjectRefCount() == 0) {
      transition.reset();
      return true;
    }
    return false;
  });
  if (kept.empty())
    all.erase(found);
}

void Keep(const TVostDoc* doc, std::unique_ptr<TVideoXFadeEffect> transition) {
  std::vector<std::unique_ptr<TVideoXFadeEffect>>& kept = KeptTransitions()[doc];
  for (const std::unique_ptr<TVideoXFadeEffect>& k : kept) {
    if (k.get() == transition.get()) {
      // Released a second time after a tree took it back: kept once.
      (void)transition.release();
      return;
    }
  }
  kept.push_back(std::move(transition));
}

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

MIUpdateVideoTransitionsCommand::MIUpdateVideoTransitionsCommand(MIDocumentPort* document, VostTime, VostTime)
    : fDivirizDoc(document) {}

void MIUpdateVideoTransitionsCommand::ReleaseKeptTransitions(TVostDoc* doc) {
  if (doc == nullptr)
    return;
  // What is still listed as released is drained first, so that it is deleted once, here.
  for (std::unique_ptr<TVideoXFadeEffect>& transition : doc->TakeReleasedTransitions())
    Keep(doc, std::move(transition));
  PruneKept(doc, true);
}

long MIUpdateVideoTransitionsCommand::KeptTransitionCount(const TVostDoc* doc) {
  const auto found = KeptTransitions().find(doc);
  return found == KeptTransitions().end() ? 0 : static_cast<long>(found->second.size());
}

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
  // objects may not hold them.
  std::vector<VostObjCPtr<MIObject>> detached;
  if (doc->GetReleasedTransitionsCount() > 0) {
    const std::vector<MIObject*> recent = document->objectsSetOuttaHierarchyRecently();
    for (std::unique_ptr<TVideoXFadeEffect>& transition : doc->TakeReleasedTransitions()) {
      MIObject* mirror = finder.find(transition.get());
      for (size_t i = 0; mirror == nullptr && i < recent.size(); ++i)
        mirror = recent[i]->findObjectRecursively(transition.get());
      if (mirror != nullptr && mirror->isInHierarchy()) {
        detached.push_back(VostObjCPtr<MIObject>::Retain(mirror));
        mirror->setOuttaHierarchy();
      }
      // Made and dropped within one command: it gets no mirror.
      doc->ForgetTransitionInUse(transition.get());
      Keep(doc, std::move(transition));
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
    mirror->setVerticalPos(second->getVerticalPos() + second->getHeight());
    mirror->setHeight(first->getVerticalPos() - mirror->getVerticalPos());
    parent->addChild(mirror.get());
    mirror->createAllRepresentations();
    mirror->setRepresentationsNeedDisplay();
    finder.add(mirror.get());
  }
  for (TVideoXFadeEffect* transition : unplaced)
    doc->AddTransitionInUse(transition);
  detached.clear();
  PruneKept(doc, false);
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
