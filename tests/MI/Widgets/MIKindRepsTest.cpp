// The processor, video effect, text clip and transition representations on a real timeline
// view: the processor's parameter panel, the commands double clicks run, the text a text
// clip's body shows, and what a click on a transition does to the selection.
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include "MITimelineInteractionSupport.h"
#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIContainerRep.h"
#include "Source/MI/Timeline/MITransitionRep.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/Views/QUEXPluginView.h"
#include "Source/QUEX/Views/QUEXPluginViewFactory.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTextClip.h"

namespace mi_test {
namespace {

class ProcessorWS : public TVostWSObj {
public:
  ProcessorWS(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return VostWSObjType::kAudioProcessor; }
};

class EffectWS : public TVostWSObj {
public:
  EffectWS(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return VostWSObjType::kVideoEffect; }
};

class CommandHost : public SelectingHost {
public:
  void executeCommand(const std::string& name) override { fCommands.push_back(name); }
  std::vector<std::string> fCommands;
};

bool gEngineAlive = true;
bool EngineAlive() { return gEngineAlive; }

class KindRepsTest : public InteractionTest {
protected:
  KindRepsTest() {
    gEngineAlive = true;
    MIProcessorRep::setEngineAliveProbe(&EngineAlive);
    fPluginHost.SetViewFactory(&fFactory);
    TVostMediaEngine::SetQUEXHost(&fPluginHost);
  }
  ~KindRepsTest() override {
    fView.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TVostMediaEngine::SetQUEXHost(nullptr);
    MIProcessorRep::setEngineAliveProbe(nullptr);
  }

  InteractionTimeline* View() {
    InteractionTimeline* view = MakeInteractionView(600, 400, false);
    view->setHost(&fCommandHost);
    return view;
  }
  template <class Rep>
  Rep* RepOf(const MIObject* object) {
    auto* rep = dynamic_cast<Rep*>(fView->representationOf(object));
    EXPECT_NE(rep, nullptr);
    return rep;
  }
  // Points in a representation's own coordinates: in its title band, and low in its body.
  static MIPixelPoint Title(const MIObjectRep* rep) { return {20, rep->pixelFrame().height - 4}; }
  static MIPixelPoint Body(const MIObjectRep*) { return {20, 6}; }

  static std::vector<QWidget*> Panels() {
    std::vector<QWidget*> panels;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "processorPanel")
        panels.push_back(w);
    return panels;
  }

  TQUEXHost fPluginHost;
  int fViewsMade = 0;
  // An editor sized by its maker, or (fLaidOut) one laid out by its controls, as the
  // noise-reduction editor is, never given a size.
  bool fLaidOut = false;
  QUEXPluginViewFactory fFactory{[this](void*) {
    ++fViewsMade;
    if (!fLaidOut)
      return new QUEXPluginView(QRect(0, 0, 300, 140));
    auto* view = new QUEXPluginView;
    auto* grid = new QGridLayout(view);
    for (int row = 0; row < 6; ++row) {
      grid->addWidget(new QLabel(QStringLiteral("Parameter %1").arg(row), view), row, 0);
      grid->addWidget(new QSlider(Qt::Horizontal, view), row, 1);
    }
    return view;
  }};
  CommandHost fCommandHost;
};

TEST_F(KindRepsTest, OneParameterPanelPerProcessorRaisedByASecondRequest) {
  MIObject* processor = Add<ProcessorWS>(fRoot.get(), 0, 700, 2048 * 300, 90);
  View();
  auto* rep = RepOf<MIProcessorRep>(processor);
  // A double click in the body opens nothing and lets the click go on.
  EXPECT_FALSE(rep->doubleClick(Body(rep), 0));
  EXPECT_EQ(rep->ruroVudori(), nullptr);
  EXPECT_TRUE(rep->doubleClick(Title(rep), 0));
  QWidget* panel = rep->ruroVudori();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->windowTitle().toStdString(), "Parameters of " + processor->title());
  EXPECT_EQ(panel->geometry(), QRect(100, 100, 300, 140));
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(fPluginHost.GetView(processor), rep->ruroVudoriView());
  rep->showProperties();
  EXPECT_EQ(rep->ruroVudori(), panel);
  EXPECT_EQ(Panels().size(), 1u);
  EXPECT_EQ(fViewsMade, 1);

  // The close box: the host forgets the view, the panel goes; asking again makes new ones.
  panel->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(rep->ruroVudori(), nullptr);
  EXPECT_EQ(fPluginHost.GetView(processor), nullptr);
  EXPECT_TRUE(Panels().empty());
  rep->showProperties();
  ASSERT_NE(rep->ruroVudori(), nullptr);
  EXPECT_EQ(fViewsMade, 2);
  EXPECT_NE(fPluginHost.GetView(processor), nullptr);

  // Destroying the representation with its panel open closes the panel; the host forgets it.
  fView.reset();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Panels().empty());
  EXPECT_EQ(fPluginHost.GetView(processor), nullptr);
}

// An editor laid out by its controls fills its panel, which takes the size the controls ask
// for: no empty band beside or below them.
TEST_F(KindRepsTest, AnEditorLaidOutByItsControlsFillsItsPanel) {
  fLaidOut = true;
  MIObject* processor = Add<ProcessorWS>(fRoot.get(), 0, 700, 2048 * 300, 90);
  View();
  auto* rep = RepOf<MIProcessorRep>(processor);
  rep->showProperties();
  QWidget* panel = rep->ruroVudori();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  auto* view = QUEXPluginView::FromHandle(rep->ruroVudoriView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(panel->size(), view->sizeHint());
  EXPECT_EQ(view->geometry(), panel->rect());
  // The last row ends where the layout's margins begin, at the panel's corner.
  const auto sliders = view->findChildren<QSlider*>();
  const auto labels = view->findChildren<QLabel*>();
  ASSERT_FALSE(sliders.isEmpty());
  ASSERT_FALSE(labels.isEmpty());
  const QMargins margins = view->layout()->contentsMargins();
  EXPECT_EQ(sliders.back()->geometry().right(), panel->width() - 1 - margins.right());
  EXPECT_EQ(labels.back()->geometry().bottom(), panel->height() - 1 - margins.bottom());
  rep->closeAndDeleteRuroVudori();
}

// The keys that close a window close the panel typed in: Escape, and Close (Ctrl+W), which
// the document window's menu also offers to every window of the application.
TEST_F(KindRepsTest, EscapeAndCloseInAPanelCloseThePanelOnly) {
  MIObject* processor = Add<ProcessorWS>(fRoot.get(), 0, 700, 2048 * 300, 90);
  View();
  auto* rep = RepOf<MIProcessorRep>(processor);
  QWidget document;
  auto* closeDocument = new QAction(QStringLiteral("Close"), &document);
  closeDocument->setShortcut(QKeySequence::Close);
  closeDocument->setShortcutContext(Qt::ApplicationShortcut);
  document.addAction(closeDocument);
  int documentCloses = 0;
  QObject::connect(closeDocument, &QAction::triggered, [&] { ++documentCloses; });
  document.show();

  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  // Close as the platform binds it (Ctrl+W on the desktop, Ctrl+F4 elsewhere).
  const QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
  ASSERT_FALSE(closeKeys.isEmpty());
  const QKeyCombination close = closeKeys.constFirst()[0];
  for (const Case& c : {Case{"Escape", Qt::Key_Escape, Qt::NoModifier}, Case{"Close", close.key(), close.keyboardModifiers()}}) {
    SCOPED_TRACE(c.what);
    rep->showProperties();
    QWidget* panel = rep->ruroVudori();
    ASSERT_NE(panel, nullptr);
    auto* focus = new QWidget(panel);
    focus->setFocusPolicy(Qt::StrongFocus);
    focus->setFocus();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : panel, c.key, c.modifiers);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rep->ruroVudori(), nullptr);
    EXPECT_TRUE(Panels().empty());
    EXPECT_EQ(fPluginHost.GetView(processor), nullptr);
    EXPECT_EQ(documentCloses, 0);
  }
  // Elsewhere Close still reaches the document.
  document.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&document));
  QTest::keyClick(&document, close.key(), close.keyboardModifiers());
  EXPECT_EQ(documentCloses, 1);
}

TEST_F(KindRepsTest, APanelClosingAfterTheEngineHasGoneLeavesTheHostAlone) {
  MIObject* processor = Add<ProcessorWS>(fRoot.get(), 0, 700, 2048 * 300, 90);
  View();
  auto* rep = RepOf<MIProcessorRep>(processor);
  rep->showProperties();
  void* view = rep->ruroVudoriView();
  ASSERT_NE(view, nullptr);
  gEngineAlive = false;
  rep->closeAndDeleteRuroVudori();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(rep->ruroVudori(), nullptr);
  EXPECT_TRUE(Panels().empty());
  EXPECT_EQ(fPluginHost.GetView(processor), view);
  // Closing when nothing is open does nothing.
  rep->closeAndDeleteRuroVudori();
}

TEST_F(KindRepsTest, OnlyAnAudioProcessorOpensAPanel) {
  MIObject* group = AddGroup(fRoot.get(), 0, 100, 2048 * 300, 700);
  View();
  MIProcessorRep rep(fView->representationOf(group)->pixelFrame(), fView.get());
  rep.setRepresentedObject(group);
  rep.showProperties();
  EXPECT_EQ(rep.ruroVudori(), nullptr);
  EXPECT_EQ(fViewsMade, 0);
}

TEST_F(KindRepsTest, DoubleClicksRunTheirKindsCommands) {
  MIObject* effect = Add<EffectWS>(fRoot.get(), 0, 700, 2048 * 100, 90);
  MIObject* transition = Add<TransitionWS>(fRoot.get(), 2048 * 120, 700, 2048 * 50, 90);
  View();
  auto* effectRep = RepOf<MIVideoEffectRep>(effect);
  auto* transitionRep = RepOf<MIVideoTransitionRep>(transition);
  EXPECT_FALSE(effectRep->doubleClick(Body(effectRep), 0));
  EXPECT_TRUE(fCommandHost.fCommands.empty());
  EXPECT_TRUE(effectRep->doubleClick(Title(effectRep), 0));
  EXPECT_TRUE(transitionRep->doubleClick({3, 0.5}, 0));
  EXPECT_EQ(fCommandHost.fCommands, (std::vector<std::string>{"configureVideoEffect", "configureTransition"}));
}

TEST_F(KindRepsTest, AClickOnATransitionOnlySelects) {
  MIObject* other = Add<VideoClipWS>(fRoot.get(), 0, 850, 2048 * 100);
  MIObject* transition = Add<TransitionWS>(fRoot.get(), 2048 * 120, 700, 2048 * 50, 90);
  View();
  fCommandHost.addObjectToSelection(fView->representationOf(other));
  auto* rep = RepOf<MIVideoTransitionRep>(transition);
  // Only its body answers, and it is the whole representation.
  EXPECT_EQ(rep->zonesAtPoint({2, rep->pixelFrame().height - 2}), 1u << kMIZoneBody);
  EXPECT_EQ(rep->zonesAtPoint({-1, 2}), 0u);
  // It cannot be moved: no open hand anywhere over it, its top included.
  for (double y = 0; y < rep->pixelFrame().height; y += 1)
    EXPECT_FALSE(rep->hoverCursor({rep->pixelFrame().width / 2, y}).has_value()) << y;
  EXPECT_EQ(rep->handleMoreMouseTracking({5, 5}, 0, 0), 1);
  EXPECT_EQ(fCommandHost.Selected(), std::vector<MIObject*>{transition});
  EXPECT_EQ(rep->getTheMouseTracker({5, 5}), nullptr);
  // A plain click on it, selected: the rubber band; Command takes it out.
  EXPECT_EQ(rep->handleMoreMouseTracking({5, 5}, 0, 0), 0);
  EXPECT_EQ(rep->handleMoreMouseTracking({5, 5}, kMICommandKeyMask, 0), 1);
  EXPECT_TRUE(fCommandHost.Selected().empty());
  fCommandHost.addObjectToSelection(fView->representationOf(other));
  EXPECT_EQ(rep->handleMoreMouseTracking({5, 5}, kMIShiftKeyMask, 0), 1);
  EXPECT_EQ(fCommandHost.Selected(), (std::vector<MIObject*>{other, transition}));
  // A time slice is left alone.
  fCommandHost.clearSelection();
  fCommandHost.selectionSetTimeSliceType();
  EXPECT_EQ(rep->handleMoreMouseTracking({5, 5}, 0, 0), 0);
  EXPECT_TRUE(fCommandHost.Selected().empty());
}

TEST_F(KindRepsTest, ATransitionDrawsOnlyItsTranslucentBody) {
  MIObject* transition = Add<TransitionWS>(fRoot.get(), 2048 * 50, 700, 2048 * 100, 60);
  View();
  auto* rep = RepOf<MIVideoTransitionRep>(transition);
  const QImage grab = Grab();
  const MIPixelRect f = rep->getTLCFrame();
  const QColor background = fView->getBackgroundColor();
  const QColor red = MIVideoTransitionRep::transitionColor();
  const auto blend = [&](double a, double b) { return static_cast<int>(std::lround(a * 0.5 + b * 0.5)); };
  const QColor expected(blend(red.red(), background.red()), blend(red.green(), background.green()),
                        blend(red.blue(), background.blue()));
  // The same colour in the title band as low in the body: no title, no outline.
  for (const MIPixelPoint p : {MIPixelPoint{f.x + 40, f.y + 3}, MIPixelPoint{f.x + 40, f.maxY() - 3},
                               MIPixelPoint{f.x + 0.5, f.y + 30}, MIPixelPoint{f.maxX() - 0.5, f.y + 30}}) {
    const QRgb pixel = grab.pixel(Pixel(p.x, p.y));
    EXPECT_NEAR(qRed(pixel), expected.red(), 2) << p.x << "," << p.y;
    EXPECT_NEAR(qGreen(pixel), expected.green(), 2);
    EXPECT_NEAR(qBlue(pixel), expected.blue(), 2);
  }
  EXPECT_TRUE(SameColour(grab.pixel(Pixel(f.maxX() + 20, f.y + 30)), background));
}

// The lower corners of video and text clips trim, with Option time-stretch, an end; a video
// clip's end strips start a slice anchored at its end or start, a text clip's start none.
TEST_F(KindRepsTest, TheCornersOfVideoAndTextClipsTrimOrStretch) {
  MIObject* video = Add<VideoClipWS>(fRoot.get(), 2048 * 10, 700, 2048 * 200, 90);
  auto* textWS = new TVostTextClip(VostStyledText{"Title", {}}, "text", &fDoc,
                                   TVostWSObjPos{fRoot->WSObject(), 0, 2048 * 10, 850});
  auto textObject = VostObjCPtr<MIObject>::Adopt(new MIObject(textWS));
  textObject->setDivirizDoc(&fPort);
  textObject->setVerticalPos(850);
  textObject->setHeight(90);
  fRoot->addChild(textObject.get());
  View();
  struct Case {
    MIObject* object;
    bool right;
    double y;
    uint32_t modifiers;
    MITrackerKind kind;
    int32_t edge;
  };
  const Case cases[] = {
      {video, true, 5, 0, MITrackerKind::kTrim, 2},
      {video, false, 5, 0, MITrackerKind::kTrim, 0},
      {video, true, 5, kMIAlternateKeyMask, MITrackerKind::kTimeStretch, 2},
      {video, false, 5, kMIAlternateKeyMask, MITrackerKind::kTimeStretch, 0},
      {video, true, 25, 0, MITrackerKind::kSliceSelection, -1},
      {textObject.get(), true, 5, 0, MITrackerKind::kTrim, 2},
      {textObject.get(), false, 5, kMIAlternateKeyMask, MITrackerKind::kTimeStretch, 0},
  };
  for (const Case& c : cases) {
    MIObjectRep* rep = fView->representationOf(c.object);
    const MIPixelPoint local{c.right ? rep->pixelFrame().width - 5 : 5, c.y};
    SCOPED_TRACE(std::to_string(local.x) + "," + std::to_string(c.y) + " " + std::to_string(c.modifiers));
    ASSERT_EQ(MIHandleRepresentationPress(rep, local, c.modifiers, 0), 2);
    std::unique_ptr<MIMouseTracker> tracker = rep->takeTheMouseTracker();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->kind(), c.kind);
    if (auto* recorded = dynamic_cast<MIKindTracker*>(tracker.get()); recorded != nullptr && c.edge >= 0) {
      EXPECT_EQ(recorded->edges(), std::vector<int32_t>{c.edge});
    }
  }
  // A text clip's end strip starts no slice.
  MIObjectRep* text = fView->representationOf(textObject.get());
  MIHandleRepresentationPress(text, {text->pixelFrame().width - 5, 25}, 0, 0);
  const std::unique_ptr<MIMouseTracker> tracker = text->takeTheMouseTracker();
  EXPECT_TRUE(tracker == nullptr || tracker->kind() != MITrackerKind::kSliceSelection);
}

class TextClipRepTest : public KindRepsTest {
protected:
  // A keyed title (as the text clip is made by default) at frame 10 of the timeline.
  MIObject* AddText(const VostStyledText& styled) {
    auto* ws = new TVostTextClip(styled, "text", &fDoc, TVostWSObjPos{fRoot->WSObject(), 0, 2048 * 10, 700});
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(700);
    object->setHeight(90);
    fRoot->addChild(object.get());
    return object.get();
  }
};

TEST_F(TextClipRepTest, TheBodyShowsOneParagraphNegatedWhileSelected) {
  VostStyledText styled{"Top\r\nline\nend", {{4, "Sans", 14, {0.2f, 0.4f, 0.6f, 1}, {}}}};
  MIObject* text = AddText(styled);
  View();
  auto* rep = RepOf<MITextClipRep>(text);
  Grab();
  ASSERT_TRUE(rep->workingText());
  EXPECT_EQ(rep->workingText()->text, "Top  line end");
  ASSERT_EQ(rep->workingText()->runs.size(), 2u);
  EXPECT_EQ(rep->workingText()->runs[0].color, (VostRGBAColor{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_EQ(rep->workingText()->runs[1].color, std::nullopt);
  const long builds = rep->workingTextBuilds();
  Grab();
  EXPECT_EQ(rep->workingTextBuilds(), builds);  // unchanged text: not built again

  fCommandHost.addObjectToSelection(rep);
  Grab();
  ASSERT_TRUE(rep->workingText());
  EXPECT_NEAR(rep->workingText()->runs[0].color->red, 0.8f, 1e-6);
  EXPECT_NEAR(rep->workingText()->runs[0].color->blue, 0.4f, 1e-6);
  EXPECT_EQ(rep->workingText()->runs[1].color, (VostRGBAColor{1, 1, 1, 1}));
  fCommandHost.clearSelection();
  Grab();
  EXPECT_EQ(rep->workingText()->runs[1].color, std::nullopt);
  // Selected in a time slice: negated too.
  fCommandHost.selectionSetTimeSliceType();
  fCommandHost.setSelectionStartTime(2048 * 10);
  fCommandHost.setSelectionEndxTime(2048 * 20);
  fCommandHost.addObjectToSelection(rep);
  Grab();
  EXPECT_EQ(rep->workingText()->runs[1].color, (VostRGBAColor{1, 1, 1, 1}));
  fCommandHost.clearSelection();
  fCommandHost.selectionSetObjectsType();
  Grab();
  EXPECT_EQ(rep->workingText()->runs[1].color, std::nullopt);

  // An edit of the text shows at the next drawing, without telling the representation.
  auto* clip = static_cast<TVostTextClip*>(text->WSObject());
  TextParams params = clip->GetTextSpecs();
  params.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString({"New\ntext", {}}));
  params.text = {};
  clip->SetTextSpecs(params);
  Grab();
  EXPECT_EQ(rep->workingText()->text, "New text");
}

TEST_F(TextClipRepTest, ADoubleClickAnywhereEditsTheText) {
  MIObject* text = AddText({"Hello", {}});
  View();
  auto* rep = RepOf<MITextClipRep>(text);
  EXPECT_TRUE(rep->doubleClick(Body(rep), 0));
  EXPECT_TRUE(rep->doubleClick(Title(rep), 0));
  EXPECT_EQ(fCommandHost.fCommands, (std::vector<std::string>{"editTextClip", "editTextClip"}));
}

}  // namespace
}  // namespace mi_test
