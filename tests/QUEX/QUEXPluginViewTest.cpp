/*
 * Drives the Qt editor view and its factory through a real host, while the workspace objects are
 * plain records. When asked for an editor, the host goes to the factory, the factory calls back
 * into the fixture, and the fixture shows a window holding the new view. Closing runs the other
 * way: the host has the window closed, and the window's close event tells the host to forget the
 * view.
 */
#include "Source/QUEX/Views/QUEXPluginView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <memory>
#include <vector>

#include "QUEX/QUEXTestPlugins.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/Views/QUEXPluginViewFactory.h"

namespace {

using quex_test::GainPlugin;
using quex_test::TestPluginClass;

// Qt needs the application object before the first widget, so it is built on the first call and
// reused afterwards. QApplication keeps references to argc and argv, which is why they are static
// too.
QApplication& App() {
  static int argc = 1;
  static char name[] = "QUEXTests";
  static char* argv[] = {name, nullptr};
  // This must happen before the QApplication constructor picks its platform. A platform already
  // set in the environment wins; otherwise windows are shown without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static QApplication app(argc, argv);
  return app;
}

// The window that shows an editor forgets the editor in the host when it closes, as the
// interface layer's editor windows do.
class EditorWindow : public QWidget {
 public:
  explicit EditorWindow(TQUEXHost& host) : fHost(host), fEditor(new QUEXPluginView(this)) {}

  QUEXPluginView* Editor() const { return fEditor; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The host finds views by address, so this must be the same handle it was given when the
    // editor was made.
    fHost.DeleteView(QUEXPluginView::ToHandle(fEditor));
    QWidget::closeEvent(event);
  }

 private:
  TQUEXHost& fHost;
  QUEXPluginView* fEditor;
};

struct FakeWSObj {
  VQUEXPlugin* plugin;
};

class FakeObjectAccess : public QUEXObjectAccess {
 public:
  // In this fixture the object and its workspace object share one address, so a cast is the whole
  // translation.
  TVostWSObj* GetWSObject(void* object) const override { return static_cast<TVostWSObj*>(object); }
  VQUEXPlugin* GetPlugin(TVostWSObj* wsObject) const override {
    return reinterpret_cast<FakeWSObj*>(wsObject)->plugin;
  }
};

class QUEXPluginViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { App(); }

  void SetUp() override {
    fHost.SetObjectAccess(&fAccess);
    fHost.SetViewFactory(&fFactory);
  }

  void TearDown() override {
    // Destroys the windows while the host they refer to is still alive.
    fWindows.clear();
  }

  // The object is ignored because the binding happens after this returns. The window stays owned
  // by fWindows; callers get only the view inside it.
  QUEXPluginView* MakeEditor(void*) {
    auto window = std::make_unique<EditorWindow>(fHost);
    window->show();
    fWindows.push_back(std::move(window));
    return fWindows.back()->Editor();
  }

  TestPluginClass fClass{"Maker", "Gain"};
  GainPlugin fPlugin{&fClass};
  FakeWSObj fWSObj{&fPlugin};
  // The interface object is the workspace object itself here; the host only compares them.
  void* fObject = &fWSObj;
  FakeObjectAccess fAccess;
  QUEXPluginViewFactory fFactory{[this](void* object) { return MakeEditor(object); }};
  TQUEXHost fHost;
  std::vector<std::unique_ptr<EditorWindow>> fWindows;
};

TEST_F(QUEXPluginViewTest, PlainViewHasNoObjectAndNoFocusControl) {
  App();
  QUEXPluginView view;
  EXPECT_EQ(view.getPlugin(), nullptr);
  EXPECT_EQ(view.firstFocusControl(), nullptr);
}

TEST_F(QUEXPluginViewTest, HostBindsTheGenericEditorToItsObject) {
  QUEXPluginView* view = QUEXPluginView::FromHandle(fHost.CreateProcessorView(fObject));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getPlugin(), fObject);
  EXPECT_EQ(view->getHost(), &fHost);
}

TEST_F(QUEXPluginViewTest, RemovingTheObjectClosesTheEditorWindowAndForgetsIt) {
  void* handle = fHost.CreateProcessorView(fObject);
  QWidget* window = QUEXPluginView::FromHandle(handle)->window();
  ASSERT_TRUE(window->isVisible());
  // The window's closeEvent calls DeleteView while this call is still running. The fixture keeps
  // the window object alive, so its visibility can still be read below.
  fHost.CloseWindowForProcessor(static_cast<TVostWSObj*>(fObject));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(fHost.GetProcessor(handle), nullptr);
  EXPECT_EQ(fHost.GetView(fObject), nullptr);
}

TEST_F(QUEXPluginViewTest, EditorValuesReachThePluginThroughTheHost) {
  void* handle = fHost.CreateProcessorView(fObject);
  QUEXPluginView* view = QUEXPluginView::FromHandle(handle);
  view->getHost()->SetValueFromView(handle, 0, 0.125f);
  EXPECT_EQ(fPlugin.GetParamValue(0), 0.125f);
}

TEST_F(QUEXPluginViewTest, LayoutViewsComeFromTheLastMakerAddedUnderTheirName) {
  QUEXPluginView first;
  QUEXPluginView second;
  const VQUEXPluginClass* seenClass = nullptr;
  void* seenObject = nullptr;
  fFactory.AddLayout("MITest", [&](const VQUEXPluginClass&, void*) { return &first; });
  fFactory.AddLayout("MITest", [&](const VQUEXPluginClass& pluginClass, void* object) {
    seenClass = &pluginClass;
    seenObject = object;
    return &second;
  });
  EXPECT_EQ(fFactory.CreateLayoutView("MITest", fClass, fObject), QUEXPluginView::ToHandle(&second));
  EXPECT_EQ(seenClass, &fClass);
  EXPECT_EQ(seenObject, fObject);
  EXPECT_EQ(fFactory.CreateLayoutView("MIOther", fClass, fObject), nullptr);
  // A null layout name gets null, just like an unknown one.
  EXPECT_EQ(fFactory.CreateLayoutView(nullptr, fClass, fObject), nullptr);
}

TEST_F(QUEXPluginViewTest, AnInstalledFactoryUninstallsItselfWhenDestroyed) {
  {
    QUEXPluginViewFactory factory{nullptr};
    QUEXViewFactory::Install(&factory);
    EXPECT_EQ(QUEXViewFactory::Installed(), &factory);
    // The inner factory is no longer the installed one when its scope ends, so its destructor must
    // leave fFactory in place. In the second block it is still installed, and its end leaves none;
    // the earlier fFactory does not come back.
    QUEXViewFactory::Install(&fFactory);
  }
  EXPECT_EQ(QUEXViewFactory::Installed(), &fFactory) << "another factory's end leaves it installed";
  {
    QUEXPluginViewFactory factory{nullptr};
    QUEXViewFactory::Install(&factory);
  }
  EXPECT_EQ(QUEXViewFactory::Installed(), nullptr);
}

}  // namespace
