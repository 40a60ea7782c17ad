/*
 * Draws one object of the timeline as a rectangle with a body, a title band, buttons and marks for
 * muted and solo, and keeps pictures of the costly parts. Frames are in pixels, y up, relative to
 * the parent's representation; adding them up along the parents gives view coordinates. A change
 * of size, selection or look first settles the colours, then redraws the pictures already kept,
 * and draw() uses the body picture or paints directly when there is none. Pictures are held in a
 * lazily made fPictures, while title texts are also shared between representations. During a
 * time-stretch drag fIsBeingTimeStretched keeps the body picture as it is, and draw() scales it to
 * the changing width.
 */
#include "Source/MI/Timeline/MIObjectRep.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIMouseTracker.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostWSObj.h"

// While this is false, frameChanged leaves the cursor rectangles alone; the other notices still go
// out.
bool gEnableCursorRectsUpdate = true;
// Besides the titles, this also stops cacheImagesIfSizeSmallerThan, so no body pictures are made
// by that road either.
bool gNoObjectTitlesAtAll = false;
// True while DrawIntoImage runs. The title then goes to the left of its band, because the view's
// visible rectangle means nothing in an image's coordinates.
bool gCurrentlyDrawingToImage = false;

namespace {

// Grey values of the body outline: dark for an object selected among objects.
const QColor kSelectedOutline = QColor::fromRgbF(0.301f, 0.301f, 0.301f);
const QColor kOutline = QColor::fromRgbF(0.699f, 0.699f, 0.699f);
const QColor kSystemGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
// Slice and solo colours are half transparent, so what lies under them stays visible, and painting
// a spot twice would show as a darker one.
const QColor kSliceColour = QColor::fromRgbF(0.0f, 0.0f, 1.0f, 0.5f);
const QColor kSoloColour = QColor::fromRgbF(0.0f, 0.8f, 0.0f, 0.5f);

// The titles' font: the application's sans font, 10 pixels (the points of the timeline's
// own coordinates).
QFont TitleFont() {
  QFont f = QGuiApplication::font();
  f.setPixelSize(10);
  return f;
}

// Title text pictures, shared by the representations that show one title the same way:
// clips of one name, a selection toggled back, objects an undo brings back. Laying the text
// out is most of what such a picture costs. The least recently used go beyond kCapacity.
class TitlePictures {
 public:
  // Whatever changes the pixels of a title picture has to be part of the key and of its
  // comparison, or one object would be given another's picture. A part left out of KeyHash costs
  // just speed.
  struct Key {
    std::string title;
    QFont font;
    QRgb background = 0;
    int height = 0;
    double titleHeight = 0.0;
    bool locked = false;
    qint64 lock = 0;  // the lock picture drawn before the text
    bool selected = false;
    bool operator==(const Key& other) const {
      return title == other.title && font == other.font && background == other.background &&
             height == other.height && titleHeight == other.titleHeight && locked == other.locked &&
             lock == other.lock && selected == other.selected;
    }
  };

  static TitlePictures& Get() {
    // Never destroyed: fonts are not to be let go after the application.
    static TitlePictures* pictures = new TitlePictures;
    return *pictures;
  }
  // The picture made for the key, null when none is kept.
  const QImage* find(const Key& key) {
    const auto it = fIndex.find(key);
    if (it == fIndex.end())
      return nullptr;
    // Moving a list node by splice keeps its iterator valid, so the index needs no update.
    fOrder.splice(fOrder.begin(), fOrder, it->second);
    // The pointer leads into the list entry and ends with it: copy the image before the next
    // keep(), which may drop the entry.
    return &it->second->second;
  }
  // A key already kept stays as it is, with its picture and its place in the order.
  void keep(Key key, const QImage& picture) {
    if (fIndex.count(key) != 0)
      return;
    fOrder.emplace_front(std::move(key), picture);
    // The index takes its copy of the key from the list, as `key` itself has just been moved from.
    fIndex.emplace(fOrder.front().first, fOrder.begin());
    // The check follows the insertion, so the 1025th picture pushes out the one at the back. Its
    // index entry goes first, because erasing needs the key that pop_back destroys.
    if (fOrder.size() > kCapacity) {
      fIndex.erase(fOrder.back().first);
      fOrder.pop_back();
    }
  }

 private:
  static constexpr size_t kCapacity = 1024;
  struct KeyHash {
    size_t operator()(const Key& key) const {
      size_t h = std::hash<std::string>()(key.title);
      // The two flags share one number, locked as 2 and selected as 1, so both set give 3.
      for (const size_t part : {static_cast<size_t>(qHash(key.font)), static_cast<size_t>(key.background),
                                static_cast<size_t>(key.height), std::hash<double>()(key.titleHeight),
                                static_cast<size_t>(key.lock), static_cast<size_t>(key.locked) << 1 | key.selected})
        h = h * 0x9e3779b97f4a7c15ULL ^ part;
      return h;
    }
  };
  using Entry = std::pair<Key, QImage>;
  // The front is the picture used last. The index holds iterators into this list, so the two must
  // gain and lose entries together.
  std::list<Entry> fOrder;
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> fIndex;
};

// The result can have a negative size: 8 high with d = 5 gives -2. A caller has to test for that.
MIPixelRect Inset(const MIPixelRect& r, double d) { return {r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d}; }

// A frame `width` thick just inside `r`, filled once (no corner is blended twice).
void FillFrame(MITimelinePainter& painter, const MIPixelRect& r, double width, const QColor& color) {
  const MIPixelRect outer = painter.clampToBounds(r, width + 2.0);
  if (outer.isEmpty() || r.width <= 0 || r.height <= 0)
    return;
  QPainterPath path;
  // With the odd-even rule the inner rectangle becomes a hole in the outer one. If the thickness
  // leaves no inside, no hole is added and the whole rectangle is filled.
  path.setFillRule(Qt::OddEvenFill);
  path.addRect(painter.toDevice(outer));
  // The inside is measured from `r`, not from the clamped rectangle, so a frame running off the
  // device is not given a false edge where it was cut.
  const MIPixelRect inner = Inset(r, width);
  if (inner.width > 0 && inner.height > 0) {
    const MIPixelRect in = MIRepIntersection(inner, outer);
    if (!in.isEmpty())
      path.addRect(painter.toDevice(in));
  }
  painter.qpainter().fillPath(path, color);
}

}  // namespace

MIObjectRep::MIObjectRep(const MIPixelRect& frame, MITopLevelContainerRep* view) : fFrame(frame) {
  setTopLevelContainerRep(view);
}

MIObjectRep::~MIObjectRep() = default;

MITimelinePort* MIObjectRep::timeline() const { return fTLCRep; }

// Null is ignored and so does not detach a representation from its view. The view is null only as
// long as none has been given.
void MIObjectRep::setTopLevelContainerRep(MITopLevelContainerRep* view) {
  if (view != nullptr)
    fTLCRep = view;
}

// Takes the frame from the model again, through the view's scale. This also ends a time stretch,
// even when there is no object or view, and so lets the body picture be redrawn again.
void MIObjectRep::recreateFrame() {
  fIsBeingTimeStretched = false;
  MIObject* object = representedObject();
  if (object == nullptr || fTLCRep == nullptr)
    return;
  setFrame(fTLCRep->scale().rectToPixels(object->modelFrame()));
  refreshCachedTitleStringImage();
}

void MIObjectRep::notePictureMade() {
  if (fTLCRep != nullptr)
    fTLCRep->notePictureHolder(this);
}

// The mark set here lasts until draw() has painted the object; a draw that returns early because
// nothing of it is dirty leaves it set.
void MIObjectRep::invalidate() {
  fIsInvalid = true;
  recreateFrame();
  setNeedsDisplay();
}

void MIObjectRep::setNeedsDisplay() {
  if (fTLCRep == nullptr)
    return;
  // The shadow's offset is taken in the parent's coordinates and added to the place in the view: a
  // frame at x 10 with its shadow at 4, standing at 110 in the view, gives 104.
  const MIPixelRect tlc = getTLCFrame();
  const MIPixelRect s = frameIncludingShadow();
  // Edges drawn on the frame's border reach a pixel past it: with a shadow, one pixel more
  // above; without, one pixel on every side.
  MIPixelRect r{tlc.x + (s.x - fFrame.x), tlc.y + (s.y - fFrame.y), s.width, s.height};
  if (s == fFrame)
    r = {r.x - 1.0, r.y - 1.0, r.width + 2.0, r.height + 2.0};
  else
    r.height += 1.0;
  fTLCRep->setNeedsDisplayInPixelRect(r);
}

// The colours come first because the pictures are painted with them. Passing false redraws
// pictures that exist and makes no new band or body picture for an object that has none.
void MIObjectRep::setSelected(bool selected) {
  if (fSelected == selected)
    return;
  fSelected = selected;
  setImagesAndColor();
  refreshCachedTitleImage(false);
  refreshCachedAutomationImage(false);
  refreshCachedBodyImage(false);
  setNeedsDisplay();
}

// Does the work of setSelected without its test for a change, for a look that altered while the
// selection stayed the same.
void MIObjectRep::refreshLook() {
  setImagesAndColor();
  refreshCachedTitleImage(false);
  refreshCachedAutomationImage(false);
  refreshCachedBodyImage(false);
  setNeedsDisplay();
}

// --- cached pictures

namespace {

// Draws into `image` (y up from its bottom-left corner) while titles keep still.
template <class Draw>
void DrawIntoImage(QImage& image, Draw draw) {
  QPainter painter(&image);
  MITimelinePainter tp(painter, {0.0, 0.0}, image.height());
  // The former value is put back rather than false, so a nested call does not end the state of the
  // outer one.
  const bool was = gCurrentlyDrawingToImage;
  gCurrentlyDrawingToImage = true;
  draw(tp);
  gCurrentlyDrawingToImage = was;
}

// An image of that size: the old one when its size is right (drawn over), else a new one.
QImage& CreateOrRefreshImage(QImage& image, int width, int height) {
  // A reused image still holds its old pixels and a new one is uninitialised, so the callers have
  // to paint or clear it all. The minimum of 1 avoids a null image.
  if (image.isNull() || image.width() != width || image.height() != height)
    image = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  return image;
}

// Rounds up so that a fraction still has room: 10.2 gives 11, and a negative size gives 0.
int Pixels(double v) { return static_cast<int>(std::ceil(std::max(v, 0.0))); }

}  // namespace

// Without force and without a band picture, just the text picture is brought up to date, and that
// too only if one exists.
void MIObjectRep::refreshCachedTitleImage(bool force) {
  if (gNoObjectTitlesAtAll || fTLCRep == nullptr)
    return;
  if (!force && cachedTitleImage().isNull()) {
    refreshCachedTitleStringImage();
    return;
  }
  updateTitleStringImage();
  // The constant acts as an upper limit here: a wider band gives up its picture.
  if (fFrame.width > kCacheingMinWidth) {
    if (fPictures)
      fPictures->title = QImage();
    return;
  }
  const double t = titleHeight();
  if (Pixels(fFrame.width) < 1 || Pixels(t) < 1)
    return;
  QImage& image = CreateOrRefreshImage(pictures().title, Pixels(fFrame.width), Pixels(t));
  image.fill(Qt::transparent);
  // The empty clip tells drawTitleToPoint to paint the whole band, whose corner is the image's
  // own.
  DrawIntoImage(image, [&](MITimelinePainter& tp) { drawTitleToPoint(tp, {0.0, 0.0}, {}); });
  notePictureMade();
}

void MIObjectRep::refreshCachedAutomationImage(bool force) {
  if (!force && cachedAutomationImage().isNull())
    return;
  // The automation strip has no height in this geometry: nothing to keep.
  const MIPixelRect A = rectForZone(kMIZoneAutomation);
  if (A.width <= 0 || A.height <= 0) {
    dropAutomationPicture();
    return;
  }
  QImage& image = CreateOrRefreshImage(pictures().automation, Pixels(A.width), Pixels(A.height));
  DrawIntoImage(image, [&](MITimelinePainter& tp) { tp.fillRect({0, 0, A.width, A.height}, fBackgroundColor); });
  notePictureMade();
}

// Nothing happens during a time stretch, since draw() then scales the picture that is there.
// Without force a missing picture stays missing.
void MIObjectRep::refreshCachedBodyImage(bool force) {
  if (fIsBeingTimeStretched)
    return;
  if (!force && cachedBodyImage().isNull())
    return;
  const MIPixelRect zone = rectForZone(kMIZoneBody);
  const MIPixelRect A{0.0, 0.0, zone.width, zone.height};
  if (A.width <= 0 || A.height <= 0)
    return;
  // From this width on no picture is kept, and draw() paints the body directly, cut to the dirty
  // part.
  if (A.width >= kCacheingMaxBodyWidth) {
    dropBodyPicture();
    return;
  }
  setImagesAndColor();
  Pictures& kept = pictures();
  QImage& image = CreateOrRefreshImage(kept.body, Pixels(A.width), Pixels(A.height));
  image.fill(Qt::transparent);
  DrawIntoImage(image, [&](MITimelinePainter& tp) { drawBaseBodyRect(tp, A, A); });
  // draw() compares these two with the current look to find out that the picture is stale, so they
  // must be noted whenever the body is painted into it.
  kept.bodyColour = fBackgroundColor;
  kept.bodySelectedLook = isSelectedInObjectSelection();
  notePictureMade();
}

// The text picture stays, so the title need not be laid out again; freePicturesOutOfView drops
// that one as well.
void MIObjectRep::freeCachedImages() {
  if (fIsBeingTimeStretched || !fPictures)
    return;
  fPictures->body = QImage();
  fPictures->automation = QImage();
  fPictures->title = QImage();
}

void MIObjectRep::freePicturesOutOfView() {
  if (!fPictures)
    return;
  // Everything goes unless a time-stretch drag still draws the pictures it has; the title
  // text is made afresh when next drawn.
  if (!fIsBeingTimeStretched) {
    fPictures.reset();
    return;
  }
  fPictures->titleString = QImage();
  // Without this, updateTitleStringImage would find the title unchanged and return, leaving the
  // object without its text.
  fPictures->hasLastTitle = false;
}

// Makes the holder on first need and tells the view once, at that moment. Code that merely reads
// or frees tests fPictures instead, so that it does not create one.
MIObjectRep::Pictures& MIObjectRep::pictures() {
  if (!fPictures) {
    fPictures = std::make_unique<Pictures>();
    if (fTLCRep != nullptr)
      fTLCRep->notePictureStateHolder(this);
  }
  return *fPictures;
}

const QImage& MIObjectRep::NoPicture() {
  // It lives as long as the program, so a reference to it stays good without any holder behind it.
  static const QImage none;
  return none;
}

void MIObjectRep::dropBodyPicture() {
  if (fPictures)
    fPictures->body = QImage();
}

void MIObjectRep::dropAutomationPicture() {
  if (fPictures)
    fPictures->automation = QImage();
}

// A text picture shared through TitlePictures is counted in full by each representation that has
// it, so a sum over several can exceed the memory really used.
size_t MIObjectRep::heldPictureBytes() const {
  if (!fPictures)
    return 0;
  size_t bytes = 0;
  for (const QImage* image : {&fPictures->titleString, &fPictures->title, &fPictures->body, &fPictures->automation})
    bytes += static_cast<size_t>(image->sizeInBytes());
  return bytes;
}

int MIObjectRep::heldPictureCount() const {
  if (!fPictures)
    return 0;
  int count = 0;
  for (const QImage* image : {&fPictures->titleString, &fPictures->title, &fPictures->body, &fPictures->automation})
    count += image->isNull() ? 0 : 1;
  return count;
}

void MIObjectRep::cacheImagesIfSizeSmallerThan(MIPixelSize maxSize, const MIPixelRect& visible) {
  if (gNoObjectTitlesAtAll)
    return;
  // Children come before the object itself. A child with no representation in this view is passed
  // over together with everything below it.
  if (const MIObject* object = representedObject(); object != nullptr && fTLCRep != nullptr)
    for (const VostObjCPtr<MIObject>& child : object->getChildren())
      if (MIObjectRep* rep = fTLCRep->representationOf(child.get()))
        rep->cacheImagesIfSizeSmallerThan(maxSize, visible);
  cacheOwnImagesIfSizeSmallerThan(maxSize, visible);
}

void MIObjectRep::cacheOwnImagesIfSizeSmallerThan(MIPixelSize maxSize, const MIPixelRect& visible) {
  if (gNoObjectTitlesAtAll)
    return;
  const MIPixelRect F = getTLCFrame();
  // A size of zero by zero means no limit, but one zero side alone does limit: with {500, 0} any
  // object of positive height is too high. An empty visible rectangle likewise means no bound.
  const bool limited = maxSize.width != 0.0 || maxSize.height != 0.0;
  const bool bounded = visible != MIPixelRect{};
  const bool allowed = !(limited && (F.height > maxSize.height || F.width > maxSize.width)) &&
                       !(bounded && MIRepIntersection(F, visible).isEmpty());
  if (!allowed)
    freeCachedImages();
  // Force is needed because a refresh without it returns when there is no picture. Existing
  // pictures are not redrawn here.
  if (allowed && cachedBodyImage().isNull())
    refreshCachedBodyImage(true);
  if (allowed && cachedAutomationImage().isNull())
    refreshCachedAutomationImage(true);
  // Out of view or too large, the title band is drawn directly: no picture is made for it.
  if (allowed && cachedTitleImage().isNull())
    refreshCachedTitleImage(true);
}

// Size goes before origin, and each part runs frameChanged for itself, so a frame that changes in
// both sends the notices twice. An equal frame sends none.
void MIObjectRep::setFrame(const MIPixelRect& frame) {
  if (frame == fFrame)
    return;
  if (frame.width != fFrame.width || frame.height != fFrame.height)
    setFrameSize(frame.width, frame.height);
  if (frame.x != fFrame.x || frame.y != fFrame.y)
    setFrameOrigin({frame.x, frame.y});
}

// A move leaves the pictures alone, since they are painted from their own corner and do not depend
// on the place.
void MIObjectRep::setFrameOrigin(const MIPixelPoint& origin) {
  if (origin.x == fFrame.x && origin.y == fFrame.y)
    return;
  fFrame.x = origin.x;
  fFrame.y = origin.y;
  frameChanged();
}

void MIObjectRep::setFrameSize(double width, double height) {
  // Cleared ahead of the comparison, so even a call with the same size ends a time stretch. The
  // body refresh below would do nothing with the flag still set.
  fIsBeingTimeStretched = false;
  if (width == fFrame.width && height == fFrame.height)
    return;
  fFrame.width = width;
  fFrame.height = height;
  frameChanged();
  refreshCachedTitleImage(false);
  refreshCachedAutomationImage(false);
  refreshCachedBodyImage(false);
}

// Callers must have stored the new frame already, as the view and the tracking rectangle are told
// about it here.
void MIObjectRep::frameChanged() {
  if (fTLCRep == nullptr)
    return;
  fTLCRep->noteRepresentationFrameChanged();
  if (gEnableCursorRectsUpdate)
    fTLCRep->invalidateCursorRects();
  refreshTrackingRect();
  if (fSelected)
    fTLCRep->notifySelectedFrameChanged();
}

// Used while a stretch is under way: the frame changes without new pictures, and the cursor
// rectangles, tracking rectangle and selection are not told. setFrameSize or recreateFrame ends
// that state.
void MIObjectRep::setTempFrameWithoutRegeneratingImages(const MIPixelRect& frame) {
  fIsBeingTimeStretched = true;
  fFrame = frame;
  if (fTLCRep != nullptr)
    fTLCRep->noteRepresentationFrameChanged();
}

// This is the whole title band, including the strip that titleBarHeight measures, so the part left
// for the text is the difference of the two. Without an object or view it is 0.
double MIObjectRep::titleHeight() const {
  const MIObject* object = representedObject();
  if (object == nullptr || fTLCRep == nullptr)
    return 0.0;
  return fTLCRep->scale().vposToPixel(object->getTitleHeight());
}

// The extent is fetched just for an object lying directly in the top-level container, and only
// while the view shows shadows; otherwise it stays at its default.
MIPixelRect MIObjectRep::frameIncludingShadow() const {
  const MIObject* object = representedObject();
  const MIObject* parent = object != nullptr ? object->parentObject() : nullptr;
  const bool parentIsTLC = parent != nullptr && parent->isTLC();
  const bool shadows = fTLCRep != nullptr && fTLCRep->shadowsAroundObjects();
  MIShadowExtent extent;
  if (shadows && parentIsTLC)
    extent = MIMainImageController().shadowExtent();
  return MIRepFrameIncludingShadow(fFrame, shadows, parentIsTLC, extent);
}

MIPixelRect MIObjectRep::getTLCFrame() const { return convertRectToTLCCoords({0.0, 0.0, fFrame.width, fFrame.height}); }

MIPixelRect MIObjectRep::minimalRectToFitContent() const {
  MIObject* object = representedObject();
  if (object == nullptr || fTLCRep == nullptr)
    return {};
  return fTLCRep->scale().rectToPixels(object->minimalRectToFitContent());
}

// Adds the frame origins from this object up to, but not including, the view's own. A point (5, 5)
// in an object at (20, 10) inside a container at (100, 50) becomes (125, 65). If a parent has no
// representation in this view, the sum so far is returned.
MIPixelPoint MIObjectRep::convertPointToTLCCoords(MIPixelPoint p) const {
  const MIObject* top = fTLCRep != nullptr ? fTLCRep->representedObject() : nullptr;
  for (const MIObject* object = representedObject(); object != nullptr && object != top;
       object = object->parentObject()) {
    const MIRepPort* rep = fTLCRep != nullptr ? object->findRepresentationInTLC(fTLCRep) : nullptr;
    if (rep == nullptr)
      break;
    const MIPixelRect& f = static_cast<const MIObjectRep*>(rep)->pixelFrame();
    p.x += f.x;
    p.y += f.y;
  }
  return p;
}

// The way up is a pure shift, so the way back subtracts where the local origin lands: (125, 65)
// less (120, 60) is (5, 5).
MIPixelPoint MIObjectRep::convertPointFromTLCCoords(MIPixelPoint p) const {
  const MIPixelPoint offset = convertPointToTLCCoords({0.0, 0.0});
  return {p.x - offset.x, p.y - offset.y};
}

MIPixelRect MIObjectRep::convertRectToTLCCoords(const MIPixelRect& r) const {
  const MIPixelPoint o = convertPointToTLCCoords({r.x, r.y});
  return {o.x, o.y, r.width, r.height};
}

MIPixelRect MIObjectRep::convertRectFromTLCCoords(const MIPixelRect& r) const {
  const MIPixelPoint o = convertPointFromTLCCoords({r.x, r.y});
  return {o.x, o.y, r.width, r.height};
}

// --- look

bool MIObjectRep::isSelectedInObjectSelection() const {
  if (!fSelected)
    return false;
  // Being selected is not enough while the selection is of another type, such as a time slice.
  // Without a selection object the flag alone decides.
  const MIWSSelection* selection = fTLCRep != nullptr ? fTLCRep->selection() : nullptr;
  return selection == nullptr || selection->type() == MIWSSelection::kObjectsType;
}

// True implies that both the view and its selection exist; pressInput and the slice methods rely
// on this and use them without a test.
bool MIObjectRep::isInTimeSliceSelection() const {
  const MIWSSelection* selection = fTLCRep != nullptr ? fTLCRep->selection() : nullptr;
  MIObject* object = representedObject();
  if (selection == nullptr || object == nullptr || selection->type() != MIWSSelection::kTimeSliceType)
    return false;
  return selection->containsObject({VostObjCPtr<MIObject>::Retain(object), fTLCRep->viewId()});
}

bool MIObjectRep::isMuted() const {
  const MIObject* object = representedObject();
  return object != nullptr && object->isMuted();
}

bool MIObjectRep::isSolo() const {
  const MIObject* object = representedObject();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  return ws != nullptr && (ws->IsTheVideoSolo() || ws->IsTheAudioSolo());
}

double MIObjectRep::titleBarHeight() const {
  return fTLCRep != nullptr ? fTLCRep->scale().vposToPixel(kRepTitleBarHeight) : 0.0;
}

// Just the addresses are kept, so the pieces have to live at least until the next call.
void MIObjectRep::setTitleImages(const MITitleBarPieces& pieces) {
  fLeftTitleImage = &pieces.left;
  fCenterTitleImage = &pieces.center;
  fRightTitleImage = &pieces.right;
}

MIKindedRep::MIKindedRep(const MIPixelRect& frame, MITopLevelContainerRep* view, MIRepKind kind)
    : MIObjectRep(frame, view), fKind(kind) {
  // This can't be left to the base constructor, because fKind is not set there yet.
  setImagesAndColor();
}

void MIKindedRep::setImagesAndColor() {
  // Selection wins over mute: an object that is both gets the Negative look, not the Dim one.
  const MIRepState state = isSelectedInObjectSelection() ? MIRepState::Negative
                           : isMuted()                   ? MIRepState::Dim
                                                         : MIRepState::Bright;
  const MIImageController& images = MIMainImageController();
  setBackgroundColor(images.representationColor(fKind, state));
  setTitleImages(images.titleBar(fKind, state));
}

// --- zones

MIRepZoneShape MIObjectRep::zoneShape() const {
  // Drawing, press input and zone tests all take their geometry from this one shape, so the zones
  // that are painted and those that are hit agree.
  return {fFrame.width,          fFrame.height,         titleHeight(),           titleBarHeight(),
          fHasTopBottomHandles, fHasLeftRightHandles, isAudioOrVideoClipRep()};
}

MIPixelRect MIObjectRep::rectForZone(int zone, MIPixelPoint origin) const {
  return MIRepRectForZone(zone, zoneShape(), origin);
}

MIRepPressInput MIObjectRep::pressInput(MIPixelPoint local, bool option) const {
  MIRepPressInput in;
  in.local = local;
  const MIPixelRect frame = getTLCFrame();
  in.origin = {frame.x, frame.y};
  in.shape = zoneShape();
  in.titleImageHeight = fCenterTitleImage != nullptr && !fCenterTitleImage->isNull() ? fCenterTitleImage->height() : 0.0;
  in.option = option;
  if (isInTimeSliceSelection()) {
    const MIWSSelection* selection = fTLCRep->selection();
    // The slice is in the view's pixels, like `origin` and unlike `local`.
    in.slice = std::pair{fTLCRep->vostTimeToPixel(selection->startTime()), fTLCRep->vostTimeToPixel(selection->endxTime())};
  }
  return in;
}

int MIObjectRep::zoneAt(MIPixelPoint local, const std::vector<int>& order) const {
  return MIRepZoneAt(local, zoneShape(), {0.0, 0.0}, order);
}

// --- drawing

void MIObjectRep::draw(MITimelinePainter& painter, MIPixelPoint origin, const MIPixelRect& dirtyIn) {
  // An empty dirty rectangle stands for the whole object. What is painted later lies on top: body,
  // title, muted ticks, then the solo frame.
  const MIPixelRect object{origin.x, origin.y, fFrame.width, fFrame.height};
  const MIPixelRect dirty = dirtyIn == MIPixelRect{} ? object : dirtyIn;
  if (MIRepIntersection(object, dirty).isEmpty())
    return;
  setImagesAndColor();
  const double t = titleHeight();
  const double b = titleBarHeight();
  const MIPixelRect title = rectForZone(kMIZoneTitle, origin);
  const MIPixelRect body = rectForZone(kMIZoneBody, origin);
  const MIPixelRect bodyClip = MIRepIntersection(body, dirty);
  // The colours have just been settled, so a body picture made for another colour or selection
  // look is found here and redrawn. During a stretch the old one is kept on purpose.
  if (!cachedBodyImage().isNull() && !fIsBeingTimeStretched &&
      (fPictures->bodyColour != fBackgroundColor || fPictures->bodySelectedLook != isSelectedInObjectSelection()))
    refreshCachedBodyImage(false);
  if (!bodyClip.isEmpty()) {
    const QImage& picture = cachedBodyImage();
    if (!picture.isNull()) {
      // Image rows run downwards while y runs upwards, so the source starts at the distance from
      // the top: with a body from 0 to 40 and a clip from 10 to 30, it takes 20 rows from row 10.
      // The width is scaled as a whole; only the height is cut.
      if (fIsBeingTimeStretched)
        // The picture follows the changing width without being drawn again.
        painter.drawImageInRect({body.x, bodyClip.y, body.width, bodyClip.height}, picture,
                                QRectF(0, body.maxY() - bodyClip.maxY(), picture.width(), bodyClip.height));
      else
        painter.drawImageClipped(picture, {body.x, body.y}, bodyClip, QPainter::CompositionMode_SourceOver);
    } else {
      drawBaseBodyRect(painter, body, bodyClip);
    }
  }
  if (!gNoObjectTitlesAtAll)
    drawTitleToPoint(painter, {title.x, title.y}, dirty);
  // Just works out the rectangle; drawSliceSelection paints it in a separate call.
  computeSliceSelectionRect(bodyClip);
  if (isMuted()) {
    // The strip at the top stays free of ticks. For a height of 40, t = 20 and b = 12, the body
    // ticks cover 0 to 20 and the title ticks 20 to 28.
    const MIPixelRect bodyPart{object.x, object.y, object.width, object.height - t};
    const MIPixelRect titlePart{object.x, object.maxY() - t, object.width, t - b};
    drawMutedStateInRect(painter, bodyPart, kMIMutedBodyTickLength, dirty);
    drawMutedStateInRect(painter, titlePart, kMIMutedTitleTickLength, dirty);
  }
  if (isSolo())
    drawSoloStateInRect(painter, object);
  fIsInvalid = false;
}

void MIObjectRep::drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) {
  // Each piece is cut to the clip by itself, so a partial redraw paints an edge line only where
  // the clip touches it.
  auto fill = [&](const MIPixelRect& r, const QColor& color) {
    const MIPixelRect c = MIRepIntersection(r, clip);
    if (!c.isEmpty())
      painter.fillRect(c, color);
  };
  fill(body, fBackgroundColor);
  // The outline lies on the body's own edge pixels; the top edge is the title's.
  const QColor outline = isSelectedInObjectSelection() ? kSelectedOutline : kOutline;
  fill({body.x, body.y, 1.0, body.height}, outline);
  fill({body.maxX() - 1.0, body.y, 1.0, body.height}, outline);
  fill({body.x, body.y, body.width, 1.0}, outline);
}

// `p` is the lower-left corner of the band and an empty `c` means no clip. From below come a grey
// line of 1 pixel, the text and the strip: with H = 20 and B = 12 they take 0 to 1, 1 to 8 and 8
// to 20.
void MIObjectRep::drawTitleToPoint(MITimelinePainter& painter, MIPixelPoint p, const MIPixelRect& c) {
  if (gNoObjectTitlesAtAll)
    return;
  const double H = titleHeight();
  const double B = titleBarHeight();
  const double W = fFrame.width;
  const bool unclipped = c == MIPixelRect{};
  const MIPixelRect T{p.x, p.y, W, H};
  auto cut = [&](const MIPixelRect& r) { return unclipped ? r : MIRepIntersection(r, c); };
  painter.fillRect(cut(T), fBackgroundColor);
  painter.fillRect(cut({p.x, p.y, W, 1.0}), kSystemGrey);

  const MIPixelRect strip{p.x, p.y + H - B, W, B};
  const double leftWidth = fLeftTitleImage != nullptr && !fLeftTitleImage->isNull() ? fLeftTitleImage->width() : 0.0;
  const double rightWidth =
      fRightTitleImage != nullptr && !fRightTitleImage->isNull() ? fRightTitleImage->width() : 0.0;
  // In a narrow object the left cap has first claim: with W = 10 and caps of 8 each, the left gets
  // 8, the right 2, and nothing is left between.
  const double leftPart = std::min(leftWidth, W);
  if (leftPart > 0)
    painter.drawImageInRect({strip.x, strip.y, leftPart, B}, *fLeftTitleImage);
  const double rightPart = std::min(rightWidth, W - leftPart);
  if (rightPart > 0)
    painter.drawImageInRect({strip.maxX() - rightPart, strip.y, rightPart, B}, *fRightTitleImage);
  const MIPixelRect between{strip.x + leftPart, strip.y, W - leftPart - rightPart, B};
  if (between.width > 0 && fCenterTitleImage != nullptr) {
    // Cut to the clip, but a pixel wider at each side so that no seam shows where two
    // redraws meet; never over the caps.
    MIPixelRect centre = painter.clampToBounds(cut(between), 2.0);
    if (!centre.isEmpty()) {
      const double x0 = std::max(centre.x - 1.0, between.x);
      const double x1 = std::min(centre.maxX() + 1.0, between.maxX());
      painter.drawImageInRect({x0, between.y, x1 - x0, B}, *fCenterTitleImage);
    }
  }

  // The buttons follow the left cap, 4 pixels apart.
  const MIImageController& images = MIMainImageController();
  MIPixelPoint at{strip.x + leftPart, strip.y};
  auto button = [&](const QImage& image) {
    if (image.isNull())
      return;
    // The clip begins at the button's own corner, so it limits the button at the right and the top
    // only.
    MIPixelRect clip = unclipped ? MIPixelRect{} : MIPixelRect{at.x, at.y, c.maxX() - at.x, c.maxY() - at.y};
    if (!unclipped && (clip.width <= 0 || clip.height <= 0))
      clip = {at.x, at.y, 0.0, 0.0};
    // An unclipped draw passes an empty rectangle, so a clip with nothing left in it has to skip
    // the call instead of being passed on.
    if (unclipped || !clip.isEmpty())
      painter.drawImageClipped(image, at, clip, QPainter::CompositionMode_SourceAtop);
    // The place moves on even when the button was clipped away, so a partial redraw puts the
    // following ones where a full one does. A null image takes no room.
    at.x += image.width() + 4.0;
  };
  const MIObject* object = representedObject();
  if (fHasCollapseButton)
    button(object != nullptr && object->isCollapsed() ? images.fContainerButtonArrowHorizontal
                                                      : images.fContainerButtonArrowVertical);
  if (fHasPropertiesButton)
    button(images.fContainerButtonPropertiesOff);
  if (fHasOnOffButton)
    button(isMuted() ? images.fContainerButtonOn : images.fContainerButtonOff);

  drawScrollingTitleWithTitleRect(painter, {p.x, p.y + 1.0, W, H - B - 1.0});
}

// Keeps the title readable while its object is partly scrolled out of view. Below the default
// vertical zoom no text is drawn.
void MIObjectRep::drawScrollingTitleWithTitleRect(MITimelinePainter& painter, const MIPixelRect& R) {
  if (fTLCRep == nullptr || fTLCRep->vZoomIndex() < kMIDefaultVZoomIndex)
    return;
  updateTitleStringImage();
  if (cachedTitleStringImage().isNull() || R.width <= 0 || R.height <= 0)
    return;
  const double S = fPictures->titleString.width();
  auto show = [&](const MIPixelRect& where) {
    painter.drawImageClipped(fPictures->titleString, {where.x, where.y}, where);
    fPictures->lastTitleImageRect = where;
  };
  // A text that fills the band has no room to move, so it starts at the left and is cut by the
  // band.
  if (R.width <= S || gCurrentlyDrawingToImage) {
    show(R);
    return;
  }
  const MIPixelRect visible = fTLCRep->visiblePixelRect();
  // The usual place, at the left of the band, is used whenever the text is wholly visible there.
  const MIPixelRect P{R.x, R.y, S, R.height};
  if (P.x >= visible.x && P.maxX() <= visible.maxX() && P.y >= visible.y && P.maxY() <= visible.maxY()) {
    show(P);
    return;
  }
  // With moving titles off, a text not wholly visible at its usual place is left out.
  if (!fTLCRep->movingTitles())
    return;
  const MIPixelRect V = MIRepIntersection(visible, R);
  if (V.x == 0.0 && R.y == 0.0)
    return;
  if (V.isEmpty())
    return;
  // With the view from 100 to 500 and a text 80 wide, a band from 0 to 300 puts the text at the
  // view's edge, 100. A band ending at 150 shows just 50, so the text starts at 70 and ends with
  // the band, seeming to be pushed out.
  const double x = V.width < S && R.x < visible.x ? V.maxX() - S : V.x;
  show({x, R.y, S, R.height});
}

void MIObjectRep::refreshCachedTitleStringImage() {
  // The first picture is made when the title is drawn: an object never seen makes none.
  if (cachedTitleStringImage().isNull())
    return;
  updateTitleStringImage();
}

void MIObjectRep::updateTitleStringImage() {
  if (gNoObjectTitlesAtAll)
    return;
  const MIObject* object = representedObject();
  if (object == nullptr || fTLCRep == nullptr)
    return;
  const std::string title = object->title();
  const bool locked = object->isLocked();
  const bool selected = isSelectedInObjectSelection();
  const MIPixelRect A = rectForZone(kMIZoneTitle);
  Pictures& kept = pictures();
  // Title, lock, selection look, background and band height decide the picture; if all are as
  // before, the costly layout is skipped.
  if (kept.hasLastTitle && kept.lastTitle == title && kept.lastLockedStatus == locked &&
      kept.lastSelectedStatus == selected && kept.lastTitleBackground == fBackgroundColor &&
      kept.lastTitleBandHeight == A.height)
    return;
  kept.lastTitleBackground = fBackgroundColor;
  kept.hasLastTitle = !title.empty();
  kept.lastTitle = title;
  kept.lastLockedStatus = locked;
  kept.lastSelectedStatus = selected;
  kept.lastTitleBandHeight = A.height;
  const double H = titleHeight();
  // Dropped before the height test, so a band under one pixel leaves a null picture, which
  // drawScrollingTitleWithTitleRect takes as nothing to draw.
  kept.titleString = QImage();
  if (A.height < 1.0)
    return;
  const QFont font = TitleFont();
  const QImage& lock = MIMainImageController().fClipLock;
  const int height = static_cast<int>(A.height);
  // The unrounded title height is in the key next to the whole-pixel one because it places the
  // text. An unlocked title puts 0 for the lock picture, which it does not show.
  TitlePictures::Key key{title, font, fBackgroundColor.rgba(), height, H, locked, locked ? lock.cacheKey() : 0, selected};
  if (const QImage* shared = TitlePictures::Get().find(key)) {
    kept.titleString = *shared;
    // The count goes up for a shared picture too, not just for one laid out here.
    ++fTitleStringImageBuilds;
    notePictureMade();
    return;
  }
  const QString text = QString::fromStdString(title);
  const QFontMetricsF metrics(font);
  const double w = metrics.horizontalAdvance(text);
  const double h = metrics.height();
  // The lock is followed by a gap of 3 pixels: a lock 9 wide and a text of 40.4 give L = 12 and,
  // rounded up, a width of 53.
  const double L = locked ? lock.width() + 3.0 : 0.0;
  const int width = std::max(1, static_cast<int>(std::ceil(w + L)));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(fBackgroundColor);
  QPainter p(&image);
  if (locked && !lock.isNull()) {
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // Image rows count from the top, so this sets the lock on the bottom edge.
    p.drawImage(QPointF(0, height - lock.height()), lock);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  p.setFont(font);
  p.setPen(selected ? Qt::white : Qt::black);
  // The text's box has its bottom at (H - 10) / 2 - h / 2, y up.
  const double bottom = (H - 10.0) * 0.5 - h * 0.5;
  // The box is turned from y up to rows: with H = 30, h = 12 and an image 16 high, bottom is 4 and
  // the box starts at row 0. The extra pixel of width leaves room for rounding.
  p.drawText(QRectF(L, height - bottom - h, w + 1.0, h), Qt::AlignLeft | Qt::AlignVCenter, text);
  // Painting has to end before the image is copied below; a QImage copied while a painter is
  // active on it is copied in full rather than shared.
  p.end();
  kept.titleString = image;
  TitlePictures::Get().keep(std::move(key), image);
  ++fTitleStringImageBuilds;
  notePictureMade();
}

// Outside a slice selection the old rectangle is left standing, which is why drawSliceSelection
// asks again before using it.
void MIObjectRep::computeSliceSelectionRect(const MIPixelRect& r) {
  if (!isInTimeSliceSelection())
    return;
  const MIWSSelection* selection = fTLCRep->selection();
  double x1 = fTLCRep->vostTimeToPixel(selection->startTime());
  double x2 = fTLCRep->vostTimeToPixel(selection->endxTime());
  // A slice without length still gets one pixel, so it can be seen.
  if (x1 == x2)
    x2 = x1 + 1.0;
  if (x1 > x2)
    std::swap(x1, x2);
  const MIPixelRect frame = getTLCFrame();
  // Cut to the object: with a frame from 100 to 200, a slice from 150 to 260 is drawn from 150 to
  // 200.
  x1 = std::max(x1, frame.x);
  x2 = std::min(x2, frame.maxX());
  fSliceSelectionRect = {x1, r.y, x2 - x1, r.height};
}

// Relies on the rectangle left by the last draw(), so it has to come after that.
void MIObjectRep::drawSliceSelection(MITimelinePainter& painter) {
  if (!isInTimeSliceSelection() || fSliceSelectionRect.isEmpty())
    return;
  painter.fillRect(fSliceSelectionRect, kSliceColour);
}

void MIObjectRep::drawMutedStateInRect(MITimelinePainter& painter, const MIPixelRect& r, double length,
                                       const MIPixelRect& clip) {
  // The margin takes in ticks that start outside the clip but reach into it.
  const MIPixelRect reach = painter.clampToBounds(clip == MIPixelRect{} ? r : clip, length + 2.0);
  for (const MIPixelSegment& s : MIMutedHatchSegments(r, length, reach))
    painter.drawLine(s.a, s.b, kSystemGrey, 1.0);
}

void MIObjectRep::drawSoloStateInRect(MITimelinePainter& painter, const MIPixelRect& R) {
  const double t = titleHeight();
  const double b = titleBarHeight();
  const MIPixelRect titlePart{R.x, R.maxY() - t, R.width, t - b};
  const MIPixelRect bodyPart{R.x, R.y, R.width, R.height - t};
  // Text band and body get a frame each, 3 and 5 pixels thick, and the strip at the top stays
  // clear.
  FillFrame(painter, titlePart, 3.0, kSoloColour);
  FillFrame(painter, bodyPart, 5.0, kSoloColour);
}

void MIObjectRep::drawShadowClippedTo(MITimelinePainter& painter, const MIPixelRect& clip, MIPixelPoint origin) {
  const MIImageController& images = MIMainImageController();
  // The order of the pieces matters: one index links picture, size and the rectangle that
  // MIShadowPieceRects returns, where no value means the piece is not drawn.
  const QImage* pieces[kMINbShadowPieces] = {
      &images.fClipExternalShadowTopLeft,          &images.fClipExternalShadowLeft,
      &images.fClipExternalShadowBottomLeftCorner, &images.fClipExternalShadowBottomLeft,
      &images.fClipExternalShadowBottomCenter,     &images.fClipExternalShadowBottomRight,
      &images.fClipExternalShadowBottomRightCorner, &images.fClipExternalShadowTopRight,
      &images.fClipExternalShadowRight};
  std::array<MIPixelSize, kMINbShadowPieces> sizes;
  for (int i = 0; i < kMINbShadowPieces; ++i)
    sizes[static_cast<size_t>(i)] = {static_cast<double>(pieces[i]->width()), static_cast<double>(pieces[i]->height())};
  const auto rects = MIShadowPieceRects(sizes, origin, {fFrame.width, fFrame.height}, clip);
  for (int i = 0; i < kMINbShadowPieces; ++i) {
    const std::optional<MIPixelRect>& r = rects[static_cast<size_t>(i)];
    if (!r)
      continue;
    const MIPixelRect target = painter.clampToBounds(*r, 0.0);
    if (target.isEmpty())
      continue;
    // A stretched piece keeps its scale when cut to what is on the device.
    const double sx = pieces[i]->width() / r->width;
    const double sy = pieces[i]->height() / r->height;
    // The source is measured from the top of the piece: one 20 high drawn 40 high has sy = 0.5, so
    // cutting 10 pixels off its top starts the source at row 5.
    const QRectF source((target.x - r->x) * sx, (r->maxY() - target.maxY()) * sy, target.width * sx, target.height * sy);
    painter.drawImageInRect(target, *pieces[i], source, QPainter::CompositionMode_SourceAtop);
  }
}

void MIObjectRep::drawZonesWithOrigin(MITimelinePainter& painter, MIPixelPoint origin) {
  auto fill = [&](int zone, const QColor& color) { painter.fillRect(rectForZone(zone, origin), color); };
  fill(kMIZoneTitleBar, Qt::cyan);
  fill(kMIZoneTitle, Qt::magenta);
  fill(kMIZoneBody, Qt::red);
  // The smaller sets of zones are filled after title and body, so where they overlap their colours
  // stay on top.
  for (const int zone : {1, 7, 3, 5})
    fill(zone, Qt::blue);
  for (const int zone : {2, 6, 4, 0})
    fill(zone, Qt::green);
}
