/*
 * Tests how the host finds plug-in classes, reports missing ones and keeps track of which editor
 * belongs to which object. The host handles objects and views only as addresses. The object access
 * below turns an object into its workspace object and plug-in, and the view factory makes views.
 * When the factory is told to close one, it calls straight back into the host to delete it, so the
 * host's records change in the middle of its own closing work.
 */
#include "Source/QUEX/TQUEXHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QUEX/QUEXTestPlugins.h"
#include "Source/QUEX/QUEXHostServices.h"

namespace {

using quex_test::GainPlugin;
using quex_test::TestPluginClass;
using quex_test::TestPluginSet;

// All three Echo classes have the same signature. echoA wins because its set was added first and
// it comes before echoB in that set.
TEST(TQUEXHostLookupTest, ClassesAreFoundInSetOrderThenIndexOrder) {
  TestPluginClass echoA("Maker", "Echo");
  TestPluginClass echoB("Maker", "Echo");
  TestPluginClass echoC("Maker", "Echo");
  TestPluginClass gate("Maker", "Gate");
  TestPluginSet first({&gate, &echoA, &echoB});
  TestPluginSet second({&echoC});
  TQUEXHost host;
  host.AddPluginSet(&first);
  host.AddPluginSet(&second);
  ASSERT_EQ(host.GetNbPluginSets(), 2);
  EXPECT_EQ(host.GetPluginSet(1), &second);

  const VQUEXPluginClassSig echo = VQUEXPluginClassSig::FromNames("Maker", "Echo");
  EXPECT_EQ(host.GetAudioPluginClassFromSig(echo), &echoA);
  EXPECT_EQ(host.GetAudioPluginClassFromSig(gate.GetSig()), &gate);
}

// Names alone are not enough for a match: a version one higher or a non-zero reserved element also
// makes the lookup fail. A host without any sets finds nothing.
TEST(TQUEXHostLookupTest, UnknownOrNewerClassesAreNotFound) {
  TestPluginClass echo("Maker", "Echo");
  TestPluginSet set({&echo});
  TQUEXHost host;
  host.AddPluginSet(&set);
  VQUEXPluginClassSig newer = echo.GetSig();
  newer.version += 1;
  VQUEXPluginClassSig reserved = echo.GetSig();
  reserved.reserved[0] = 7;
  EXPECT_EQ(host.GetAudioPluginClassFromSig(VQUEXPluginClassSig::FromNames("Maker", "Missing")), nullptr);
  EXPECT_EQ(host.GetAudioPluginClassFromSig(newer), nullptr);
  EXPECT_EQ(host.GetAudioPluginClassFromSig(reserved), nullptr);
  EXPECT_EQ(TQUEXHost().GetAudioPluginClassFromSig(echo.GetSig()), nullptr);
}

TEST(TQUEXHostLookupTest, CreatePluginMakesAnInstanceOfTheClass) {
  TestPluginClass echo("Maker", "Echo");
  TQUEXHost host;
  // The host passes ownership of the new plug-in to its caller, so the test holds it in a
  // unique_ptr.
  const std::unique_ptr<VQUEXPlugin> plugin(host.CreatePlugin(&echo));
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetPluginClass(), &echo);
}

class RecordingReporter : public QUEXMissingPluginReporter {
 public:
  void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig sig) override { fComplaints.push_back(sig); }
  std::vector<VQUEXPluginClassSig> fComplaints;
};

TEST(TQUEXHostLookupTest, MissingClassComplaintGoesToTheInstalledReporter) {
  TQUEXHost host;
  const VQUEXPluginClassSig missing = VQUEXPluginClassSig::FromNames("Maker", "Missing");
  // No reporter is installed yet, so this complaint is dropped and not kept for later. That is why
  // one complaint is recorded below and not two.
  host.ComplainAboutMissingAudioPlugin(missing);
  RecordingReporter reporter;
  host.SetMissingPluginReporter(&reporter);
  host.ComplainAboutMissingAudioPlugin(missing);
  ASSERT_EQ(reporter.fComplaints.size(), 1u);
  EXPECT_STREQ(reporter.fComplaints[0].pluginName, "Missing");
}

// Interface objects, workspace objects and views as plain records; the host sees only
// their addresses.
struct HostWSObj {
  VQUEXPlugin* plugin;
};
struct FakeMIObject {
  HostWSObj* wsObject;
};
struct FakeView {
  int id;
};

class HostObjectAccess : public QUEXObjectAccess {
 public:
  TVostWSObj* GetWSObject(void* object) const override {
    // The address is compared before anything is read through it, as an object listed here stands
    // for one already destroyed. Being asked about it at all fails the test.
    for (void* gone : fGone) {
      if (object == gone) {
        ADD_FAILURE() << "asked about an interface object that is gone";
        return nullptr;
      }
    }
    // The workspace pointer is never read as a TVostWSObj here; GetPlugin casts it back to the
    // record it came from.
    return reinterpret_cast<TVostWSObj*>(static_cast<FakeMIObject*>(object)->wsObject);
  }
  std::vector<void*> fGone;
  VQUEXPlugin* GetPlugin(TVostWSObj* wsObject) const override {
    return reinterpret_cast<HostWSObj*>(wsObject)->plugin;
  }
};

// Makes generic views and records what the host asks of views; closing a window reports
// back to the host the way an editor's window does.
class FakeViewFactory : public QUEXViewFactory {
 public:
  explicit FakeViewFactory(TQUEXHost& host) : fHost(host) {}

  void* CreateGenericView(void* object) override {
    fGenericFor.push_back(object);
    // Views stay allocated until the factory goes, even after they are closed. No later view can
    // then reuse the address of a closed one and be mistaken for it.
    fViews.push_back(std::make_unique<FakeView>(FakeView{static_cast<int>(fViews.size())}));
    return fViews.back().get();
  }
  void PostInit(void* view, TQUEXHost* host) override {
    fPostInits.push_back(view);
    EXPECT_EQ(host, &fHost);
    // The view must already be paired with its object at this point, so that code run in PostInit
    // can look the object up.
    EXPECT_NE(host->GetProcessor(view), nullptr) << "registered before postInit";
  }
  void CloseViewWindow(void* view) override {
    fClosed.push_back(view);
    // This re-enters the host from within CloseWindowForProcessor, which therefore must cope with
    // its records changing while it works through them.
    fHost.DeleteView(view);
  }

  TQUEXHost& fHost;
  std::vector<std::unique_ptr<FakeView>> fViews;
  std::vector<void*> fGenericFor;
  std::vector<void*> fPostInits;
  std::vector<void*> fClosed;
};

class TQUEXHostViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fHost.SetObjectAccess(&fAccess);
    fHost.SetViewFactory(&fFactory);
  }

  TestPluginClass fClass{"Maker", "Gain"};
  GainPlugin fPluginA{&fClass};
  GainPlugin fPluginB{&fClass};
  HostWSObj fWSObjA{&fPluginA};
  HostWSObj fWSObjB{&fPluginB};
  FakeMIObject fObjectA{&fWSObjA};
  FakeMIObject fObjectA2{&fWSObjA};  // a second interface object on the same workspace object
  FakeMIObject fObjectB{&fWSObjB};
  TQUEXHost fHost;
  HostObjectAccess fAccess;
  // Declared after fHost because it is built with a reference to it.
  FakeViewFactory fFactory{fHost};

  TVostWSObj* WS(HostWSObj& ws) { return reinterpret_cast<TVostWSObj*>(&ws); }
};

// The class is asked for a view first, as fLastViewObject shows. Its null answer sends the host on
// to the factory.
TEST_F(TQUEXHostViewTest, ClassWithoutAViewGetsTheGenericEditorRegisteredAndBound) {
  void* view = fHost.CreateProcessorView(&fObjectA);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(fClass.fLastViewObject, &fObjectA);
  EXPECT_EQ(fFactory.fGenericFor, std::vector<void*>{&fObjectA});
  EXPECT_EQ(fFactory.fPostInits, std::vector<void*>{view});
  EXPECT_EQ(fHost.GetProcessor(view), &fObjectA);
  EXPECT_EQ(fHost.GetView(&fObjectA), view);
}

TEST_F(TQUEXHostViewTest, ClassWithItsOwnViewIsUsedAsTheEditor) {
  FakeView own{99};
  fClass.fOwnView = &own;
  void* view = fHost.CreateProcessorView(&fObjectA);
  EXPECT_EQ(view, &own);
  EXPECT_TRUE(fFactory.fGenericFor.empty());
  EXPECT_EQ(fHost.GetProcessor(&own), &fObjectA);
}

TEST_F(TQUEXHostViewTest, RuroVudoriViewSkipsTheClassesOwnView) {
  FakeView own{99};
  fClass.fOwnView = &own;
  void* view = fHost.CreateRuroVudoriPluginView(&fObjectA);
  EXPECT_NE(view, &own);
  // Still null, which proves that the class was never asked, not merely that its answer was passed
  // over.
  EXPECT_EQ(fClass.fLastViewObject, nullptr);
  EXPECT_EQ(fHost.GetProcessor(view), &fObjectA);
}

// The second view takes over the object's pair, yet the first still leads to the object, since its
// window is open and may go on sending values.
TEST_F(TQUEXHostViewTest, OpeningTwiceKeepsOnePairWithTheLaterView) {
  void* first = fHost.CreateProcessorView(&fObjectA);
  void* second = fHost.CreateProcessorView(&fObjectA);
  EXPECT_EQ(fHost.GetNbObjectViewPairs(), 1);
  EXPECT_EQ(fHost.GetView(&fObjectA), second);
  EXPECT_EQ(fHost.GetProcessor(first), &fObjectA);

  // Closing the stale editor leaves the newer one registered for the object.
  fHost.DeleteView(first);
  EXPECT_EQ(fHost.GetView(&fObjectA), second);
}

TEST_F(TQUEXHostViewTest, ClosedEditorLeavesAPairWithoutAView) {
  void* view = fHost.CreateProcessorView(&fObjectA);
  fHost.DeleteView(view);
  // Closing clears the view but keeps the pair, so the count stays 1 and reopening fills the same
  // pair again instead of adding another.
  EXPECT_EQ(fHost.GetProcessor(view), nullptr);
  EXPECT_EQ(fHost.GetNbObjectViewPairs(), 1);
  EXPECT_EQ(fHost.GetView(&fObjectA), nullptr);

  void* reopened = fHost.CreateProcessorView(&fObjectA);
  EXPECT_EQ(fHost.GetNbObjectViewPairs(), 1);
  EXPECT_EQ(fHost.GetView(&fObjectA), reopened);
}

TEST_F(TQUEXHostViewTest, DeletingAnUnknownViewChangesNothing) {
  FakeView stranger{7};
  fHost.DeleteView(&stranger);
  EXPECT_EQ(fHost.GetNbObjectViewPairs(), 0);
}

// The pair outlives its editor, so the host must check that a view is left before asking the
// factory to close one.
TEST_F(TQUEXHostViewTest, RemovingAnObjectAfterItsEditorClosedSendsNoClose) {
  void* view = fHost.CreateProcessorView(&fObjectA);
  fHost.DeleteView(view);
  fHost.CloseWindowForProcessor(WS(fWSObjA));
  EXPECT_TRUE(fFactory.fClosed.empty());
}

TEST_F(TQUEXHostViewTest, InterfaceObjectsWhoseEditorClosedAreNotAskedAgain) {
  void* view = fHost.CreateProcessorView(&fObjectB);
  fHost.DeleteView(view);
  // The pair of fObjectB remains without a view, and its object now counts as destroyed. Opening
  // and closing the editor of fObjectA must pass over that pair without asking for its workspace
  // object.
  fAccess.fGone.push_back(&fObjectB);
  fHost.CreateProcessorView(&fObjectA);
  fHost.CloseWindowForProcessor(WS(fWSObjA));
  EXPECT_EQ(fFactory.fClosed.size(), 1u);
}

// fObjectA and fObjectA2 share one workspace object, so both of their editors close, in the order
// they were opened. The editor of fObjectB belongs to another and stays registered.
TEST_F(TQUEXHostViewTest, RemovingAnObjectClosesEveryEditorOfItAndNoOther) {
  void* a = fHost.CreateProcessorView(&fObjectA);
  void* b = fHost.CreateProcessorView(&fObjectB);
  void* a2 = fHost.CreateProcessorView(&fObjectA2);
  fHost.CloseWindowForProcessor(WS(fWSObjA));
  EXPECT_EQ(fFactory.fClosed, (std::vector<void*>{a, a2}));
  EXPECT_EQ(fHost.GetProcessor(b), &fObjectB);
  EXPECT_EQ(fHost.GetView(&fObjectA), nullptr);
}

TEST_F(TQUEXHostViewTest, RemovingAnObjectAlsoClosesAStaleEditorOfIt) {
  void* first = fHost.CreateProcessorView(&fObjectA);
  void* second = fHost.CreateProcessorView(&fObjectA);
  fHost.CloseWindowForProcessor(WS(fWSObjA));
  // The view currently registered for the object closes first and the stale one after it. Both
  // must be gone, as either could still send values to a plug-in that is being removed.
  EXPECT_EQ(fFactory.fClosed, (std::vector<void*>{second, first}));
  EXPECT_EQ(fHost.GetProcessor(first), nullptr);
  EXPECT_EQ(fHost.GetProcessor(second), nullptr);
}

// Each view sets a different value, so crossing the two would show: 0.25 must arrive in fPluginB
// and 0.75 in fPluginA.
TEST_F(TQUEXHostViewTest, ValueFromAViewReachesThatObjectsPlugin) {
  void* a = fHost.CreateProcessorView(&fObjectA);
  void* b = fHost.CreateProcessorView(&fObjectB);
  fHost.SetValueFromView(b, 0, 0.25f);
  fHost.SetValueFromView(a, 0, 0.75f);
  EXPECT_EQ(fPluginA.GetParamValue(0), 0.75f);
  EXPECT_EQ(fPluginB.GetParamValue(0), 0.25f);

  fHost.DeleteView(a);
  // The view's address is no longer registered, so the value is dropped and 0.75 stays.
  fHost.SetValueFromView(a, 0, 0.0f);
  EXPECT_EQ(fPluginA.GetParamValue(0), 0.75f) << "a closed view reaches no plug-in";
}

// Neither a factory nor an object access is installed, and the object is just an int. The host
// must therefore give up without looking into it, and must leave no pair behind.
TEST(TQUEXHostWithoutInterfaceTest, NoViewIsMadeWhenNoFactoryIsInstalled) {
  TQUEXHost host;
  int object = 0;
  EXPECT_EQ(host.CreateProcessorView(&object), nullptr);
  EXPECT_EQ(host.GetNbObjectViewPairs(), 0);
  // There is nothing to check afterwards; the call only has to return when no editors are open and
  // the workspace object is null.
  host.CloseWindowForProcessor(nullptr);
}

}  // namespace
