// The image store: every picture name resolves, cursor pictures carry the hot spots the
// cursors are made with, and the sets in use after loading are the ones start-up asks for.
#include "Source/MI/Timeline/MIImageController.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"

namespace {

using MIImageControllerTest = QtWidgetTest;

// The three art lists carry different columns, and each is reduced to this one row so that a
// single loop can check all the pictures.
struct Named {
  const char* name;
  int width;
  int height;
};

TEST_F(MIImageControllerTest, EveryNamedPictureResolvesAtItsSize) {
  std::vector<Named> all;
// Each list macro below applies the macro passed to it to its entries, so these three adapters
// turn list entries into push_back calls. The field adapter drops the member name, which matters
// only for loading.
#define MI_TEST_FIELD(field, name, w, h) all.push_back({name, w, h});
#define MI_TEST_NAMED(name, w, h) all.push_back({name, w, h});
// A cursor entry gives a hot spot where the others give a size. Its x and y are dropped here and
// the size comes from kMIArtCursorSize, shared by all cursor pictures.
#define MI_TEST_CURSOR(name, x, y) all.push_back({name, kMIArtCursorSize, kMIArtCursorSize});
  MI_ART_BUNDLE_IMAGES(MI_TEST_FIELD)
  MI_ART_NAMED_IMAGES(MI_TEST_NAMED)
  MI_ART_CURSOR_IMAGES(MI_TEST_CURSOR)
  EXPECT_EQ(all.size(), 111u + 16u + 22u);
  for (const Named& n : all) {
    const QImage image = MIImageController::imageNamed(n.name);
    // An ASSERT ends the test at the first name that does not resolve, since a null image has no
    // size or pixels worth checking. The checks after it let the loop go on to the next name.
    ASSERT_FALSE(image.isNull()) << n.name;
    EXPECT_EQ(image.size(), QSize(n.width, n.height)) << n.name;
    // Drawn, not blank.
    bool drawn = false;
    // Both loop conditions test drawn, so the search stops at the first pixel with any alpha. A
    // fully transparent picture is scanned to the end and leaves drawn false.
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x)
        drawn = qAlpha(image.pixel(x, y)) != 0;
    EXPECT_TRUE(drawn) << n.name;
  }
  // The names of the zoom buttons come with their extension too.
  EXPECT_EQ(MIImageController::imageNamed("bt+_vert_gris.png"), MIImageController::imageNamed("bt+_vert_gris"));
}

TEST_F(MIImageControllerTest, AnUnknownNameGivesANullImage) {
  // Near misses as well as nonsense: a path that leads to a picture, the extension in capitals,
  // and an extension with no name before it must all miss.
  for (const char* name : {"", "nothing", "bar_on_audio", "../art/lock", "lock.PNG", ".png"}) {
    EXPECT_TRUE(MIImageController::imageNamed(name).isNull()) << name;
    // This asks whether there is a hot spot at all, not what it is: {0, 0} is a real one, that of
    // curhndpointleftup.
    EXPECT_FALSE(MIImageController::hotSpotNamed(name)) << name;
  }
  // An unknown cursor name falls back to the standard arrow, so the caller still gets a usable
  // cursor.
  EXPECT_EQ(MIImageController::cursorNamed("nothing").shape(), Qt::ArrowCursor);
  // A picture that is not a cursor has no hot spot.
  EXPECT_FALSE(MIImageController::hotSpotNamed("lock"));
}

TEST_F(MIImageControllerTest, EveryCursorPictureCarriesItsHotSpot) {
  // The expected spots are written out by hand for the 22 cursor pictures instead of being
  // expanded from MI_ART_CURSOR_IMAGES, so a changed x or y in that list shows up here.
  struct Hot {
    const char* name;
    QPoint spot;
  } const table[] = {
      {"curhndpointdown", {12, 15}},   {"curhndpointup", {4, 0}},       {"curhndpointright", {15, 12}},
      {"curhndpointleft", {0, 12}},    {"curhndopen", {8, 8}},          {"curhndclosed", {8, 8}},
      {"curhndclosedplus", {8, 8}},    {"curhndpointrightup", {15, 0}}, {"curhndpointleftup", {0, 0}},
      {"uparrow", {8, 8}},             {"downarrow", {8, 8}},           {"leftarrow", {8, 8}},
      {"rightarrow", {8, 8}},          {"move", {8, 8}},                {"cursorstretchleft", {0, 8}},
      {"cursorstretchright", {15, 8}}, {"cursortrimleft", {8, 8}},      {"cursortrimright", {8, 8}},
      {"cursorcarret", {8, 8}},        {"cursorleftcarret", {8, 8}},    {"cursorrightcarret", {8, 8}},
      {"cursorextendcarret", {8, 8}},
  };
  for (const Hot& h : table) {
    EXPECT_EQ(MIImageController::hotSpotNamed(h.name), h.spot) << h.name;
    const QCursor cursor = MIImageController::cursorNamed(h.name);
    // QCursor reports (0, 0) as the hot spot of a standard cursor, so without this check the arrow
    // fallback would pass for curhndpointleftup.
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << h.name;
    EXPECT_EQ(cursor.hotSpot(), h.spot) << h.name;
  }
}

TEST_F(MIImageControllerTest, LoadingFillsEveryFieldWithTheHandsAndTheLocatIcons) {
  MIImageController images;
  images.loadImages();
// The first argument serves twice: as the member read from images and, through #field, as the text
// that tells which member failed.
#define MI_TEST_LOADED(field, name, w, h) \
  EXPECT_EQ(images.field, MIImageController::imageNamed(name)) << #field;
  MI_ART_BUNDLE_IMAGES(MI_TEST_LOADED)
  EXPECT_EQ(images.fPlayBarButtonforwardOn, MIImageController::imageNamed("playbar_button_forward_on"));
  // No setter has been called yet, so these locators and the hand cursors below are the sets
  // loadImages picks by itself.
  EXPECT_EQ(images.fRulerPlayLocator, MIImageController::imageNamed("locatplay"));
  EXPECT_EQ(images.fRulerLeftLocator, MIImageController::imageNamed("locatstart"));
  EXPECT_EQ(images.fRulerRightLocator, MIImageController::imageNamed("locatend"));
  EXPECT_EQ(images.fRulerGenericLocator, MIImageController::imageNamed("locatmarker"));
  EXPECT_EQ(images.fResizeUpCursor.hotSpot(), QPoint(12, 15));
  // QImage equality also compares the pixel format, and a picture that went through a pixmap may
  // come back in another one. Both sides are brought to ARGB32 so that the pixels alone decide.
  EXPECT_EQ(images.fResizeUpCursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            MIImageController::imageNamed("curhndpointdown").convertToFormat(QImage::Format_ARGB32));
  EXPECT_EQ(images.fResizeDownRightCursor.hotSpot(), QPoint(0, 0));
  EXPECT_EQ(images.fTimeStretchRightCursor.hotSpot(), QPoint(15, 8));

  // The other sets: triangles, and arrows (the closed hands stay: that set names none).
  images.setLocatorIcons(true);
  EXPECT_EQ(images.fRulerLeftLocator, MIImageController::imageNamed("triangle_vert"));
  const QPoint closed = images.fMoveCloseCursor.hotSpot();
  images.setHandCursors(false);
  EXPECT_EQ(images.fResizeUpCursor.hotSpot(), QPoint(8, 8));
  EXPECT_EQ(images.fResizeUpCursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            MIImageController::imageNamed("uparrow").convertToFormat(QImage::Format_ARGB32));
  EXPECT_EQ(images.fMoveCloseCursor.hotSpot(), closed);
  // A missing name passed through cursorNamed would have left the standard arrow here; a bitmap
  // shape shows that the field kept a picture.
  EXPECT_EQ(images.fMoveCloseCursor.shape(), Qt::BitmapCursor);

  // Addresses are compared, not contents: negative, ordinary and far too large indices all give a
  // reference to the same member, with no range error.
  for (int index : {-5, 0, 3, 1000})
    EXPECT_EQ(&images.getVAOPicture(index), &images.fContainerButtonOn);
}

// Every cursor field shows its own picture with its own hot spot, in the hand set and in
// the arrow set (the closed hands are not rebuilt by the arrow set).
TEST_F(MIImageControllerTest, EveryCursorFieldTakesItsOwnPictureInBothSets) {
  using Field = QCursor MIImageController::*;
  // A pointer to member lets one loop reach every cursor field. Diagonals share the plain arrows:
  // "down left" and "left" both expect leftarrow once the hands are off.
  struct Row {
    const char* field;
    Field cursor;
    const char* hand;
    QPoint handSpot;
    const char* arrow;  // null: the arrow set keeps the hand
    QPoint arrowSpot;
  } const rows[] = {
      {"up", &MIImageController::fResizeUpCursor, "curhndpointdown", {12, 15}, "uparrow", {8, 8}},
      {"down", &MIImageController::fResizeDownCursor, "curhndpointup", {4, 0}, "downarrow", {8, 8}},
      {"left", &MIImageController::fResizeLeftCursor, "curhndpointright", {15, 12}, "leftarrow", {8, 8}},
      {"right", &MIImageController::fResizeRightCursor, "curhndpointleft", {0, 12}, "rightarrow", {8, 8}},
      {"move open", &MIImageController::fMoveOpenCursor, "curhndopen", {8, 8}, "move", {8, 8}},
      {"move closed", &MIImageController::fMoveCloseCursor, "curhndclosed", {8, 8}, nullptr, {}},
      {"move copy", &MIImageController::fMoveCloseCopyCursor, "curhndclosedplus", {8, 8}, nullptr, {}},
      {"down left", &MIImageController::fResizeDownLeftCursor, "curhndpointrightup", {15, 0}, "leftarrow", {8, 8}},
      {"down right", &MIImageController::fResizeDownRightCursor, "curhndpointleftup", {0, 0}, "rightarrow", {8, 8}},
      {"stretch left", &MIImageController::fTimeStretchLeftCursor, "cursorstretchleft", {0, 8}, "cursorstretchleft", {0, 8}},
      {"stretch right", &MIImageController::fTimeStretchRightCursor, "cursorstretchright", {15, 8}, "cursorstretchright", {15, 8}},
      {"trim left", &MIImageController::fTrimLeftCursor, "cursortrimleft", {8, 8}, "cursortrimleft", {8, 8}},
      {"trim right", &MIImageController::fTrimRightCursor, "cursortrimright", {8, 8}, "cursortrimright", {8, 8}},
      {"caret", &MIImageController::fCarretCursor, "cursorcarret", {8, 8}, "cursorcarret", {8, 8}},
      {"left caret", &MIImageController::fLeftCarretCursor, "cursorleftcarret", {8, 8}, "cursorleftcarret", {8, 8}},
      {"right caret", &MIImageController::fRightCarretCursor, "cursorrightcarret", {8, 8}, "cursorrightcarret", {8, 8}},
      {"extend caret", &MIImageController::fLeftRightCarretCursor, "cursorextendcarret", {8, 8}, "cursorextendcarret", {8, 8}},
  };
  const auto picture = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); };
  MIImageController images;
  images.loadImages();
  // The same object goes from hands to arrows, so rows with a null arrow check that the switch
  // leaves the earlier cursor in place.
  for (const bool hands : {true, false}) {
    images.setHandCursors(hands);
    for (const Row& row : rows) {
      // With hands off, "move closed" has a null arrow and still expects curhndclosed at {8, 8},
      // while "up" changes from curhndpointdown at {12, 15} to uparrow at {8, 8}.
      const char* name = hands || row.arrow == nullptr ? row.hand : row.arrow;
      const QPoint spot = hands || row.arrow == nullptr ? row.handSpot : row.arrowSpot;
      const QCursor& cursor = images.*row.cursor;
      EXPECT_EQ(cursor.hotSpot(), spot) << row.field << (hands ? " (hands)" : " (arrows)");
      EXPECT_TRUE(picture(cursor.pixmap().toImage()) == picture(MIImageController::imageNamed(name)))
          << row.field << (hands ? " (hands)" : " (arrows)") << " should show " << name;
    }
  }
}

}  // namespace
