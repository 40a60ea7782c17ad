// The workspace object and its tree: moves and the absolute-time cache, children, mute and
// solo, gains, names, routing notifications and plug-ins.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "VostTreeTestSupport.h"
#include "Source/Vost/TVostTLC.h"

using namespace vost_test;

namespace {

// TLC ─┬─ A (100) ── A1 (10) ── a (1)
//      └─ B (1000) ── B1 (20)
class TreeMoves : public EngineFixture {
protected:
  TreeMoves() : fDoc(kRate), fRoot("TopLevelContainer", &fDoc) {
    fA = Add<TVostContainer>("A", &fRoot, 100);
    fA1 = Add<TVostContainer>("A1", fA, 10);
    fLeaf = Add<AudioLeaf>("a", fA1, 1);
    fB = Add<TVostContainer>("B", &fRoot, 1000);
    fB1 = Add<TVostContainer>("B1", fB, 20);
  }

  template <class T>
  T* Add(const char* name, TVostWSObj* parent, VostTime start) {
    auto* object = new T(name, &fDoc);
    object->_SetPos(TVostWSObjPos{parent, 0, start, 0});
    return object;
  }

  void WarmCaches() {
    for (TVostWSObj* o : std::vector<TVostWSObj*>{&fRoot, fA, fA1, fLeaf, fB, fB1})
      o->GetAbsoluteStartTime();
  }

  // Changes a start time behind the tree's back: only an invalidated cache shows it.
  static void ShiftSilently(TVostWSObj* object, VostTime start) {
    TVostWSObjPos pos = object->GetPos();
    pos.fStartTime = start;
    object->__SetPos(pos);
  }

  TVostDoc fDoc;
  TVostTLC fRoot;
  TVostContainer* fA;
  TVostContainer* fA1;
  AudioLeaf* fLeaf;
  TVostContainer* fB;
  TVostContainer* fB1;
};

TEST_F(TreeMoves, ReparentingMovesTheObjectBetweenListsAndRecomputesSubtreeAndBothAncestorChains) {
  WarmCaches();
  ShiftSilently(fA, 200);
  ShiftSilently(fB, 2000);
  EXPECT_EQ(fA->GetAbsoluteStartTime(), 100);  // still the cached value
  EXPECT_EQ(fB1->GetAbsoluteStartTime(), 1020);

  fA1->_SetPos(TVostWSObjPos{fB1, 0, 5, 0});

  EXPECT_EQ(fA->GetChildrenCount(), 0);
  ASSERT_EQ(fB1->GetChildrenCount(), 1);
  EXPECT_EQ(fB1->GetChild(0), fA1);
  EXPECT_EQ(fA1->GetAbsoluteStartTime(), 2000 + 20 + 5);
  EXPECT_EQ(fLeaf->GetAbsoluteStartTime(), 2000 + 20 + 5 + 1);
  EXPECT_EQ(fB->GetAbsoluteStartTime(), 2000);
  EXPECT_EQ(fB1->GetAbsoluteStartTime(), 2020);
  EXPECT_EQ(fA->GetAbsoluteStartTime(), 200);
}

TEST_F(TreeMoves, SameParentMoveKeepsTheListAndStillInvalidatesTheParentChain) {
  auto* second = Add<AudioLeaf>("second", fA1, 50);
  WarmCaches();
  ShiftSilently(fA, 300);
  fLeaf->_SetPos(TVostWSObjPos{fA1, 0, 7, 0});
  EXPECT_EQ(fA1->_GetIndexOfChild(fLeaf), 0);
  EXPECT_EQ(fA1->_GetIndexOfChild(second), 1);
  EXPECT_EQ(fA->GetAbsoluteStartTime(), 300);
  EXPECT_EQ(fLeaf->GetAbsoluteStartTime(), 300 + 10 + 7);
}

TEST_F(TreeMoves, MovingAnObjectIntoItsOwnSubtreeIsRefused) {
  fA->_SetPos(TVostWSObjPos{fLeaf, 0, 0, 0});
  fA->_SetPos(TVostWSObjPos{fA, 0, 0, 0});
  EXPECT_EQ(fA->GetParent(), &fRoot);
  EXPECT_EQ(fA->GetStartTime(), 100);
  EXPECT_EQ(fLeaf->GetChildrenCount(), 0);
}

TEST_F(TreeMoves, TopLevelContainerStartsAtZeroWhateverItsOwnStart) {
  ShiftSilently(&fRoot, 5000);
  EXPECT_EQ(fRoot.GetAbsoluteStartTime(), 0);
  EXPECT_EQ(fA->GetAbsoluteStartTime(), 100);
}

TEST_F(TreeMoves, FamilyQuestions) {
  EXPECT_EQ(fRoot.GetFamilyDepth(), 0);
  EXPECT_EQ(fLeaf->GetFamilyDepth(), 3);
  EXPECT_EQ(fLeaf->GetTopmostParent(), fA);
  EXPECT_EQ(fA->GetTopmostParent(), fA);
  EXPECT_EQ(fRoot.GetTopmostParent(), nullptr);
  EXPECT_TRUE(fLeaf->IsDescendantOf(fA));
  EXPECT_TRUE(fLeaf->IsDescendantOf(fLeaf));
  EXPECT_FALSE(fA->IsDescendantOf(fLeaf));
  EXPECT_EQ(fRoot.FindChildRecursiveByName("B1"), fB1);
  EXPECT_EQ(fRoot.FindChildRecursiveByName("b1"), nullptr);
  EXPECT_EQ(fRoot.GetChild(-1), nullptr);
  EXPECT_EQ(fRoot.GetChild(2), nullptr);
  TVostContainer orphan("orphan");
  EXPECT_EQ(orphan.GetTopmostParent(), nullptr);
}

TEST_F(TreeMoves, TakenOutAndPutBackAtItsFormerIndex) {
  auto* middle = Add<TVostContainer>("M", &fRoot, 0);
  auto* last = Add<TVostContainer>("L", &fRoot, 0);
  const long index = fRoot._GetIndexOfChild(fB);
  fB->SetOuttaHierarchy();
  EXPECT_EQ(fB->GetParent(), nullptr);
  EXPECT_EQ(fRoot._GetIndexOfChild(fB), -1);
  EXPECT_EQ(fB1->GetAbsoluteStartTime(), 1020);  // now relative to B, which has no parent
  fB->SetBackInHierarchyAt(&fRoot, index);
  EXPECT_EQ(fRoot._GetIndexOfChild(fB), index);
  EXPECT_EQ(fRoot._GetIndexOfChild(middle), index + 1);
  EXPECT_EQ(fRoot._GetIndexOfChild(last), index + 2);
  fB->SetOuttaHierarchy();
  fB->SetBackInHierarchy(&fRoot);
  EXPECT_EQ(fRoot._GetIndexOfChild(fB), fRoot.GetChildrenCount() - 1);
}

// Every child answers its own index, whatever edits came before: the place each child
// remembers is checked, never trusted.
TEST_F(TreeMoves, EveryChildFindsItsIndexAfterEditsAnywhereInTheList) {
  std::vector<TVostWSObj*> children;
  for (int i = 0; i < 12; ++i)
    children.push_back(Add<TVostContainer>("c", fB1, i));
  auto expectIndexes = [this](const char* after) {
    SCOPED_TRACE(after);
    for (long i = 0; i < fB1->GetChildrenCount(); ++i)
      EXPECT_EQ(fB1->_GetIndexOfChild(fB1->GetChild(i)), i);
  };
  fB1->_RemoveChild(children[0]);
  expectIndexes("the first child removed");
  fB1->_InsertChild(children[0], 6);
  expectIndexes("a child inserted in the middle");
  fB1->_RemoveChildren({children[3], children[11], children[7], children[3]});
  expectIndexes("three children removed in one pass, one named twice");
  EXPECT_EQ(fB1->GetChildrenCount(), 9);
  EXPECT_EQ(fB1->_GetIndexOfChild(children[3]), -1);
  EXPECT_EQ(fB1->_GetIndexOfChild(children[7]), -1);
  // Not a child of B1: neither found nor removed, and it stays where it is.
  fB1->_RemoveChildren({fA1});
  EXPECT_EQ(fA->_GetIndexOfChild(fA1), 0);
  EXPECT_EQ(fB1->_GetIndexOfChild(fA1), -1);
  fB1->_InsertChildrenAt({{11, children[11]}, {0, children[3]}, {7, children[7]}});
  expectIndexes("three children put back in one pass");
  ASSERT_EQ(fB1->GetChildrenCount(), 12);
  EXPECT_EQ(fB1->GetChild(0), children[3]);
  EXPECT_EQ(fB1->GetChild(7), children[7]);
  EXPECT_EQ(fB1->GetChild(11), children[11]);
  EXPECT_EQ(children[7]->GetParent(), fB1);
}

// The list edit of a one-pass removal comes first; SetOuttaHierarchy then finds the object
// out of the list, and SetBackInHierarchyAt one put back into it, and neither edits it again.
TEST_F(TreeMoves, OutAndBackAfterTheListWasEditedInOnePass) {
  auto* middle = Add<TVostContainer>("M", &fRoot, 0);
  fRoot._RemoveChildren({fA, fB});
  EXPECT_EQ(fRoot.GetChildrenCount(), 1);
  EXPECT_EQ(fA->GetParent(), &fRoot);
  fA->SetOuttaHierarchy();
  fB->SetOuttaHierarchy();
  EXPECT_EQ(fRoot.GetChildrenCount(), 1);
  EXPECT_EQ(fRoot.GetChild(0), middle);
  EXPECT_EQ(fA->GetParent(), nullptr);

  fRoot._InsertChildrenAt({{0, fA}, {1, fB}});
  fA->SetBackInHierarchyAt(&fRoot, 0);
  fB->SetBackInHierarchyAt(&fRoot, 1);
  ASSERT_EQ(fRoot.GetChildrenCount(), 3);
  EXPECT_EQ(fRoot.GetChild(0), fA);
  EXPECT_EQ(fRoot.GetChild(1), fB);
  EXPECT_EQ(fRoot.GetChild(2), middle);
  EXPECT_EQ(fB1->GetAbsoluteStartTime(), 1020);
}

TEST_F(TreeMoves, DestroyingAnObjectLeavesItsParentsList) {
  delete fA1;
  EXPECT_EQ(fA->GetChildrenCount(), 0);
}

// ---- mute and solo ----

// TLC ─┬─ T1 ─┬─ G ─┬─ g1
//      │      │     └─ g2
//      │      └─ t1
//      └─ T2 ─┬─ u1
//             └─ v1 (video)
class MuteAndSolo : public TreeMoves {
protected:
  MuteAndSolo() {
    fT1 = Add<TVostContainer>("T1", &fRoot, 0);
    fG = Add<TVostContainer>("G", fT1, 0);
    fG1 = Add<AudioLeaf>("g1", fG, 0);
    fG2 = Add<AudioLeaf>("g2", fG, 0);
    fT1Clip = Add<AudioLeaf>("t1", fT1, 0);
    fT2 = Add<TVostContainer>("T2", &fRoot, 0);
    fU1 = Add<AudioLeaf>("u1", fT2, 0);
    fV1 = Add<VideoLeaf>("v1", fT2, 0);
  }

  TVostContainer* fT1;
  TVostContainer* fG;
  AudioLeaf* fG1;
  AudioLeaf* fG2;
  AudioLeaf* fT1Clip;
  TVostContainer* fT2;
  AudioLeaf* fU1;
  VideoLeaf* fV1;
};

TEST_F(MuteAndSolo, AudioSoloTwoLevelsDeepSilencesEverythingOffItsPath) {
  fDoc.SetAudioSoloObject(fG1);
  // T2 is silent but not muted: its video clip is not touched by an audio solo.
  struct Row {
    TVostWSObj* object;
    bool muted;
    float gain;
  };
  const Row rows[] = {
      {&fRoot, false, 1.0f}, {fT1, false, 1.0f}, {fG, false, 1.0f},   {fG1, false, 1.0f},
      {fG2, true, 0.0f},     {fT1Clip, true, 0.0f}, {fT2, false, 0.0f}, {fU1, true, 0.0f},
  };
  fRoot.RecursiveSetAudioGainForSolo(fG1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.object->GetName());
    EXPECT_EQ(row.object->IsMuted(), row.muted);
    EXPECT_FLOAT_EQ(row.object->GetAudioGain(), row.gain);
  }
  fDoc.SetAudioSoloObject(nullptr);
  fRoot.RecursiveSetAudioGainForSolo(nullptr);
  for (const Row& row : rows) {
    EXPECT_FALSE(row.object->IsMuted()) << row.object->GetName();
    EXPECT_FLOAT_EQ(row.object->GetAudioGain(), 1.0f) << row.object->GetName();
  }
}

// Inside the solo every object is heard whatever its own flag, as the effective mute says;
// a muted track around the solo still carries it.
TEST_F(MuteAndSolo, InsideTheSoloEveryObjectIsHeardWhateverItsFlag) {
  fT1->SetMuted(true);
  fDoc.SetAudioSoloObject(fG);
  fRoot.RecursiveSetAudioGainForSolo(fG);
  for (TVostWSObj* o : std::vector<TVostWSObj*>{fT1, fG, fG1, fG2}) {
    EXPECT_FALSE(o->IsAudioMuted()) << o->GetName();
    EXPECT_FLOAT_EQ(o->GetAudioGain(), 1.0f) << o->GetName();
  }
  EXPECT_TRUE(fT1Clip->IsAudioMuted());
  EXPECT_FLOAT_EQ(fT1Clip->GetAudioGain(), 0.0f);
  fDoc.SetAudioSoloObject(nullptr);
  fRoot.RecursiveSetAudioGainForSolo(nullptr);
  for (TVostWSObj* o : std::vector<TVostWSObj*>{fT1, fG, fG1, fG2, fT1Clip})
    EXPECT_FLOAT_EQ(o->GetAudioGain(), 0.0f) << o->GetName();
}

// Without a solo a gain follows the effective mute: a muted track with one clip unmuted
// since is heard, whether its flag was set now or read from a document.
TEST_F(MuteAndSolo, AMutedTrackWithAnUnmutedClipIsHeardAndFallsSilentWithIt) {
  fT1->SetMuted(true);
  EXPECT_FLOAT_EQ(fT1->GetAudioGain(), 0.0f);
  fT1Clip->SetMuted(false);
  EXPECT_FALSE(fT1->IsAudioMuted());
  EXPECT_FLOAT_EQ(fT1->GetAudioGain(), 1.0f);
  EXPECT_FLOAT_EQ(fG->GetAudioGain(), 0.0f);
  fT1Clip->SetMuted(true);
  EXPECT_FLOAT_EQ(fT1->GetAudioGain(), 0.0f);
  // An unmuted clip moved into the muted track makes it heard; moved out again, silent.
  fU1->_SetPos({fT1, 0, 0, 0});
  EXPECT_FLOAT_EQ(fT1->GetAudioGain(), 1.0f);
  fU1->_SetPos({fT2, 0, 0, 0});
  EXPECT_FLOAT_EQ(fT1->GetAudioGain(), 0.0f);
}

// A video solo chooses pictures: it leaves what is heard alone.
TEST_F(MuteAndSolo, AVideoSoloDoesNotUnmuteTheSoundBelowIt) {
  fU1->SetMuted(true);
  fDoc.SetVideoSoloObject(fT2);
  EXPECT_FALSE(fU1->IsMuted());
  EXPECT_TRUE(fU1->IsAudioMuted());
  fDoc.SetVideoSoloObject(nullptr);
}

TEST_F(MuteAndSolo, VideoSoloSubtreeIsUnmutedDespiteItsFlagAndOutsideVideoIsMuted) {
  auto* otherVideo = Add<VideoLeaf>("other", fT1, 0);
  fDoc.SetVideoSoloObject(fT2);
  fV1->SetMuted(true);
  EXPECT_FALSE(fV1->IsMuted());
  EXPECT_TRUE(fV1->IsVisible());
  EXPECT_TRUE(otherVideo->IsMuted());
  EXPECT_FALSE(otherVideo->IsVisible());
  EXPECT_FALSE(fG1->IsMuted());  // holds no video: a video solo does not concern it
  fDoc.SetVideoSoloObject(nullptr);
}

TEST_F(MuteAndSolo, ContainerWithEveryLeafMutedIsNotItselfMutedUnlessASoloApplies) {
  fG1->SetMuted(true);
  fG2->SetMuted(true);
  EXPECT_FALSE(fG->IsMutedFlag());
  EXPECT_FALSE(fG->IsMuted());
  fDoc.SetAudioSoloObject(fT2);
  EXPECT_TRUE(fG->IsMuted());
  fDoc.SetAudioSoloObject(nullptr);
}

TEST_F(MuteAndSolo, MutingAContainerMutesItsWholeSubtree) {
  fT1->SetMuted(true);
  for (TVostWSObj* o : std::vector<TVostWSObj*>{fT1, fG, fG1, fG2, fT1Clip})
    EXPECT_TRUE(o->IsMutedFlag()) << o->GetName();
  fT1->RecursiveSetAudioGainAccordingToMute();
  EXPECT_FLOAT_EQ(fG1->GetAudioGain(), 0.0f);
  EXPECT_FLOAT_EQ(fT2->GetAudioGain(), 1.0f);
}

TEST(TVostWSObjWithoutDocument, MuteIsTheOwnFlag) {
  AudioLeaf leaf("leaf", nullptr);
  EXPECT_FALSE(leaf.IsMuted());
  leaf.SetMuted(true);
  EXPECT_TRUE(leaf.IsMuted());
  EXPECT_FALSE(leaf.IsInSolo());
}

// ---- names, routing, plug-ins ----

TEST(TVostWSObjNames, NamesKeep63BytesCutOnACharacterBoundary) {
  AudioLeaf leaf(std::string(300, 'x').c_str(), nullptr);
  EXPECT_EQ(std::string(leaf.GetName()), std::string(63, 'x'));
  leaf.SetNameCopy((std::string(62, 'y') + "\xC3\xA9").c_str());
  EXPECT_EQ(std::string(leaf.GetName()), std::string(62, 'y'));
  leaf.SetNameCopy(nullptr);
  EXPECT_STREQ(leaf.GetName(), "");
}

TEST(TVostWSObjNames, CopyAndStillNamesCountUp) {
  AudioLeaf leaf("Take", nullptr);
  EXPECT_EQ(leaf.GetNameForCopy(), "Take.copy (1)");
  EXPECT_EQ(leaf.GetNameForCopy(), "Take.copy (2)");
  EXPECT_EQ(leaf.GetNameForStillImage(), "Take.still (1)");
  EXPECT_EQ(leaf.GetNameForRenderedClip(), "Take.rendered");
  EXPECT_EQ(leaf.GetCopyCounter(), 2u);
  EXPECT_EQ(leaf.GetStillImageCounter(), 1u);
}

TEST(TVostWSObjRouting, ChangesAreBroadcastByKindOnlyWithADocument) {
  TVostDoc doc(kRate);
  BroadcastRecorder recorder;
  doc.GetBroadcaster()->Subscribe(&recorder);
  AudioLeaf leaf("leaf", &doc);
  leaf.SetVAORouting(MEVAORouting{3, false});
  leaf.SetVAORouting(MEVAORouting{9, true});
  // The document's mixing model answers each routing change with a mixer change (1977).
  auto routingChanges = [&] {
    std::vector<std::pair<unsigned long, intptr_t>> routing;
    for (const auto& received : recorder.fReceived)
      if (received.first == 1986 || received.first == 1987) routing.push_back(received);
    return routing;
  };
  const std::vector<std::pair<unsigned long, intptr_t>> expected = {{1987, 0}, {1986, 3}, {1987, 9}};
  EXPECT_EQ(routingChanges(), expected);

  AudioLeaf loose("loose", nullptr);
  loose.SetVAORouting(MEVAORouting{4, false});
  EXPECT_EQ(loose.GetVAORouting(), (MEVAORouting{4, false}));
  EXPECT_EQ(routingChanges().size(), expected.size());
  doc.GetBroadcaster()->Unsubscribe(&recorder);
}

TEST(TVostWSObjRouting, TopParentRoutingIsTheTracksUnderTheRoot) {
  TVostTLC root("TopLevelContainer", nullptr);
  auto* track = new TVostContainer("track");
  track->_SetPos(TVostWSObjPos{&root, 0, 0, 0});
  track->SetVAORouting(MEVAORouting{6, true});
  auto* clip = new AudioLeaf("clip", nullptr);
  clip->_SetPos(TVostWSObjPos{track, 0, 0, 0});
  clip->SetVAORouting(MEVAORouting{2, false});
  EXPECT_EQ(track->GetTopParentVAORouting(), (MEVAORouting{6, true}));
  EXPECT_EQ(clip->GetTopParentVAORouting(), (MEVAORouting{6, true}));
}

class TVostWSObjPlugins : public EngineFixture {};

TEST_F(TVostWSObjPlugins, InstalledPluginGetsTheDeviceFormatAndTheFirstFactoryPreset) {
  TVostContainer processor("proc");
  processor.InstallAudioPlugin(&fPluginClass);
  VQUEXPlugin* plugin = processor.GetRealTimePlugin();
  ASSERT_NE(plugin, nullptr);
  EXPECT_FLOAT_EQ(plugin->fSampleRate, 48000.0f);
  EXPECT_EQ(plugin->fMaxFramesPerCall, 512);
  EXPECT_FLOAT_EQ(plugin->GetParamValue(0), 0.75f);

  processor.GetPluginPreset()->SetParamValue(0, 1.25f);
  processor.SyncPluginFromPreset();
  processor.CreateOfflineAudioPlugin(65536);
  ASSERT_NE(processor.GetOfflinePlugin(), nullptr);
  EXPECT_EQ(processor.GetOfflinePlugin()->fMaxFramesPerCall, 65536);
  EXPECT_FLOAT_EQ(processor.GetOfflinePlugin()->GetParamValue(0), 1.25f);
  processor.DeleteOfflinePlugin();
  EXPECT_EQ(processor.GetOfflinePlugin(), nullptr);

  TVostContainer copy("copy");
  copy.CopyAudioPluginFrom(&processor);
  ASSERT_NE(copy.GetRealTimePlugin(), nullptr);
  EXPECT_FLOAT_EQ(copy.GetRealTimePlugin()->GetParamValue(0), 1.25f);
  EXPECT_FLOAT_EQ(copy.GetPluginPreset()->GetParamValue(0), 1.25f);

  TVostContainer plain("plain");
  plain.CreateOfflineAudioPlugin(65536);
  EXPECT_EQ(plain.GetOfflinePlugin(), nullptr);
  copy.CopyAudioPluginFrom(&plain);
  EXPECT_NE(copy.GetRealTimePlugin(), nullptr);
}

// A document is played only on an output at its own rate and rendered offline at it, so
// its plug-ins run at that rate whatever the device runs at.
TEST_F(TVostWSObjPlugins, APluginOfADocumentRunsAtTheDocumentsRate) {
  TVostDoc doc(44100);
  auto* processor = new TVostContainer("proc", &doc);
  processor->_SetPos({doc.GetTLC(), 0, 0, 0});
  processor->InstallAudioPlugin(&fPluginClass);
  ASSERT_NE(processor->GetRealTimePlugin(), nullptr);
  EXPECT_FLOAT_EQ(processor->GetRealTimePlugin()->fSampleRate, 44100.0f);
  EXPECT_EQ(processor->GetRealTimePlugin()->fMaxFramesPerCall, 512);
}

TEST_F(TVostWSObjPlugins, TimesInSecondsUseTheDocumentsRate) {
  TVostDoc doc(kRate);
  TVostTLC root("TopLevelContainer", &doc);
  auto* leaf = new AudioLeaf("leaf", &doc);
  leaf->_SetPos(TVostWSObjPos{&root, 0, 24000, 0});
  leaf->_SetLength(96000);
  EXPECT_FLOAT_EQ(leaf->GetStartTimeSec(), 0.5f);
  EXPECT_FLOAT_EQ(leaf->GetAbsoluteStartTimeSec(), 0.5f);
  EXPECT_FLOAT_EQ(leaf->GetDurationSec(), 2.0f);
}

}  // namespace
