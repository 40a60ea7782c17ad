// What the representations draw: the composed title bars, the colour state of each kind,
// the container's corner marks, the muted, solo and shadow marks, the title text, and the
// audio clip's waveform picture as it is drawn, kept and rebuilt in a real view; the
// pictures held only by objects in view, drawing what a view made afresh draws.
#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MI/Widgets/MITimelineTestSupport.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIAudioClipRep.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIContainerRep.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "support/MIAudioClipSupport.h"

namespace {

using mi_test::SameColour;

// A window side that holds a selection.
class SelectionHost : public mi_test::RecordingHost {
public:
  const MIWSSelection* selection() const override { return fSelection.get(); }
  VostObjCPtr<MIWSSelection> fSelection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
};

QColor Colour(MIRepKind kind, MIRepState state) { return MIMainImageController().representationColor(kind, state); }

class MIRepresentationTest : public mi_test::TimelineTest {
protected:
  MIRepresentationTest() {
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  ~MIRepresentationTest() override {
    fSelectionHost.fSelection->clear();
    fView.reset();
  }

  mi_test::RecordingTimeline* MakeSelectionView(int width = 600, int height = 400) {
    auto* view = MakeView(width, height);
    view->setHost(&fSelectionHost);
    return view;
  }

  // An audio clip of `frames` frames whose overview holds `bin` everywhere.
  MIObject* AddAudioClip(MIObject* parent, VostTime start, MIVPos vpos, long long frames, MIVPos height,
                         MEAudioClipDataPreviewPoint bin = {}, long channels = 1, bool withOverview = true) {
    MEAudioClipData* data = mi_test::NewOverviewOnlyClipData(
        fDoc, frames, channels, [bin](long, long) { return bin; }, withOverview);
    auto* ws = new MEAudioClip(&fDoc, data);
    data->Release(nullptr);
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    object->setHeight(height);
    parent->addChild(object.get());
    return object.get();
  }

  template <class Rep>
  Rep* RepOf(const MIObject* object) {
    return dynamic_cast<Rep*>(fView->representationOf(object));
  }

  SelectionHost fSelectionHost;
};

// --- title bars

TEST_F(MIRepresentationTest, EveryTitleBarPieceIsTenPixelsHighAndNegativeShowsTheOnPictures) {
  const MIImageController& images = MIMainImageController();
  for (int k = 0; k < kMINbRepKinds; ++k)
    for (int s = 0; s < kMINbRepStates; ++s) {
      const MITitleBarPieces& p = images.titleBar(static_cast<MIRepKind>(k), static_cast<MIRepState>(s));
      EXPECT_EQ(p.left.height(), kMITitleBarPieceHeight) << k << "," << s;
      EXPECT_EQ(p.center.height(), kMITitleBarPieceHeight) << k << "," << s;
      EXPECT_EQ(p.right.height(), kMITitleBarPieceHeight) << k << "," << s;
      EXPECT_EQ(p.center.width(), 1);
    }
  // The audio clip's Negative centre piece is the top of the On bar picture, not the
  // negative bar picture; its colour is the negative of the Bright one.
  const QImage& negative = images.titleBar(MIRepKind::AudioClip, MIRepState::Negative).center;
  for (int y = 0; y < kMITitleBarPieceHeight; ++y) {
    EXPECT_EQ(negative.pixel(0, y), images.fAudioClipBarOnCenter.convertToFormat(negative.format()).pixel(0, y)) << y;
    EXPECT_NE(negative.pixel(0, y), images.fAudioClipBarNegativeCenter.convertToFormat(negative.format()).pixel(0, y))
        << y;
  }
  const QColor bright = Colour(MIRepKind::AudioClip, MIRepState::Bright);
  const QColor neg = Colour(MIRepKind::AudioClip, MIRepState::Negative);
  EXPECT_TRUE(SameColour(neg.rgb(), QColor(255 - bright.red(), 255 - bright.green(), 255 - bright.blue())));
  EXPECT_TRUE(SameColour(bright.rgb(), QColor::fromRgbF(0.827f, 0.914f, 0.973f)));
  EXPECT_TRUE(SameColour(Colour(MIRepKind::Group, MIRepState::Dim).rgb(), QColor::fromRgbF(0.894f, 0.922f, 0.918f)));
}

TEST_F(MIRepresentationTest, APieceHasTheBarAlongItsTopAndTheInnerShadowJustUnderIt) {
  // Bars whose rows are told apart by their red value; a shadow of two rows of half black.
  auto rows = [](int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        image.setPixel(x, y, qRgb(10 * y, 200, 50));
    return image;
  };
  QImage shadow(4, 2, QImage::Format_ARGB32_Premultiplied);
  shadow.fill(QColor(0, 0, 0, 128));
  const QColor colour(100, 150, 250);
  QImage left, center, right;
  // A bar taller than the piece is cut at the bottom: the piece holds its top ten rows.
  MIImageController::createImages(&left, &center, &right, rows(8, 25), rows(4, 25), rows(8, 25), colour, shadow,
                                  shadow, shadow);
  ASSERT_EQ(left.size(), QSize(8, 10));
  ASSERT_EQ(center.size(), QSize(1, 10));
  ASSERT_EQ(right.size(), QSize(8, 10));
  for (int y = 0; y < 10; ++y) {
    EXPECT_EQ(qRed(center.pixel(0, y)), 10 * y);
    EXPECT_EQ(qRed(left.pixel(7, y)), 10 * y);
  }
  // A bar 4 high lies along the top; the shadow darkens the two rows under it, only over
  // what is opaque; the colour shows below.
  MIImageController::createImages(&left, &center, &right, rows(8, 4), rows(4, 4), rows(8, 4), colour, shadow, shadow,
                                  shadow);
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(qRed(center.pixel(0, y)), 10 * y) << y;
  for (int y = 4; y < 6; ++y)
    EXPECT_TRUE(SameColour(center.pixel(0, y), QColor(50, 75, 125))) << y;
  for (int y = 6; y < 10; ++y)
    EXPECT_TRUE(SameColour(center.pixel(0, y), colour)) << y;
  // The side pieces: the centre shadow's strip and their own shadow under the bar.
  for (const QImage* side : {&left, &right})
    for (int x = 0; x < 8; ++x) {
      EXPECT_TRUE(SameColour(side->pixel(x, 4), QColor(50, 75, 125))) << x;
      EXPECT_TRUE(SameColour(side->pixel(x, 6), colour)) << x;
    }
  // Missing pictures leave the plain colour.
  MIImageController::createImages(&left, &center, &right, QImage(), QImage(), QImage(), colour, QImage(), QImage(),
                                  QImage());
  EXPECT_EQ(center.height(), 10);
  EXPECT_TRUE(SameColour(center.pixel(0, 0), colour));
}

// --- colours by state

TEST_F(MIRepresentationTest, TheStateFollowsSelectionKindAndMuteForEveryKindButMidi) {
  MIObject* group = AddGroup(fRoot.get(), 2048 * 10, 600, 2048 * 100, 150);
  MIObject* clip = AddAudioClip(fRoot.get(), 2048 * 200, 600, 2048 * 100, 80);
  MakeSelectionView();
  MIWSSelection& selection = *fSelectionHost.fSelection;
  struct Case {
    const char* what;
    bool selected;
    bool muted;
    bool slice;
    MIRepState state;
  };
  const Case cases[] = {
      {"plain", false, false, false, MIRepState::Bright},
      {"muted", false, true, false, MIRepState::Dim},
      {"selected among objects", true, false, false, MIRepState::Negative},
      {"selected and muted: Negative, not Dim", true, true, false, MIRepState::Negative},
      {"muted in a time slice", true, true, true, MIRepState::Dim},
      {"in a time slice", true, false, true, MIRepState::Bright},
  };
  for (const auto& [object, kind] : {std::pair{group, MIRepKind::Group}, std::pair{clip, MIRepKind::AudioClip}}) {
    MIObjectRep* rep = fView->representationOf(object);
    ASSERT_NE(rep, nullptr);
    for (const Case& c : cases) {
      selection.clear();
      if (c.slice)
        selection.setTimeSliceType();
      else
        selection.setObjectsType();
      selection.addObject(object, fView->viewId());
      object->setMuted(c.muted);
      rep->setSelected(c.selected);
      rep->refreshLook();
      EXPECT_EQ(rep->backgroundColor(), Colour(kind, c.state)) << c.what;
      EXPECT_EQ(rep->centerTitleImage(), &MIMainImageController().titleBar(kind, c.state).center) << c.what;
      rep->setSelected(false);
    }
  }
}

TEST_F(MIRepresentationTest, EachObjectKindGetsItsOwnRepresentation) {
  MIObject* group = AddGroup(fRoot.get(), 0, 600, 2048 * 100, 150);
  MIObject* clip = AddAudioClip(group, 2048, 20, 2048 * 50, 80);
  MakeView();
  EXPECT_NE(RepOf<MIContainerRep>(group), nullptr);
  EXPECT_NE(RepOf<MIAudioClipRep>(clip), nullptr);
  // The container has handles on every side; the audio clip none, but corner squares.
  EXPECT_EQ(fView->representationOf(group)->rectForZone(kMIZoneTopLeftHandle), (MIPixelRect{0, 113, 12, 12}));
  EXPECT_EQ(fView->representationOf(clip)->rectForZone(kMIZoneTopLeftHandle), (MIPixelRect{}));
  EXPECT_EQ(fView->representationOf(clip)->rectForZone(kMIZoneLeftEdge), (MIPixelRect{0, 12, 12, 43}));
  EXPECT_EQ(fView->representationOf(clip)->zoneAt({3, 3}, {18, 19, 16, 17}), 19);
  // A press gathers the view origin, the zones and the title picture's height.
  const MIRepPressInput in = fView->representationOf(clip)->pressInput({3, 3}, true);
  EXPECT_EQ(in.origin.x, fView->representationOf(clip)->getTLCFrame().x);
  EXPECT_EQ(in.titleImageHeight, 10.0);
  EXPECT_FALSE(in.slice);
  EXPECT_EQ(MIAudioClipEndPress(in, 2048, 2048 * 50)->tracker, MIRepPressTracker::TimeStretch);
}

// --- marks

TEST_F(MIRepresentationTest, ContainersMarkTheirBodyCornersUnlessCollapsed) {
  MIObject* group = AddGroup(fRoot.get(), 0, 600, 2048 * 100, 150);
  MakeView();
  MIObjectRep* rep = fView->representationOf(group);
  auto draw = [&] {
    QImage image(120, 140, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    MITimelinePainter tp(painter, {0, 0}, 140);
    rep->drawBaseBodyRect(tp, {0, 0, 100, 125}, {0, 0, 100, 125});
    return image;
  };
  // The lower-left mark's grey triangle reaches (2, 2) to (10, 2): device row 137, just
  // inside the body's bottom row's outline.
  QImage open = draw();
  const QColor body = Colour(MIRepKind::Group, MIRepState::Bright);
  EXPECT_FALSE(SameColour(open.pixel(7, 136), body));
  EXPECT_FALSE(SameColour(open.pixel(97, 136), body));  // lower right, 11 in from the edge
  EXPECT_FALSE(SameColour(open.pixel(3, 18), body));    // upper left
  EXPECT_FALSE(SameColour(open.pixel(97, 18), body));   // upper right
  EXPECT_TRUE(SameColour(open.pixel(50, 70), body));
  group->setCollapsed(true);
  QImage collapsed = draw();
  EXPECT_TRUE(SameColour(collapsed.pixel(7, 136), body));
  EXPECT_TRUE(SameColour(collapsed.pixel(97, 136), body));
  EXPECT_TRUE(SameColour(collapsed.pixel(3, 18), body));
}

TEST_F(MIRepresentationTest, MutedObjectsAreHatchedSoloOnesFramedAndTopLevelOnesShadowed) {
  // Visible y 600 to 1000; each clip 100 high at vpos 800 shows on device rows 100 to 199.
  MIObject* muted = AddGroup(fRoot.get(), 2048 * 20, 800, 2048 * 120, 100);
  MIObject* solo = AddGroup(fRoot.get(), 2048 * 300, 800, 2048 * 120, 100);
  MIObject* inner = AddGroup(solo, 2048 * 20, 10, 2048 * 40, 40);
  muted->setMuted(true);
  fDoc.SetVideoSoloObject(solo->WSObject());
  MakeView();
  const QImage image = Grab();
  const QColor dim = Colour(MIRepKind::Group, MIRepState::Dim);
  const QColor grey(128, 128, 128);
  // A tick ends on the body's top edge every 8 pixels (row 125 is the body's top row).
  std::vector<int> ticks;
  for (int x = 22; x < 138; ++x)
    if (SameColour(image.pixel(x, 125), grey) && !SameColour(image.pixel(x - 1, 125), grey))
      ticks.push_back(x);
  ASSERT_GE(ticks.size(), 12u);
  for (size_t i = 1; i < ticks.size(); ++i)
    EXPECT_EQ(ticks[i] - ticks[i - 1], 8) << i;
  EXPECT_TRUE(SameColour(image.pixel(80, 160), dim));  // the middle stays clear
  // The solo frame: 5 pixels of half green round the body, none further in.
  const QColor plain = Colour(MIRepKind::Group, MIRepState::Bright);
  const QRgb frame = image.pixel(302, 160);
  EXPECT_LT(qRed(frame), plain.red() - 50);
  EXPECT_GT(qGreen(frame), qRed(frame) + 40);
  EXPECT_TRUE(SameColour(image.pixel(306, 150), plain));
  // The shadow darkens the workspace under and right of a top-level object, not left of it
  // as much; a child casts none.
  const QColor workspace = QColor::fromRgbF(0.686f, 0.737f, 0.808f);
  const QRgb right = image.pixel(421, 180);
  const QRgb below = image.pixel(360, 201);
  const QRgb left = image.pixel(298, 180);
  EXPECT_LT(qBlue(right), workspace.blue() - 5);
  EXPECT_LT(qBlue(below), workspace.blue() - 5);
  EXPECT_GT(qBlue(left), qBlue(right));
  (void)inner;
}

// The solo frame marks the document's video solo and its audio solo alike.
TEST_F(MIRepresentationTest, TheVideoSoloAndTheAudioSoloAreFramedAlike) {
  MIObject* solo = AddGroup(fRoot.get(), 2048 * 300, 800, 2048 * 120, 100);
  const QColor plain = Colour(MIRepKind::Group, MIRepState::Bright);
  const struct {
    const char* what;
    bool video;
  } rows[] = {{"the video solo", true}, {"the audio solo", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fDoc.SetVideoSoloObject(row.video ? solo->WSObject() : nullptr);
    fDoc.SetAudioSoloObject(row.video ? nullptr : solo->WSObject());
    MakeView();
    const QImage image = Grab();
    const QRgb frame = image.pixel(302, 160);
    EXPECT_LT(qRed(frame), plain.red() - 50);
    EXPECT_GT(qGreen(frame), qRed(frame) + 40);
    EXPECT_TRUE(SameColour(image.pixel(306, 150), plain));
  }
  fDoc.SetAudioSoloObject(nullptr);
}

// --- cached pictures

TEST_F(MIRepresentationTest, OnlyObjectsInViewAndSmallEnoughKeepTheirPictures) {
  fRootWS._SetLength(2048 * 20000);
  // At 2048 frames a pixel: 200 wide in view, 1,501 wide in view, 200 wide far right, and
  // one 600 high (taller than 512).
  MIObject* small = AddGroup(fRoot.get(), 2048 * 10, 800, 2048 * 200, 100);
  MIObject* wide = AddGroup(fRoot.get(), 2048 * 10, 650, 2048 * 1501, 100);
  MIObject* far = AddGroup(fRoot.get(), 2048 * 15000, 800, 2048 * 200, 100);
  MIObject* tall = AddGroup(fRoot.get(), 2048 * 300, 0, 2048 * 100, 600);
  MIObject* child = AddGroup(small, 2048 * 10, 10, 2048 * 50, 50);
  MakeView();
  MIObjectRep* smallRep = fView->representationOf(small);
  MIObjectRep* wideRep = fView->representationOf(wide);
  MIObjectRep* farRep = fView->representationOf(far);
  MIObjectRep* tallRep = fView->representationOf(tall);
  EXPECT_FALSE(smallRep->cachedBodyImage().isNull());
  EXPECT_FALSE(fView->representationOf(child)->cachedBodyImage().isNull());
  EXPECT_FALSE(smallRep->cachedTitleImage().isNull());
  EXPECT_EQ(smallRep->cachedTitleImage().size(), QSize(200, 25));
  // Too wide: no body picture, and no title picture past 1,500 pixels.
  EXPECT_TRUE(wideRep->cachedBodyImage().isNull());
  EXPECT_TRUE(wideRep->cachedTitleImage().isNull());
  // Out of view or too high: no picture, the title band's neither (it is drawn directly).
  EXPECT_TRUE(farRep->cachedBodyImage().isNull());
  EXPECT_TRUE(farRep->cachedTitleImage().isNull());
  EXPECT_TRUE(tallRep->cachedBodyImage().isNull());
  EXPECT_TRUE(tallRep->cachedTitleImage().isNull());

  // The body drawn from the picture looks as drawn directly.
  const QImage fromPicture = Grab();
  smallRep->freeCachedImages();
  EXPECT_TRUE(smallRep->cachedBodyImage().isNull());
  const QImage direct = Grab();
  for (int y = 126; y < 200; y += 7)
    for (const int x : {10, 11, 40, 150, 209})
      EXPECT_EQ(fromPicture.pixel(x, y), direct.pixel(x, y)) << x << "," << y;

  // Scrolling brings the far object's picture and frees the others'.
  fView->scrollPoint({15000.0 - 50.0, 600.0});
  EXPECT_FALSE(farRep->cachedBodyImage().isNull());
  EXPECT_TRUE(smallRep->cachedBodyImage().isNull());

  // While stretched, nothing is freed or rebuilt; a body 10,000 pixels wide keeps none.
  const qint64 key = farRep->cachedBodyImage().cacheKey();
  farRep->setTempFrameWithoutRegeneratingImages({15010, 800, 300, 100});
  fView->scrollPoint({0.0, 600.0});
  farRep->refreshCachedBodyImage(true);
  EXPECT_EQ(farRep->cachedBodyImage().cacheKey(), key);
  farRep->setFrameSize(10000, 100);
  farRep->refreshCachedBodyImage(true);
  EXPECT_TRUE(farRep->cachedBodyImage().isNull());
}

// A document wider and taller than the view: rows of groups (one holding a group of its own)
// and audio clips, titled, some muted or locked; a second view over the same objects is made
// afresh at a given state to compare with.
// How many pixels two pictures of one size differ in.
long DifferingPixels(const QImage& a, const QImage& b) {
  long differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return differing;
}

class MIRepPicturesTest : public MIRepresentationTest {
protected:
  static constexpr int kColumns = 24;
  static constexpr int kRows = 16;

  void SetUp() override {
    fRootWS._SetLength(2048 * 6000);
    fRoot->setHeight(kRows * 70 + 200);
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) {
        const VostTime start = 2048 * (20 + 240 * column);
        const MIVPos vpos = static_cast<MIVPos>(fRoot->getHeight() - 100 - row * 70);
        MIObject* object = (row + column) % 3 == 0
                               ? AddAudioClip(fRoot.get(), start, vpos, 2048 * 180, 55, {0.6f, -0.4f})
                               : AddGroup(fRoot.get(), start, vpos, 2048 * 180, 55);
        object->WSObject()->SetNameCopy(("object " + std::to_string(row * kColumns + column)).c_str());
        if ((row + column) % 3 == 1 && row % 2 == 0)
          AddGroup(object, 2048 * 20, 5, 2048 * 60, 20);
        if ((row * kColumns + column) % 7 == 3)
          object->setMuted(true);
        if ((row * kColumns + column) % 5 == 2)
          object->setLocked(true);
      }
  }

  // Representations of the view holding pictures while their frames do not meet the
  // visible rectangle.
  static std::vector<std::string> PicturesOutOfView(MITopLevelContainerRep& view, const MIObject* parent) {
    std::vector<std::string> found;
    const MIPixelRect visible = view.visiblePixelRect();
    for (const VostObjCPtr<MIObject>& child : parent->getChildren()) {
      const MIObjectRep* rep = view.representationOf(child.get());
      if (rep == nullptr)
        continue;
      if (rep->heldPictureCount() > 0 && MIRepIntersection(rep->getTLCFrame(), visible).isEmpty())
        found.push_back(child->title());
      for (std::string& inner : PicturesOutOfView(view, child.get()))
        found.push_back(std::move(inner));
    }
    return found;
  }

  // Marks every top-level object selected in `view`, as the window's Select All does.
  void SelectAll(MITopLevelContainerRep& view) {
    for (const VostObjCPtr<MIObject>& child : fRoot->getChildren()) {
      fSelectionHost.fSelection->addObject(child.get(), view.viewId());
      view.representationOf(child.get())->setSelected(true);
    }
  }

  // A new view of the same size over the same objects at the state of `fView`.
  QImage FreshGrab(bool selected) {
    mi_test::RecordingTimeline fresh;
    fresh.setHost(&fSelectionHost);
    fresh.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    fresh.resize(fView->size());
    QApplication::processEvents();
    fresh.setTopLevelContainer(fRoot.get());
    fresh.setZoomIndexes(fView->hZoomIndex(), fView->vZoomIndex());
    fresh.scrollPoint({fView->visiblePixelRect().x, fView->visiblePixelRect().y});
    if (selected)
      for (const VostObjCPtr<MIObject>& child : fRoot->getChildren())
        fresh.representationOf(child.get())->setSelected(true);
    fresh.viewport()->repaint();
    return fresh.viewport()->grab().toImage();
  }
};

// However the view came to show what it shows (scrolled objects into view, zoomed, selected
// them), it draws exactly what a view made afresh there draws, and only objects in view
// hold pictures: an object out of view holds none, whatever happened to it.
TEST_F(MIRepPicturesTest, OnlyObjectsInViewHoldPicturesAndTheDrawingIsAFreshViewsAtEveryStep) {
  MakeSelectionView(600, 400);
  const double top = fView->visiblePixelRect().y;
  const struct {
    const char* what;
    std::function<void(MITopLevelContainerRep&)> step;
  } steps[] = {
      {"shown", [](MITopLevelContainerRep&) {}},
      {"scrolled right, pictures coming into view", [top](MITopLevelContainerRep& v) { v.scrollPoint({2650.0, top}); }},
      {"scrolled down", [top](MITopLevelContainerRep& v) { v.scrollPoint({2650.0, top - 500.0}); }},
      {"zoomed in twice", [](MITopLevelContainerRep& v) { v.hZoomIn(), v.hZoomIn(); }},
      {"zoomed out four times", [](MITopLevelContainerRep& v) { v.hZoomOut(), v.hZoomOut(), v.hZoomOut(), v.hZoomOut(); }},
      {"zoomed back", [](MITopLevelContainerRep& v) { v.hZoomIn(), v.hZoomIn(); }},
      {"taller", [](MITopLevelContainerRep& v) { v.vZoomIn(); }},
      {"scrolled back to the start", [top](MITopLevelContainerRep& v) { v.scrollPoint({0.0, top}); }},
      {"lower again", [](MITopLevelContainerRep& v) { v.vZoomOut(); }},
      {"all selected", [this](MITopLevelContainerRep& v) { SelectAll(v); }},
      {"scrolled with the selection", [top](MITopLevelContainerRep& v) { v.scrollPoint({3900.0, top - 300.0}); }},
      {"made narrower", [](MITopLevelContainerRep& v) { v.resize(v.width() - 250, v.height()); }},
  };
  bool selected = false;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.step(*fView);
    selected = selected || std::string(s.what) == "all selected";
    const QImage drawn = Grab();
    EXPECT_EQ(PicturesOutOfView(*fView, fRoot.get()), std::vector<std::string>{});
    const QImage fresh = FreshGrab(selected);
    ASSERT_EQ(drawn.size(), fresh.size());
    EXPECT_EQ(DifferingPixels(drawn, fresh), 0);
  }
}

// Past the view's budget the further objects in view keep no pictures of their own and are
// drawn directly, to the same pixels.
TEST_F(MIRepPicturesTest, PastTheBudgetObjectsInViewKeepNoPicturesAndLookTheSame) {
  MakeSelectionView(600, 400);
  const QImage unlimited = Grab();
  auto kept = [this](long& bytes, long& largest) {
    long holders = 0;
    bytes = largest = 0;
    for (const VostObjCPtr<MIObject>& child : fRoot->getChildren()) {
      const MIObjectRep* rep = fView->representationOf(child.get());
      const long own = rep->cachedBodyImage().sizeInBytes() + rep->cachedTitleImage().sizeInBytes() +
                       rep->cachedAutomationImage().sizeInBytes();
      holders += own > 0 ? 1 : 0;
      bytes += own;
      largest = std::max(largest, own);
    }
    return holders;
  };
  long bytes = 0, largest = 0;
  const long unlimitedHolders = kept(bytes, largest);
  ASSERT_GT(unlimitedHolders, 4);
  fView->setMaxHeldPictureBytes(60'000);
  fView->cacheRepresentationImages();
  const long holders = kept(bytes, largest);
  EXPECT_GT(holders, 0);
  EXPECT_LT(holders, unlimitedHolders);
  // Pictures are kept until the budget is passed: at most one object's beyond it.
  EXPECT_LE(bytes, 60'000 + largest);
  const QImage limited = Grab();
  ASSERT_EQ(limited.size(), unlimited.size());
  EXPECT_EQ(DifferingPixels(limited, unlimited), 0);
}

// Selecting every object makes no picture for an object out of view: neither its title
// text nor its title band is drawn again where nobody sees it.
TEST_F(MIRepPicturesTest, SelectingEveryObjectMakesNoPictureOutOfView) {
  MakeSelectionView(600, 400);
  Grab();
  std::vector<std::pair<const MIObjectRep*, long>> outOfView;
  const MIPixelRect visible = fView->visiblePixelRect();
  for (const VostObjCPtr<MIObject>& child : fRoot->getChildren()) {
    const MIObjectRep* rep = fView->representationOf(child.get());
    if (MIRepIntersection(rep->getTLCFrame(), visible).isEmpty())
      outOfView.emplace_back(rep, rep->titleStringImageBuilds());
  }
  ASSERT_GT(outOfView.size(), 300u);
  SelectAll(*fView);
  Grab();
  long rebuilt = 0;
  for (const auto& [rep, builds] : outOfView)
    rebuilt += rep->titleStringImageBuilds() - builds + rep->heldPictureCount();
  EXPECT_EQ(rebuilt, 0);
}

// The state behind the pictures (the pictures, the title they show, the waveform's
// coverage) is held only by objects that were drawn in view, and goes with the pictures
// when they leave it: an object never in view holds none of it, however many there are.
TEST_F(MIRepPicturesTest, OnlyObjectsInViewHoldTheStateOfPictures) {
  MakeSelectionView(600, 400);
  Grab();
  auto holding = [this](bool inView) {
    std::vector<std::string> found;
    const MIPixelRect visible = fView->visiblePixelRect();
    for (const VostObjCPtr<MIObject>& child : fRoot->getChildren()) {
      const MIObjectRep* rep = fView->representationOf(child.get());
      const bool shown = !MIRepIntersection(rep->getTLCFrame(), visible).isEmpty();
      if (shown == inView && rep->holdsPictureState())
        found.push_back(child->title());
    }
    return found;
  };
  EXPECT_FALSE(holding(true).empty());
  EXPECT_EQ(holding(false), std::vector<std::string>{});
  // Scrolled away, what was in view lets its state go; the audio clips their waveforms.
  fView->scrollPoint({3900.0, fView->visiblePixelRect().y - 300.0});
  Grab();
  EXPECT_FALSE(holding(true).empty());
  EXPECT_EQ(holding(false), std::vector<std::string>{});
  for (const VostObjCPtr<MIObject>& child : fRoot->getChildren())
    if (const auto* clip = RepOf<MIAudioClipRep>(child.get());
        clip != nullptr && MIRepIntersection(clip->getTLCFrame(), fView->visiblePixelRect()).isEmpty())
      EXPECT_FALSE(clip->cachedCoverage()) << child->title();
}

// Objects leaving the document in any order leave their representations behind them: every
// other object keeps its own, found by the view, hit where it is drawn, and the view draws
// what a view made afresh draws.
TEST_F(MIRepPicturesTest, ObjectsLeavingKeepEveryOtherRepresentationFound) {
  MakeSelectionView(600, 400);
  Grab();
  const size_t before = fView->representationCount();
  const std::vector<VostObjCPtr<MIObject>> all = fRoot->getChildren();
  // From the front, the middle and the end, out of the order they were made in.
  std::vector<MIObject*> leaving;
  for (size_t i = 0; i < all.size(); ++i)
    if (i % 5 == 0 || i % 7 == 3 || i + 1 == all.size())
      leaving.push_back(all[i].get());
  std::reverse(leaving.begin() + static_cast<long>(leaving.size() / 2), leaving.end());
  ASSERT_GT(leaving.size(), 100u);
  size_t inside = 0;
  for (MIObject* object : leaving) {
    inside += object->getChildren().size();
    object->setOuttaHierarchy();
  }
  // The objects inside those that left may keep theirs until they come back.
  EXPECT_LE(fView->representationCount(), before - leaving.size());
  EXPECT_GE(fView->representationCount(), before - leaving.size() - inside);
  for (const VostObjCPtr<MIObject>& object : all) {
    SCOPED_TRACE(object->title());
    MIObjectRep* rep = fView->representationOf(object.get());
    const bool left = std::find(leaving.begin(), leaving.end(), object.get()) != leaving.end();
    if (left) {
      EXPECT_EQ(rep, nullptr);
      continue;
    }
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->representedObject(), object.get());
    const MIPixelRect frame = rep->getTLCFrame();
    if (!MIRepIntersection(frame, fView->visiblePixelRect()).isEmpty() && object->getChildren().empty())
      EXPECT_EQ(fView->hitTestForMIObject({frame.x + 0.5 * frame.width, frame.y + 2.0}), rep);
  }
  const QImage drawn = Grab();
  const QImage fresh = FreshGrab(false);
  ASSERT_EQ(drawn.size(), fresh.size());
  EXPECT_EQ(DifferingPixels(drawn, fresh), 0);
  // Back in their places, the objects go with the document (out of it, nothing would free them).
  MIObject::putManyBackInHierarchy(leaving);
}

// --- time slices

TEST_F(MIRepresentationTest, ATimeSliceIsAHalfBlueBandOverTheObjectItHolds) {
  // The group spans x 50 to 250, device rows 100 to 199 (body from 125).
  MIObject* group = AddGroup(fRoot.get(), 2048 * 50, 800, 2048 * 200, 100);
  MIObject* outside = AddGroup(fRoot.get(), 2048 * 300, 800, 2048 * 100, 100);
  MakeSelectionView();
  MIWSSelection& selection = *fSelectionHost.fSelection;
  selection.setTimeSliceType();
  selection.addObject(group, fView->viewId());
  const QColor body = Colour(MIRepKind::Group, MIRepState::Bright);
  const QColor band((body.red()) / 2, (body.green()) / 2, (body.blue() + 255) / 2);
  selection.setStartTime(2048 * 100);
  selection.setEndxTime(2048 * 120);
  QImage image = Grab();
  EXPECT_TRUE(SameColour(image.pixel(99, 160), body));
  EXPECT_TRUE(SameColour(image.pixel(100, 160), band));
  EXPECT_TRUE(SameColour(image.pixel(119, 160), band));
  EXPECT_TRUE(SameColour(image.pixel(120, 160), body));
  EXPECT_FALSE(SameColour(image.pixel(110, 118), band));  // the title band stays clear
  // A slice of no length is one pixel wide; one past the object stops at its edges.
  selection.setEndxTime(2048 * 100);
  image = Grab();
  EXPECT_TRUE(SameColour(image.pixel(100, 160), band));
  EXPECT_TRUE(SameColour(image.pixel(101, 160), body));
  selection.setStartTime(0);
  selection.setEndxTime(2048 * 1000);
  image = Grab();
  EXPECT_TRUE(SameColour(image.pixel(51, 160), band));
  EXPECT_TRUE(SameColour(image.pixel(248, 160), band));
  EXPECT_FALSE(SameColour(image.pixel(320, 160), band));  // not an object of the slice
  EXPECT_FALSE(SameColour(image.pixel(40, 160), band));
  (void)outside;
}

// --- titles

TEST_F(MIRepresentationTest, AMovingTitleStaysInTheVisiblePartOfAnObjectScrolledHalfOut) {
  fRootWS._SetLength(2048 * 5000);
  MIObject* group = AddGroup(fRoot.get(), 2048 * 100, 800, 2048 * 600, 100);
  group->WSObject()->SetNameCopy("A");
  MakeSelectionView();
  auto titleInk = [&](const QImage& image, int from, int to) {
    int dark = 0;
    for (int x = from; x < to; ++x)
      for (int y = 112; y < 124; ++y)
        dark += qRed(image.pixel(x, y)) < 90 ? 1 : 0;
    return dark;
  };
  // The object starts 200 pixels left of the view: with moving titles the title sits at the
  // visible left edge; without, it is not drawn.
  fView->scrollPoint({300.0, 600.0});
  EXPECT_GT(titleInk(Grab(), 0, 12), 0);
  fView->setMovingTitles(false);
  EXPECT_EQ(titleInk(Grab(), 0, 40), 0);
}


TEST_F(MIRepresentationTest, TheTitleStringPictureIsRebuiltOnlyWhenWhatItShowsChanges) {
  MIObject* group = AddGroup(fRoot.get(), 2048 * 20, 800, 2048 * 200, 100);
  MakeSelectionView();
  MIObjectRep* rep = fView->representationOf(group);
  Grab();
  const long builds = rep->titleStringImageBuilds();
  EXPECT_GE(builds, 1);
  EXPECT_EQ(rep->cachedTitleStringImage().height(), 14);  // the title band under the bar
  Grab();
  EXPECT_EQ(rep->titleStringImageBuilds(), builds);
  // Text in black on the body colour, at the title's left.
  const QImage plain = Grab();
  bool dark = false;
  for (int x = 20; x < 60; ++x)
    for (int y = 112; y < 124; ++y)
      dark = dark || qRed(plain.pixel(x, y)) < 80;
  EXPECT_TRUE(dark);

  group->WSObject()->SetNameCopy("another");
  Grab();
  EXPECT_EQ(rep->titleStringImageBuilds(), builds + 1);
  fSelectionHost.fSelection->addObject(group, fView->viewId());
  rep->setSelected(true);
  const QImage selected = Grab();
  EXPECT_EQ(rep->titleStringImageBuilds(), builds + 2);
  bool white = false;
  for (int x = 20; x < 60; ++x)
    for (int y = 112; y < 124; ++y)
      white = white || qRed(selected.pixel(x, y)) > 230;
  EXPECT_TRUE(white);

  // Below the default vertical zoom no title text is drawn.
  rep->setSelected(false);
  fSelectionHost.fSelection->clear();
  fView->setZoomIndexes(kMIDefaultHZoomIndex, 1);
  const MIPixelRect frame = rep->getTLCFrame();
  fView->scrollPoint({0, frame.y});
  const QImage low = Grab();
  const QPointF top = fView->timelineToViewport({frame.x, frame.maxY()});
  const double titleHeight = rep->titleHeight();
  const QColor bright = Colour(MIRepKind::Group, MIRepState::Bright);
  for (int x = static_cast<int>(top.x()) + 2; x < static_cast<int>(top.x()) + 60; ++x)
    EXPECT_TRUE(SameColour(low.pixel(x, static_cast<int>(top.y() + titleHeight - 3)), bright)) << x;
}

// Objects that show one title the same way share its picture; any difference in what the
// picture shows (the text, the selection's white text, the lock) gives its own.
TEST_F(MIRepresentationTest, ObjectsShowingOneTitleAlikeShareItsPicture) {
  MIObject* first = AddGroup(fRoot.get(), 2048 * 20, 800, 2048 * 200, 100);
  MIObject* second = AddGroup(fRoot.get(), 2048 * 300, 800, 2048 * 200, 100);
  first->WSObject()->SetNameCopy("Take");
  second->WSObject()->SetNameCopy("Take");
  MakeSelectionView();
  MIObjectRep* a = fView->representationOf(first);
  MIObjectRep* b = fView->representationOf(second);
  Grab();
  ASSERT_FALSE(a->cachedTitleStringImage().isNull());
  EXPECT_EQ(a->cachedTitleStringImage().cacheKey(), b->cachedTitleStringImage().cacheKey());

  fSelectionHost.fSelection->addObject(first, fView->viewId());
  a->setSelected(true);
  Grab();
  EXPECT_NE(a->cachedTitleStringImage(), b->cachedTitleStringImage());
  fSelectionHost.fSelection->addObject(second, fView->viewId());
  b->setSelected(true);
  Grab();
  EXPECT_EQ(a->cachedTitleStringImage().cacheKey(), b->cachedTitleStringImage().cacheKey());

  second->WSObject()->SetNameCopy("Take 2");
  Grab();
  EXPECT_NE(a->cachedTitleStringImage(), b->cachedTitleStringImage());
  second->WSObject()->SetNameCopy("Take");
  first->setLocked(true);
  Grab();
  EXPECT_NE(a->cachedTitleStringImage(), b->cachedTitleStringImage());
  EXPECT_GT(a->cachedTitleStringImage().width(), b->cachedTitleStringImage().width());
}

// --- the audio clip's waveform

TEST_F(MIRepresentationTest, AnAudioClipDrawsItsWaveformCentredAndKeepsThePicture) {
  // Visible y 600 to 1000: the clip (vpos 800, 100 high) shows on device rows 100 to 199,
  // its 75-row body from row 125; x 50 to 250 at 2048 frames a pixel.
  MIObject* clip = AddAudioClip(fRoot.get(), 2048 * 50, 800, 2048 * 200, 100);
  MakeSelectionView();
  auto* rep = RepOf<MIAudioClipRep>(clip);
  ASSERT_NE(rep, nullptr);
  QImage image = Grab();
  // Silence over 75 rows: the band's darkest row is row 37 of the bitmap.
  EXPECT_TRUE(SameColour(image.pixel(150, 125 + 37), QColor(0, 0, 0)));
  const QColor bright = Colour(MIRepKind::AudioClip, MIRepState::Bright);
  EXPECT_TRUE(SameColour(image.pixel(150, 125 + 30), bright));
  EXPECT_TRUE(SameColour(image.pixel(150, 125 + 44), bright));
  ASSERT_TRUE(rep->cachedCoverage());
  EXPECT_EQ(rep->cachedImage().height(), 75);
  EXPECT_EQ(rep->cachedImage().format(), QImage::Format_RGBA8888);

  // Redraws copy the picture; zooming out reuses it; zooming in and a height change rebuild.
  const long builds = rep->cachedImageBuilds();
  Grab();
  EXPECT_EQ(rep->cachedImageBuilds(), builds);
  fView->hZoomOut();
  Grab();
  EXPECT_EQ(rep->cachedImageBuilds(), builds);
  fView->hZoomIn();
  fView->hZoomIn();
  Grab();
  EXPECT_EQ(rep->cachedImageBuilds(), builds + 1);
  clip->setHeight(120);
  clip->recreateFrame();
  Grab();
  EXPECT_EQ(rep->cachedImageBuilds(), builds + 2);
  EXPECT_EQ(rep->cachedImage().height(), 95);

  // Selected among objects: the picture is dropped and drawn white on the negative colour.
  fSelectionHost.fSelection->addObject(clip, fView->viewId());
  rep->setSelected(true);
  EXPECT_FALSE(rep->cachedCoverage());
  image = Grab();
  const QPointF body = fView->timelineToViewport({rep->getTLCFrame().x, rep->getTLCFrame().y});
  const int bandRow = static_cast<int>(body.y()) - 95 + 47;  // row 47 of a 95-row lane
  const int x = static_cast<int>(body.x()) + 60;
  EXPECT_TRUE(SameColour(image.pixel(x, bandRow), QColor(255, 255, 255)));
  EXPECT_TRUE(SameColour(image.pixel(x, bandRow - 10), Colour(MIRepKind::AudioClip, MIRepState::Negative)));
}

TEST_F(MIRepresentationTest, ChangedAudioDropsThePictureOfThatClipOnly) {
  MIObject* changed = AddAudioClip(fRoot.get(), 2048 * 50, 800, 2048 * 100, 100);
  MIObject* other = AddAudioClip(fRoot.get(), 2048 * 300, 800, 2048 * 100, 100);
  MakeSelectionView();
  Grab();
  auto* changedRep = RepOf<MIAudioClipRep>(changed);
  auto* otherRep = RepOf<MIAudioClipRep>(other);
  const long changedBuilds = changedRep->cachedImageBuilds();
  const long otherBuilds = otherRep->cachedImageBuilds();
  MIAudioClipDataChanged(fRoot.get(), static_cast<const MEAudioClip*>(changed->WSObject()));
  EXPECT_FALSE(changedRep->cachedCoverage());
  EXPECT_TRUE(otherRep->cachedCoverage());
  Grab();
  EXPECT_EQ(changedRep->cachedImageBuilds(), changedBuilds + 1);
  EXPECT_EQ(otherRep->cachedImageBuilds(), otherBuilds);
  MIAudioClipDataChanged(fRoot.get(), nullptr);
}

TEST_F(MIRepresentationTest, AClipWithoutAnOverviewDrawsAPlainBody) {
  MIObject* clip = AddAudioClip(fRoot.get(), 2048 * 50, 800, 2048 * 200, 100, {}, 2, false);
  MakeSelectionView();
  const QImage image = Grab();
  const QColor bright = Colour(MIRepKind::AudioClip, MIRepState::Bright);
  for (int y = 130; y < 190; y += 3)
    EXPECT_TRUE(SameColour(image.pixel(150, y), bright)) << y;
  EXPECT_NE(RepOf<MIAudioClipRep>(clip)->cachedImageBuilds(), 0);
}

TEST_F(MIRepresentationTest, AStereoClipShowsBothChannelsAndTheGreyRules) {
  // Full scale everywhere, 55-row body: the second channel fills rows 0 to 25, the first
  // rows 27 to 52, and rows 53 and 54 are grey.
  AddAudioClip(fRoot.get(), 2048 * 50, 800, 2048 * 200, 80, {1.0f, -1.0f}, 2);
  MakeSelectionView();
  const QImage image = Grab();
  const int top = 145;  // the body's top row: the clip's top is at 880, row 120
  const QColor bright = Colour(MIRepKind::AudioClip, MIRepState::Bright);
  EXPECT_TRUE(SameColour(image.pixel(150, top + 10), QColor(0, 0, 0)));
  EXPECT_TRUE(SameColour(image.pixel(150, top + 26), bright));
  EXPECT_TRUE(SameColour(image.pixel(150, top + 40), QColor(0, 0, 0)));
  EXPECT_TRUE(SameColour(image.pixel(150, top + 53), QColor(128, 128, 128)));
  EXPECT_TRUE(SameColour(image.pixel(150, top + 54), QColor(128, 128, 128)));
}

}  // namespace
