// The model's named notifications come out of the hub as typed signals.
#include "Source/MI/Shell/MINotificationHub.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"

namespace {

using MINotificationHubTest = QtWidgetTest;

// What one hub sent, as "signal:object" lines.
struct Recorder {
  // The lambdas capture `this` and the connections have no context object, so they last as long as
  // the hub: keep the recorder at one address and post nothing once it is gone.
  explicit Recorder(MINotificationHub& hub) {
    // The general signal also carries the name, so its line gets the prefix "posted ", which keeps
    // it apart from the fixed labels of the typed signals below.
    QObject::connect(&hub, &MINotificationHub::notificationPosted, [this](const QString& name, const void* object) {
      Add("posted " + name.toStdString(), object);
    });
    QObject::connect(&hub, &MINotificationHub::selectionChanged, [this](const void* o) { Add("selection", o); });
    QObject::connect(&hub, &MINotificationHub::highQualityChanged, [this](const void* o) { Add("high quality", o); });
    QObject::connect(&hub, &MINotificationHub::singleFieldChanged, [this](const void* o) { Add("single field", o); });
  }
  // The object is kept as a bare address and compared as such; it is never dereferenced.
  void Add(const std::string& what, const void* object) { lines.push_back({what, object}); }
  std::vector<std::pair<std::string, const void*>> lines;
};

TEST_F(MINotificationHubTest, EachPostOfTheModelComesOutAsItsTypedSignal) {
  MINotificationCenter center;
  MINotificationHub hub(center);
  Recorder recorder(hub);
  // Only the address of this value matters, as the sender that has to arrive unchanged.
  const int object = 0;
  struct Case {
    const char* name;
    // Null marks a name that has no typed signal and comes out through notificationPosted alone.
    const char* typed;
  } const cases[] = {
      {ZOVSelectionChangedNotification, "selection"},
      {MIHighQualityHasChangedNotification, "high quality"},
      {MISingleFieldHasChangedNotification, "single field"},
      {"Some Other Notification", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.lines.clear();
    center.post(c.name, &object);
    // Delivery is synchronous, so the lines are complete when post() returns: two for a typed
    // name, one for "Some Other Notification". The assertion stops the test before the indexing
    // below could run past the end.
    ASSERT_EQ(recorder.lines.size(), c.typed != nullptr ? 2u : 1u);
    // The order is part of the check: the general signal comes first, the typed one second.
    EXPECT_EQ(recorder.lines[0].first, std::string("posted ") + c.name);
    EXPECT_EQ(recorder.lines[0].second, &object);
    if (c.typed != nullptr) {
      EXPECT_EQ(recorder.lines[1].first, c.typed);
      EXPECT_EQ(recorder.lines[1].second, &object);
    }
  }
}

// A hub that is gone no longer observes its center; the application's hub goes with the
// application object and forwards the default center meanwhile.
TEST_F(MINotificationHubTest, AHubObservesItsCenterExactlyWhileItLives) {
  MINotificationCenter center;
  auto hub = std::make_unique<MINotificationHub>(center);
  int seen = 0;
  QObject::connect(hub.get(), &MINotificationHub::selectionChanged, [&](const void*) { ++seen; });
  center.post(ZOVSelectionChangedNotification, nullptr);
  // Destroying the hub has to end its observation of the center, which outlives it here. The first
  // post counts, the second finds no hub, so `seen` stays at 1.
  hub.reset();
  center.post(ZOVSelectionChangedNotification, nullptr);
  EXPECT_EQ(seen, 1);

  MINotificationHub* shared = MINotificationHub::instance();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared, MINotificationHub::instance());
  // Being a child of the application object, the shared hub is deleted by Qt along with it;
  // callers must not delete it.
  EXPECT_EQ(shared->parent(), QCoreApplication::instance());
  const void* got = nullptr;
  QObject::connect(shared, &MINotificationHub::singleFieldChanged, [&](const void* o) { got = o; });
  // `seen` merely lends a distinct address here; its count plays no part in this half of the test.
  MINotificationCenter::Default().post(MISingleFieldHasChangedNotification, &seen);
  EXPECT_EQ(got, &seen);
}

// Owners of the widget-side notifications emit them on the hub; observers connect once.
TEST_F(MINotificationHubTest, WidgetSideNotificationsAreEmittedOnTheHub) {
  MINotificationCenter center;
  MINotificationHub hub(center);
  QObject document;
  std::vector<QObject*> current;
  QObject::connect(&hub, &MINotificationHub::currentDocumentChanged, [&](QObject* d) { current.push_back(d); });
  // Qt signals are public member functions, so code outside the hub can emit them directly,
  // without a post to the center.
  emit hub.currentDocumentChanged(&document);
  emit hub.currentDocumentChanged(nullptr);
  // Comparing the whole vector checks count and order as well: the document first, then null,
  // which is passed on like any other value.
  EXPECT_EQ(current, (std::vector<QObject*>{&document, nullptr}));
}

// The names are spelled once, as the rest of the system and the user's files know them.
TEST_F(MINotificationHubTest, TheNamesAreTheSharedTexts) {
  struct Name {
    const char* constant;
    const char* text;
  } const names[] = {
      {ZOVSelectionChangedNotification, "Selection Changed"},
      {ZOVDocumentAddedNotification, "ZOV Document Added Notification"},
      {ZOVAddedDocumentKey, "ZOV Added Document key"},
      {ZOVDocumentRemovedNotification, "ZOV Document Removed Notification"},
      {ZOVCurrentDocumentChangedNotification, "ZOV Current Document Changed Notification"},
      {ZOVCurrentDocumentKey, "ZOV Current Document key"},
      {ZOVMovieStartedPlayingNotification, "Movie Started Playing Notification"},
      {ZOVMovieStoppedPlayingNotification, "Movie Stopped Playing Notification"},
      {MIHighQualityHasChangedNotification, "High Quality Has Changed Notification"},
      {MISingleFieldHasChangedNotification, "Single Field Has Changed Notification"},
      {ZOVMixerLabelChangedNotification, "ZOV Mixer Label Changed"},
      {ZOVSelectedFontChangedNotification, "ZOV Selected Font Changed Notification"},
  };
  // EXPECT_STREQ compares characters; comparing the pointers would say nothing about the spelling.
  for (const Name& n : names)
    EXPECT_STREQ(n.constant, n.text);
}

}  // namespace
