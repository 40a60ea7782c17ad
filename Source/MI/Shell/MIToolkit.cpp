/*
 * Implements small widget helpers that mostly stand alone, from modifier keys and window centring
 * to a clipboard saver. The split view makes its own handles, and these read its colour variant at
 * each paint. The font manager is one shared object that passes a choice to one of two callbacks.
 * The clipboard saver expects backup() before the caller's data goes in and retrieve() afterwards.
 */
#include "Source/MI/Shell/MIToolkit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "Source/MI/Model/MIToolkitRules.h"

uint32_t MIModifiers() {
  return MIModifierFlagsFromKeyboard(static_cast<uint32_t>(QGuiApplication::queryKeyboardModifiers().toInt()));
}

QScreen* MIMenubarScreen() {
  // A menu bar or dock reserves part of its screen: 1920 by 1080 with a 25 pixel bar leaves 1920
  // by 1055 available. When no screen reserves anything the answer is null.
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry() != screen->geometry())
      return screen;
  return nullptr;
}

void MICenterOnMenubarScreen(QWidget* window) {
  const QScreen* screen = MIMenubarScreen();
  if (window == nullptr || screen == nullptr)
    return;
  // Held as QRectF because the centre of a QRect is rounded to whole pixels. On a 1920 by 1080
  // screen at (0, 0), a 600 by 340 frame moves to (960 - 300, 540 - 170) = (660, 370).
  const QRectF whole = screen->geometry();
  const QRect frame = window->frameGeometry();
  window->move(static_cast<int>(whole.center().x() - frame.width() / 2.0),
               static_cast<int>(whole.center().y() - frame.height() / 2.0));
}

void MISetColorDialogFloatAboveModalWindows(QWidget* colorDialog, bool floatAbove) {
  if (colorDialog == nullptr)
    return;
  // Changing a window flag hides the widget, so visibility is read first and a dialog that was
  // open is shown again.
  const bool visible = colorDialog->isVisible();
  colorDialog->setWindowFlag(Qt::WindowStaysOnTopHint, floatAbove);
  colorDialog->setWindowModality(Qt::NonModal);
  colorDialog->setAttribute(Qt::WA_ShowWithoutActivating, false);
  if (visible)
    colorDialog->show();
}

// ---- slider

MIContinuousSlider::MIContinuousSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
  setTracking(true);
  // valueChanged also follows keys and setValue from code, so the action runs for those too, with
  // isTracking() false outside a drag.
  QObject::connect(this, &QSlider::valueChanged, this, [this] {
    if (action)
      action(*this);
  });
}

void MIContinuousSlider::mousePressEvent(QMouseEvent* event) {
  // Both fields are set before the base class handles the press, since that may already move the
  // value and send the action.
  fOriginalValue = value();
  fIsTracking = true;
  QSlider::mousePressEvent(event);
}

void MIContinuousSlider::mouseReleaseEvent(QMouseEvent* event) {
  // The base class settles the final value first. A drag from 40 to 55 then sends one more action
  // with originalValue() 40; a drag that ends back on 40 sends none here.
  QSlider::mouseReleaseEvent(event);
  const bool wasTracking = fIsTracking;
  fIsTracking = false;
  if (wasTracking && value() != fOriginalValue && action)
    action(*this);
}

// ---- split view

namespace {

QColor Colour(const MIRGB8& c) { return QColor(c.red, c.green, c.blue); }

class MISplitHandle : public QSplitterHandle {
public:
  MISplitHandle(Qt::Orientation orientation, MISplitView* parent) : QSplitterHandle(orientation, parent), fView(parent) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    MIDrawSplitDivider(painter, QRectF(rect()), fView->colourVariant());
  }

private:
  MISplitView* fView;
};

}  // namespace

MISplitView::MISplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setHandleWidth(static_cast<int>(kMISplitDividerThickness));
}

// QSplitter calls this for each pane it takes in and owns the handle.
QSplitterHandle* MISplitView::createHandle() { return new MISplitHandle(orientation(), this); }

// The rules count y upwards from the rectangle's bottom; drawing in the widget's y-down
// coordinates keeps the picture, since every line spans the rectangle or sits symmetric.
void MIDrawSplitDivider(QPainter& painter, const QRectF& rect, int colourVariant) {
  const bool blue = MIDividerUsesBlueSet(colourVariant);
  const std::array<float, 6> xs = MISplitDividerLineXs(static_cast<float>(rect.x()));
  const qreal top = rect.top();
  const qreal bottom = rect.bottom() + 1;
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int k = 0; k < 6; ++k) {
    // A pen of width 0 is cosmetic: one pixel wide whatever the painter's scale.
    painter.setPen(QPen(Colour(MISplitDividerLineColour(k, blue)), 0));
    painter.drawLine(QPointF(xs[static_cast<size_t>(k)], top), QPointF(xs[static_cast<size_t>(k)], bottom));
  }
  // The grip is drawn over the six lines, 10 long and centred: in a rectangle from 0 to 100 it
  // runs from 45 to 55.
  const qreal middle = top + rect.height() / 2;
  painter.setPen(QPen(QColor(128, 128, 128), 0));
  painter.drawLine(QPointF(xs[0] + 2, middle - 5), QPointF(xs[0] + 2, middle + 5));
  painter.setPen(QPen(QColor(170, 170, 170), 0));
  painter.drawLine(QPointF(xs[0] + 3, middle - 5), QPointF(xs[0] + 3, middle + 5));
  for (int offset = 1; offset <= 2; ++offset) {
    painter.setPen(QPen(Colour(MISplitDividerEndMarkColour(offset, blue)), 0));
    const qreal x = xs[0] + offset;
    painter.drawLine(QPointF(x, top), QPointF(x, top + 1));
    painter.drawLine(QPointF(x, bottom), QPointF(x, bottom - 1));
  }
}

// ---- background and picture views

void MIGenericBackgroundView::paintEvent(QPaintEvent*) {
  if (fImage.isNull())
    return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  // The source is one pixel wide and the full height of the image, so each row becomes a single
  // colour across the view.
  painter.drawImage(QRectF(rect()), fImage, QRectF(0, 0, 1, fImage.height()));
}

MIQuickDrawView::MIQuickDrawView(QWidget* parent) : QWidget(parent), fPicture(640, 480, QImage::Format_ARGB32) {
  // A new QImage holds uninitialised pixels; the fill gives a black picture until someone draws
  // into it.
  fPicture.fill(Qt::black);
}

MIQuickDrawView::~MIQuickDrawView() { stopUpdating(); }

void MIQuickDrawView::startUpdating() {
  // A second start keeps the running timer, so calls do not add up and one stopUpdating() ends
  // them.
  if (fTimer != nullptr)
    return;
  // Qt timers also fire while a modal dialog runs its loop: one timer serves both modes.
  fTimer = new QTimer(this);
  fTimer->setInterval(500);
  QObject::connect(fTimer, &QTimer::timeout, this, [this] { update(); });
  fTimer->start();
}

void MIQuickDrawView::stopUpdating() {
  delete fTimer;
  // Null is what isUpdating() tests, and it lets startUpdating() make a new timer.
  fTimer = nullptr;
}

void MIQuickDrawView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QRectF(rect()), fPicture, QRectF(fPicture.rect()));
}

// ---- font manager

MIFontManager& MIFontManager::shared() {
  static MIFontManager manager;
  return manager;
}

// Calls only onSelectedFontChanged; the two methods below call only onApply. The flag is ignored.
void MIFontManager::setSelectedFont(const QFont& font, bool) {
  fFont = font;
  if (onSelectedFontChanged)
    onSelectedFontChanged(fFont);
}

void MIFontManager::selectFontNamed(const QString& family, qreal size) {
  fFont = QFont(family);
  fFont.setPointSizeF(size);
  if (onApply)
    onApply(fFont);
}

void MIFontManager::selectFontSize(const QFont& font, bool) {
  fFont = font;
  if (onApply)
    onApply(fFont);
}

// ---- clipboard saver

MIBackupPasteboard::MIBackupPasteboard() = default;
MIBackupPasteboard::~MIBackupPasteboard() = default;

void MIBackupPasteboard::backup() {
  // A new object each time, so an earlier backup is dropped. With nothing on the clipboard it
  // stays empty, and retrieve() then puts empty content back.
  fBackup = std::make_unique<QMimeData>();
  const QMimeData* current = QGuiApplication::clipboard()->mimeData();
  if (current == nullptr)
    return;
  // The bytes are copied because the clipboard owns its data object and discards it when the
  // content changes.
  for (const QString& type : current->formats())
    fBackup->setData(type, current->data(type));
}

bool MIBackupPasteboard::setData(const QByteArray& data, const QString& type) {
  auto* mime = new QMimeData;
  mime->setData(type, data);
  // The clipboard takes ownership of mime. Reading the data back tells the caller whether it
  // really arrived.
  QGuiApplication::clipboard()->setMimeData(mime);
  const QMimeData* now = QGuiApplication::clipboard()->mimeData();
  return now != nullptr && now->data(type) == data;
}

bool MIBackupPasteboard::setString(const QString& text, const QString& type) { return setData(text.toUtf8(), type); }

void MIBackupPasteboard::retrieve() {
  if (!fBackup)
    return;
  // The clipboard will own what it is given, so it gets a copy and fBackup remains for another
  // call.
  auto* mime = new QMimeData;
  for (const QString& type : fBackup->formats())
    mime->setData(type, fBackup->data(type));
  QGuiApplication::clipboard()->setMimeData(mime);
}
