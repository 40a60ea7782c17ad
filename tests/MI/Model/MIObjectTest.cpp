// The interface object: titles and heights from the workspace object, representations,
// hit testing, the hierarchy (moves, taking out and putting back), frames and collapse.

#include "Source/MI/Model/MIObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/Vost/_ME/MEVAORouting.h"

using namespace mi_test;

namespace {

using MIObjectTest = ModelTree;

// The output suffix depends on where the object stands: directly under the root the title gets a
// comma and the channels, deeper down it gets none. With the flag set the routing reads as a pair,
// so {2, true} gives 2 * 2 + 1 = 5 and its neighbour 6, while {0, false} gives the single channel
// 1.
TEST_F(MIObjectTest, TitlesNameTheOutputOfTopLevelObjectsOnly) {
  MIObject* bass = AddClip("Bass", fRoot.get(), 0, 0);
  bass->WSObject()->SetVAORouting(MEVAORouting{2, true});
  EXPECT_EQ(bass->title(), "Bass,5-6");
  bass->WSObject()->SetVAORouting(MEVAORouting{0, false});
  EXPECT_EQ(bass->title(), "Bass,1");

  MIObject* group = AddGroup("", fRoot.get(), 0, 200);
  EXPECT_EQ(group->title(), "<UNKNOWN>,1-2");
  // The routing set here must leave no trace in the title, because the parent is a group and not
  // the root. The empty name still falls back to the placeholder.
  MIObject* nested = AddClip("", group, 0, 0);
  nested->WSObject()->SetVAORouting(MEVAORouting{5, true});
  EXPECT_EQ(nested->title(), "<UNKNOWN>");
}

// The debugging text: title, identity, the children by address and title, and the model
// frame as floating-point numbers.
TEST_F(MIObjectTest, DescriptionListsIdentityChildrenAndTheModelFrame) {
  MIObject* group = AddGroup("Drums", fRoot.get(), 480, 30, 2000);
  MIObject* kick = AddClip("Kick", group, 500, 40);
  MIObject* snare = AddClip("Snare", group, 900, 100);
  auto bare = VostObjCPtr<MIObject>::Adopt(new MIObject);
  // Builds the line expected for one child: two spaces, the address, then the title in
  // parentheses. The title is asked of the child itself, so a child inside a group appears without
  // an output suffix.
  const auto line = [](MIObject* child) {
    char address[32];
    std::snprintf(address, sizeof address, "  %p(", static_cast<void*>(child));
    return address + child->title() + ")\n";
  };
  // The three cases cover a top-level group, whose title carries its output, a nested clip without
  // children, and an object with no workspace object, whose pointers are printed all the same.
  struct Case {
    MIObject* object;
    std::string title;
    std::string children;
  } const cases[] = {
      {group, "Drums,1-2", line(kick) + line(snare)},
      {kick, "Kick", ""},
      {bare.get(), "<UNKNOWN>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The frame is read back from the object, so this loop checks the layout of the text and not
    // the numbers. The literal check after the loop pins the numbers for the group.
    const MIRect frame = c.object->modelFrame();
    char text[512];
    // The casts are needed because a variadic call converts nothing to fit the format: %p expects
    // a void pointer and %f a double.
    std::snprintf(text, sizeof text,
                  "\nTitle:%s\nMIObject:%p (TVostWSObject:%p)\nIn Document:%p ParentObject:%p\nChildren:\n{\n%s}\n"
                  "Frame Origin: {%f,%f} Size:{%f, %f}\n",
                  c.title.c_str(), static_cast<void*>(c.object), static_cast<void*>(c.object->WSObject()),
                  static_cast<void*>(c.object->divirizDoc()), static_cast<void*>(c.object->parentObject()),
                  c.children.c_str(), static_cast<double>(frame.origin.time), static_cast<double>(frame.origin.vpos),
                  static_cast<double>(frame.size.duration), static_cast<double>(frame.size.height));
    EXPECT_EQ(c.object->description(), text);
  }
  EXPECT_NE(group->description().find("Frame Origin: {480.000000,30.000000} Size:{2000.000000, "), std::string::npos);
}

// The name is built of two-byte characters up to 300 bytes. A cut at exactly 63 would split the
// 32nd character, so 31 whole ones remain: 31 * 2 = 62 bytes.
TEST_F(MIObjectTest, LongNamesAreCutAt63BytesOnACodePoint) {
  std::string name;
  while (name.size() < 300)
    name += "\xC3\xA9";  // two bytes each
  MIObject* clip = AddClip(name.c_str(), fRoot.get(), 0, 0);
  const std::string kept = clip->WSObject()->GetName();
  EXPECT_EQ(kept.size(), 62u);
  EXPECT_EQ(kept, name.substr(0, 62));
}

TEST_F(MIObjectTest, HeightsFollowTheWorkspaceType) {
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject);
  EXPECT_EQ(object->storedHeight(), kDefaultGroupRepresentationHeight);
  // An odd height that is neither default, so the next check shows that attaching a clip replaces
  // it.
  object->setHeight(33);
  vost_test::AudioLeaf clip("clip", &fDoc);
  object->setVostWSObject(&clip);
  EXPECT_EQ(object->storedHeight(), kDefaultClipRepresentationHeight);
  EXPECT_EQ(clip.GetMIObjectRefCount(), 1);
  TVostContainer group("group", &fDoc);
  object->setVostWSObject(&group);
  EXPECT_EQ(object->storedHeight(), kDefaultGroupRepresentationHeight);
  // Attaching another workspace object gives up the count held on the previous one. The clip and
  // the group live on the stack and are destroyed before the object, which was declared first, so
  // it must have let go of both by the end.
  EXPECT_EQ(clip.GetMIObjectRefCount(), 0);
  object->setVostWSObject(&fRootWS);  // type 3 keeps the height
  object->setHeight(77);
  object->setVostWSObject(&fRootWS);
  EXPECT_EQ(object->storedHeight(), 77);
  // Released by hand, so that the count read next shows the destructor giving back its hold on the
  // root.
  object.reset();
  EXPECT_EQ(fRootWS.GetMIObjectRefCount(), 1);  // the fixture's own root object
}

// The type of a clip and of the top level never changes and is read without the document's
// lock; a group's follows its plug-in both ways.
TEST_F(MIObjectTest, TypesFollowTheWorkspaceObjectAndAGroupsPlugin) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 200);
  EXPECT_EQ(group->getType(), kMITypeGroup);
  group->WSObject()->InstallAudioPlugin(&fPluginClass);
  EXPECT_EQ(group->getType(), kMITypeAudioProcessor);
  // Removing the plug-in turns the group back into a plain one, which is why its type cannot count
  // as fixed.
  group->WSObject()->SetAudioPlugin(nullptr);
  EXPECT_EQ(group->getType(), kMITypeGroup);
  EXPECT_FALSE(group->WSObject()->HasFixedType());
  EXPECT_EQ(fRoot->getType(), kMITypeTLC);
  EXPECT_TRUE(fRootWS.HasFixedType());
  MIObject* clip = AddClip("clip", group, 10, 20);
  EXPECT_EQ(clip->getType(), kMITypeAudioClip);
  EXPECT_TRUE(clip->WSObject()->HasFixedType());
  EXPECT_EQ(VostObjCPtr<MIObject>::Adopt(new MIObject)->getType(), kMITypeUnknown);
  // An object given another workspace object answers that one's type.
  auto moved = VostObjCPtr<MIObject>::Adopt(new MIObject(clip->WSObject()));
  EXPECT_EQ(moved->getType(), kMITypeAudioClip);
  // The same object goes from a clip to a group to nothing, so the type it answers must be renewed
  // with each new workspace object, even when the earlier one had a fixed type.
  moved->setVostWSObject(group->WSObject());
  EXPECT_EQ(moved->getType(), kMITypeGroup);
  moved->setVostWSObject(nullptr);
  EXPECT_EQ(moved->getType(), kMITypeUnknown);
}

TEST_F(MIObjectTest, MinimalRectFitsTheChildrenAndTheDecorations) {
  MIObject* group = AddGroup("group", fRoot.get(), 2000, 40);
  MIObject* clip = AddClip("clip", group, 1000, 10, 500);
  ASSERT_EQ(clip->storedHeight(), 55);
  // The child's position is added to the group's: time 2000 + 1000 = 3000, and vertically the clip
  // covers 40 + 10 = 50 up to 105. The result runs from 42 to 138, which leaves 8 below the clip
  // and 33 above it.
  EXPECT_EQ(group->minimalRectToFitContent(), MIMakeRect(3000, 42, 500, 96));
  // The top-level container's minimum, grown by 5 %.
  EXPECT_EQ(fRoot->minimalRectToFitContent(), MIMakeRect(0, 0, 13891500, 1050));
  // A clip has no children to fit, so the answer is the zero rectangle and not the clip's own
  // frame.
  EXPECT_EQ(clip->minimalRectToFitContent(), MIZeroRect);
}

TEST_F(MIObjectTest, CollapseKeepsTheTitleEndInPlace) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 100);
  group->setHeight(200);
  // The upper edge is what stays: 100 + 200 = 300 before, and 300 - 25 = 275 is the new position.
  // Expanding again must bring back both the old height and the old position.
  group->setCollapsed(true);
  EXPECT_EQ(group->getVerticalPos(), 275);
  EXPECT_EQ(group->storedHeight(), 25);
  EXPECT_TRUE(group->isCollapsed());
  group->toggleCollapsed();
  EXPECT_EQ(group->getVerticalPos(), 100);
  EXPECT_EQ(group->storedHeight(), 200);
  // Being collapsed can also follow from the height alone: setting 25 directly gives the same
  // answer as collapsing.
  group->setHeight(25);
  EXPECT_TRUE(group->isCollapsed());
}

TEST_F(MIObjectTest, TransitionsGetTheSmallestHeightWhenNoneIsSet) {
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject);
  object->setHeight(0);
  // The zero height enters the upper edge as it is, whereas getHeight puts the default in its
  // place.
  EXPECT_EQ(object->getMaxVerticalPos(), 0);
  EXPECT_EQ(object->getHeight(), kDefaultGroupRepresentationHeight);
}

TEST_F(MIObjectTest, MovesLiftTheNewParentAndItsAncestorsAndClampAtTheTop) {
  MIObject* a = AddGroup("a", fRoot.get(), 0, 0);
  MIObject* b = AddGroup("b", fRoot.get(), 0, 200);
  MIObject* inner = AddGroup("inner", a, 0, 0);
  // This sibling keeps the inner group from being last in its parent already. Without it, the
  // check that the move lifts the inner group to the back would pass even if nothing moved. The
  // second top-level group does the same for the first.
  MIObject* other = AddGroup("other", a, 0, 100);
  MIObject* clip = AddClip("clip", b, 0, 0);
  clip->moveToObject(inner, -20, -3);
  EXPECT_EQ(clip->parentObject(), inner);
  EXPECT_EQ(clip->WSObject()->GetParent(), inner->WSObject());
  EXPECT_EQ(clip->getHorizontalPos(), -20);
  EXPECT_EQ(clip->getVerticalPos(), -3);
  EXPECT_EQ(a->getChildren().back().get(), inner);
  EXPECT_EQ(fRoot->getChildren().back().get(), a);
  (void)other;

  // Negative positions were kept inside a group, where they are relative to the parent. Directly
  // under the root both are clamped to 0.
  clip->moveToObject(fRoot.get(), -500, -3);
  EXPECT_EQ(clip->getHorizontalPos(), 0);
  EXPECT_EQ(clip->getVerticalPos(), 0);
  EXPECT_EQ(fRoot->getChildren().back().get(), clip);
  clip->moveToObject(nullptr, 5, 5);
  EXPECT_EQ(clip->parentObject(), fRoot.get());
}

TEST_F(MIObjectTest, TakenOutAndPutBackAnObjectReturnsToItsPlaceWithItsSubtree) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
  MIObject* first = AddClip("first", group, 0, 0);
  MIObject* middle = AddGroup("middle", group, 0, 60);
  MIObject* last = AddClip("last", group, 0, 200);
  MIObject* grandchild = AddClip("grandchild", middle, 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  ASSERT_EQ(middle->getRepresentations().size(), 1u);
  TVostWSObj* groupWS = group->WSObject();
  ASSERT_EQ(groupWS->_GetIndexOfChild(middle->WSObject()), 1);
  // What takes an object out (a delete command) holds it meanwhile.
  const auto held = VostObjCPtr<MIObject>::Retain(middle);

  // Only the object itself is detached. Its grandchild keeps its parent, and the view is told of
  // one removal, not one for each object in the subtree.
  middle->setOuttaHierarchy();
  EXPECT_FALSE(middle->isInHierarchy());
  EXPECT_EQ(middle->parentObject(), nullptr);
  EXPECT_EQ(middle->oldParentObject(), group);
  EXPECT_TRUE(middle->getRepresentations().empty());
  EXPECT_EQ(fView.fRemoved.size(), 1u);
  EXPECT_EQ(group->indexOfChild(middle), -1);
  EXPECT_EQ(grandchild->parentObject(), middle);
  EXPECT_EQ(middle->WSObject()->GetParent(), nullptr);
  EXPECT_EQ(fPort.fOuttaHierarchy, std::vector<MIObject*>{middle});
  // A second take-out is refused: the remembered place survives it.
  middle->setOuttaHierarchy();
  EXPECT_EQ(middle->oldParentObject(), group);

  middle->putBackInHierarchy();
  // Index 1 lies between the two remaining siblings, so appending at the end would fail here. The
  // engine's child list is checked as well, since the two trees must keep the same order.
  EXPECT_TRUE(middle->isInHierarchy());
  EXPECT_EQ(group->indexOfChild(middle), 1);
  EXPECT_EQ(group->indexOfChild(first), 0);
  EXPECT_EQ(group->indexOfChild(last), 2);
  EXPECT_EQ(groupWS->_GetIndexOfChild(middle->WSObject()), 1);
  EXPECT_EQ(middle->parentObject(), group);
  EXPECT_EQ(middle->getRepresentations().size(), 1u);
  EXPECT_EQ(grandchild->getRepresentations().size(), 2u);  // the old one and the rebuilt one
  EXPECT_TRUE(fPort.fOuttaHierarchy.empty());
  // Putting back twice changes nothing.
  middle->putBackInHierarchy();
  EXPECT_EQ(group->getChildren().size(), 3u);
}

// The tree by names as the interface lists it, then as the engine does.
std::string OutlineOf(const MIObject* object) {
  // Parentheses appear only around existing children, separated by spaces: a group g3 holding c30
  // and c31 reads "g3(c30 c31)", and a leaf is just its name.
  std::string text = object->WSObject()->GetName();
  for (size_t i = 0; i < object->getChildren().size(); ++i)
    text += (i == 0 ? "(" : " ") + OutlineOf(object->getChildren()[i].get());
  return object->getChildren().empty() ? text : text + ")";
}

// Writes the same format from the engine's own child list, so the two trees can be compared as
// plain strings.
std::string EngineOutlineOf(const TVostWSObj* object) {
  std::string text = object->GetName();
  for (long i = 0; i < object->GetChildrenCount(); ++i)
    text += (i == 0 ? "(" : " ") + EngineOutlineOf(object->GetChild(i));
  return object->GetChildrenCount() == 0 ? text : text + ")";
}

// Many objects out and back in one pass leave the trees (and the places each object keeps)
// that the same calls one object at a time leave, whatever the list holds: nulls, an object
// twice, a parent after its children, an object out already.
TEST_F(MIObjectTest, ManyOutAndBackAtOnceDoWhatOneAtATimeDoes) {
  std::map<std::string, MIObject*> o;
  o["a0"] = AddClip("a0", fRoot.get(), 0, 0);
  o["g"] = AddGroup("g", fRoot.get(), 0, 0, 5000);
  o["c0"] = AddClip("c0", o["g"], 0, 0);
  o["n"] = AddGroup("n", o["g"], 0, 0);
  for (const char* name : {"d0", "d1", "d2"})
    o[name] = AddClip(name, o["n"], 0, 0);
  o["c3"] = AddClip("c3", o["g"], 0, 0);
  o["a2"] = AddClip("a2", fRoot.get(), 0, 0);
  o["g3"] = AddGroup("g3", fRoot.get(), 0, 0);
  o["c30"] = AddClip("c30", o["g3"], 0, 0);
  o["c31"] = AddClip("c31", o["g3"], 0, 0);
  o["a7"] = AddClip("a7", fRoot.get(), 0, 0);
  o["x"] = AddClip("x", fRoot.get(), 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  // These references keep each object alive while it is out of the tree and no parent holds it.
  std::vector<VostObjCPtr<MIObject>> held;
  for (const auto& [name, object] : o)
    held.push_back(VostObjCPtr<MIObject>::Retain(object));
  const std::string whole = OutlineOf(fRoot.get());
  ASSERT_EQ(EngineOutlineOf(fRoot->WSObject()), whole);
  // Taken out beforehand, so the list below contains an object that is already out.
  o["x"]->setOuttaHierarchy();

  // Children come before their parents: d1 leaves n, then n leaves g, then g leaves the root. When
  // c3 goes, n has already left, so c3 stands at index 1 in g and no longer at 2.
  const std::vector<MIObject*> out = {o["d1"], nullptr, o["n"], o["d1"], o["c3"], o["g"], o["a7"], o["c31"], o["x"]};
  // Going back in reverse order lets the places fit again: c3 returns to g first, and n then goes
  // in before it. x left from index 5 but returns to a root with only three children, so its place
  // can lie past the end.
  const std::vector<MIObject*> back(out.rbegin(), out.rend());
  auto outlines = [this] { return OutlineOf(fRoot.get()) + " / " + EngineOutlineOf(fRoot->WSObject()); };

  // Taking x out was recorded by the port too. Clearing the record leaves just what the batch
  // reports: each object once, in list order, without the null, the repeated d1 or x.
  fPort.fOuttaHierarchy.clear();
  MIObject::setManyOuttaHierarchy(out);
  const std::string outAtOnce = outlines();
  EXPECT_EQ(outAtOnce, "TopLevelContainer(a0 a2 g3(c30)) / TopLevelContainer(a0 a2 g3(c30))");
  EXPECT_EQ(fPort.fOuttaHierarchy, (std::vector<MIObject*>{o["d1"], o["n"], o["c3"], o["g"], o["a7"], o["c31"]}));
  for (const char* name : {"d1", "n", "c3", "g", "a7", "c31"}) {
    EXPECT_FALSE(o[name]->isInHierarchy()) << name;
    EXPECT_TRUE(o[name]->getRepresentations().empty()) << name;
  }
  // Entries below g leave it one by one although g goes out as well, so g keeps only c0.
  EXPECT_EQ(OutlineOf(o["g"]), "g(c0)");
  EXPECT_EQ(o["x"]->oldParentObject(), fRoot.get());
  // The two ways are crossed: what the batch took out goes back singly, and afterwards what was
  // taken out singly goes back as a batch. Each way must therefore remember places that the other
  // can use.
  for (MIObject* object : back)
    if (object != nullptr)
      object->putBackInHierarchy();
  const std::string backOneAtATime = outlines();
  EXPECT_EQ(backOneAtATime, whole + " / " + whole);

  for (MIObject* object : out)
    if (object != nullptr)
      object->setOuttaHierarchy();
  EXPECT_EQ(outlines(), outAtOnce);
  MIObject::putManyBackInHierarchy(back);
  EXPECT_EQ(outlines(), backOneAtATime);
  for (const auto& [name, object] : o) {
    EXPECT_TRUE(object->isInHierarchy()) << name;
    // Matching outlines compare names only; this compares the position of each object itself in
    // both trees.
    EXPECT_EQ(object->parentObject()->indexOfChild(object),
              object->WSObject()->GetParent()->_GetIndexOfChild(object->WSObject()))
        << name;
  }
  EXPECT_EQ(o["g"]->getRepresentations().size(), 1u);
}

TEST_F(MIObjectTest, RepresentationsAreMadeForEveryKindButTheTopLevelContainer) {
  MIObject* group = AddGroup("group", fRoot.get(), 5000, 10, 20000);
  EXPECT_EQ(fRoot->createRepresentationInView(&fView), nullptr);
  EXPECT_EQ(fRoot->createRepresentationInView(nullptr), nullptr);
  MIRepPort* rep = group->createRepresentationInView(&fView);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->representedObject(), group);
  // The view shows 1000 time units per pixel across and one position per pixel up, so 5000 and
  // 20000 become 5 and 20. The height of 100 is the group's default.
  EXPECT_EQ(rep->frame(), (NSRect{5, 10, 20, 100}));
  EXPECT_EQ(group->findRepresentationInTLC(&fView), rep);
  EXPECT_EQ(group->findRepresentationInView(fView.viewId()), rep);
  group->setTitlesNeedDisplay();
  ASSERT_EQ(fView.fDirty.size(), 1u);
  // The title is the top 25 pixels of the frame: 10 + 100 - 25 = 85.
  EXPECT_EQ(fView.fDirty[0], (NSRect{5, 85, 20, 25}));
  group->setSelectionsFromTime(100, 900);
  EXPECT_EQ(fView.fCalls, (std::vector<std::string>{"clear", "slice", "add", "start 100", "end 900"}));
}

// A nested object's title is marked where the view shows it: its frame, relative to its
// parent's representation, is moved by the frames above it.
TEST_F(MIObjectTest, ANestedObjectsTitleRedrawsWhereTheViewShowsIt) {
  MIObject* group = AddGroup("group", fRoot.get(), 5000, 10, 20000);
  MIObject* inner = AddGroup("inner", group, 2000, 30, 8000);
  fRoot->createRepresentationsRecursively(&fView);
  const NSRect innerFrame = inner->findRepresentationInTLC(&fView)->frame();
  ASSERT_EQ(innerFrame.x, 2.0f);
  ASSERT_EQ(innerFrame.y, 30.0f);
  // Drops earlier marks, so that the count below covers just this one call, which reaches the
  // nested group too.
  fView.fDirty.clear();
  group->setTitlesNeedDisplay();
  ASSERT_EQ(fView.fDirty.size(), 2u);
  EXPECT_EQ(fView.fDirty[0], (NSRect{5, 85, 20, 25}));
  // The offsets of both frames add up: 5 + 2 = 7 across and 10 + 30 = 40 up, from where the title
  // strip is measured.
  EXPECT_EQ(fView.fDirty[1], (NSRect{7, 40 + innerFrame.height - 25, 8, 25}));
}

TEST_F(MIObjectTest, HitTestPrefersClipsOverTransitionsAndStopsAtCollapsedContainers) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0, 100000);
  MIObject* clip = AddClip("clip", group, 0, 0, 50000);
  // A transition over the same place, higher in the stack than the clip.
  MIObject* transition = Add<TransitionLeaf>("transition", group, 20000, 0, 50000);
  // As high as the clip, so both contain y = 10. In pixels the clip covers 0 to 50 and the
  // transition 20 to 70: at 30 they overlap and the clip wins, at 60 only the transition is left,
  // and at 75 the group itself answers.
  transition->setHeight(55);
  MIObject* later = AddClip("later", group, 80000, 0, 10000);
  fRoot->createRepresentationsRecursively(&fView);
  MIRepPort* groupRep = group->findRepresentationInTLC(&fView);
  EXPECT_EQ(group->hitTest({30, 10}, &fView), clip->findRepresentationInTLC(&fView));
  EXPECT_EQ(group->hitTest({60, 10}, &fView), transition->findRepresentationInTLC(&fView));
  EXPECT_EQ(group->hitTest({75, 10}, &fView), groupRep);
  EXPECT_EQ(group->hitTest({85, 10}, &fView), later->findRepresentationInTLC(&fView));
  EXPECT_EQ(group->hitTest({100, 10}, &fView), nullptr);  // half-open on the far edge
  group->setCollapsed(true);
  // Collapsing leaves the strip from 75 to 100, hence y = 80 here. The clip also spans x = 30, but
  // a collapsed group answers for itself.
  EXPECT_EQ(group->hitTest({30, 80}, &fView), groupRep);
}

TEST_F(MIObjectTest, DeletingAContainerDeletesEveryChild) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
  TVostWSObj* groupWS = group->WSObject();
  std::vector<VostObjCPtr<MIObject>> children;
  for (const char* name : {"one", "two", "three"})
    children.push_back(VostObjCPtr<MIObject>::Retain(AddClip(name, group, 0, 0)));
  fRoot->createRepresentationsRecursively(&fView);
  // Holds the group past its own deletion, because the checks that follow still call it.
  auto keep = VostObjCPtr<MIObject>::Retain(group);
  EXPECT_TRUE(group->deleteSelfAndChildren());
  EXPECT_TRUE(group->getChildren().empty());
  EXPECT_EQ(fRoot->indexOfChild(group), -1);
  EXPECT_EQ(groupWS->GetChildrenCount(), 0);
  EXPECT_EQ(fRootWS._GetIndexOfChild(groupWS), -1);
  EXPECT_TRUE(group->getRepresentations().empty());
  EXPECT_FALSE(fPort.fNested);
  // The workspace objects are the caller's now.
  std::vector<TVostWSObj*> childrenWS;
  for (const VostObjCPtr<MIObject>& child : children) {
    // The engine's group no longer lists the children, yet each child still points to it as its
    // parent.
    EXPECT_EQ(child->WSObject()->GetParent(), groupWS);
    childrenWS.push_back(child->WSObject());
  }
  // The interface objects go first, as they hold counts on the workspace objects. The children are
  // then deleted before the group they still point to.
  children.clear();
  keep.reset();
  for (TVostWSObj* ws : childrenWS)
    delete ws;
  delete groupWS;
}

TEST_F(MIObjectTest, ChildQueriesKeepOnlyTheirKindSortedByPosition) {
  // Added before the lower clip, so the expected order can come only from sorting by vertical
  // position, not from insertion.
  MIObject* high = AddClip("high", fRoot.get(), 0, 300);
  AddGroup("group", fRoot.get(), 0, 0);
  MIObject* low = AddClip("low", fRoot.get(), 0, 100);
  EXPECT_EQ(fRoot->getAudioChildren(), (std::vector<MIObject*>{low, high}));
  EXPECT_TRUE(fRoot->getVideoChildren().empty());
  EXPECT_EQ(fRoot->getAudioChildrenAtTime(500), (std::vector<MIObject*>{low, high}));
  EXPECT_EQ(fRoot->findObjectRecursively(high->WSObject()), high);
  std::vector<MIObject*> family;
  fRoot->putAllFamilyInFlatArrayIncludingSelf(&family);
  // The root itself, the two clips and the group: here nothing is filtered by kind.
  EXPECT_EQ(family.size(), 4u);
}

}  // namespace
