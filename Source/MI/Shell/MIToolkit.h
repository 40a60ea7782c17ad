#pragma once
// Small additions to the widget toolkit used across the interface: the modifier keys read
// outside the event stream, the screen with the menu bar and centring on it, finding a
// descendant widget by class, a slider that remembers its value at the press, the split
// view with its drawn divider, a background view, a view of an offscreen picture, a cursor
// set tied to a rectangle, the font manager that announces choices, and a clipboard saver.

#include <QCursor>
#include <QImage>
#include <QMimeData>
#include <QSlider>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Source/MI/Model/MIGeometry.h"

class QScreen;

// The modifier keys held now, as modifier flags (Ctrl+Alt gives 0x180000).
uint32_t MIModifiers();

// The first screen whose available area differs from its whole area, or null.
QScreen* MIMenubarScreen();
// Moves the window so that its centre is on the centre of the menu-bar screen's whole area;
// the size is kept. Nothing happens without such a screen.
void MICenterOnMenubarScreen(QWidget* window);

// The first descendant of `view` that is a T: the direct children in order first, then the
// same search inside each child in order. The view itself is not tested.
template <class T>
T* MIViewOfClass(QWidget* view) {
  if (view == nullptr)
    return nullptr;
  const QList<QWidget*> children = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children)
    if (auto* match = dynamic_cast<T*>(child))
      return match;
  for (QWidget* child : children)
    if (T* match = MIViewOfClass<T>(child))
      return match;
  return nullptr;
}

// Keeps the colour dialog usable above modal windows (on) or as an ordinary floating
// window (off).
void MISetColorDialogFloatAboveModalWindows(QWidget* colorDialog, bool floatAbove);

// A slider that sends its action while dragged and once more at the release when the value
// changed; during that last call isTracking() is false and originalValue() holds the value
// before the drag. A click that leaves the value unchanged sends no last call.
class MIContinuousSlider : public QSlider {
public:
  explicit MIContinuousSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
  bool isTracking() const { return fIsTracking; }
  int originalValue() const { return fOriginalValue; }
  // The action: called with the slider.
  std::function<void(MIContinuousSlider&)> action;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool fIsTracking = false;
  int fOriginalValue = 0;
};

// The split view of side-by-side panes with its six-line divider.
class MISplitView : public QSplitter {
public:
  explicit MISplitView(QWidget* parent = nullptr);
  // The interface appearance: 1 (or 0) blue, anything else graphite.
  void setColourVariant(int variant) { fColourVariant = variant; }
  int colourVariant() const { return fColourVariant; }

protected:
  QSplitterHandle* createHandle() override;

private:
  int fColourVariant = 1;
};

// Draws the divider of a split view into `rect` (x may be fractional).
void MIDrawSplitDivider(class QPainter& painter, const QRectF& rect, int colourVariant);

// A view that fills itself with the leftmost column of a background picture, stretched.
class MIGenericBackgroundView : public QWidget {
public:
  explicit MIGenericBackgroundView(QWidget* parent = nullptr) : QWidget(parent) {}
  void setBackgroundImage(const QImage& image) { fImage = image; update(); }

protected:
  void paintEvent(class QPaintEvent* event) override;

private:
  QImage fImage;
};

// A view showing a 640 × 480 offscreen picture that others draw into, scaled to the view,
// refreshed twice a second while updating (modal windows included).
class MIQuickDrawView : public QWidget {
public:
  explicit MIQuickDrawView(QWidget* parent = nullptr);
  ~MIQuickDrawView() override;
  QImage& picture() { return fPicture; }
  void startUpdating();
  void stopUpdating();
  bool isUpdating() const { return fTimer != nullptr; }

protected:
  void paintEvent(class QPaintEvent* event) override;

private:
  QImage fPicture;
  QTimer* fTimer = nullptr;
};

// A cursor set tied to a rectangle: the plain cursor and those for held modifiers, each
// falling back to the plain one.
class MIActiveCursor {
public:
  MIActiveCursor(const QCursor& plain, const NSRect& activeRect) : fPlain(plain), fActiveRect(activeRect) {}
  const NSRect& activeRect() const { return fActiveRect; }
  void setActiveRect(const NSRect& r) { fActiveRect = r; }
  int tag() const { return fTag; }
  void setTag(int tag) { fTag = tag; }
  const QCursor& plainCursor() const { return fPlain; }
  void setPlainCursor(const QCursor& c) { fPlain = c; }
  const QCursor& alternateCursor() const { return fAlternate ? *fAlternate : fPlain; }
  void setAlternateCursor(const QCursor& c) { fAlternate = c; }
  const QCursor& controlCursor() const { return fControl ? *fControl : fPlain; }
  void setControlCursor(const QCursor& c) { fControl = c; }
  const QCursor& commandCursor() const { return fCommand ? *fCommand : fPlain; }
  void setCommandCursor(const QCursor& c) { fCommand = c; }
  const QCursor& shiftCursor() const { return fShift ? *fShift : fPlain; }
  void setShiftCursor(const QCursor& c) { fShift = c; }

private:
  QCursor fPlain;
  NSRect fActiveRect;
  int fTag = 0;
  std::optional<QCursor> fAlternate;
  std::optional<QCursor> fControl;
  std::optional<QCursor> fCommand;
  std::optional<QCursor> fShift;
};

// The font chosen by the user; every listener hears each choice made through it.
class MIFontManager {
public:
  static MIFontManager& shared();
  const QFont& selectedFont() const { return fFont; }
  // Selects the font and announces it ("ZOV Selected Font Changed Notification").
  void setSelectedFont(const QFont& font, bool isMultiple);
  // Selects the named font at the size without announcing it, then applies it.
  void selectFontNamed(const QString& family, qreal size);
  // Selects the font without announcing it, then applies it.
  void selectFontSize(const QFont& font, bool isMultiple);
  std::function<void(const QFont&)> onSelectedFontChanged;
  std::function<void(const QFont&)> onApply;

private:
  QFont fFont;
};
inline constexpr const char* kZOVSelectedFontChangedNotification = "ZOV Selected Font Changed Notification";

// Keeps the clipboard's content, every type including those without data, while a caller
// passes its own data through the clipboard, and puts it back afterwards.
class MIBackupPasteboard {
public:
  MIBackupPasteboard();
  ~MIBackupPasteboard();
  void backup();
  bool setData(const QByteArray& data, const QString& type);
  bool setString(const QString& text, const QString& type);
  void retrieve();

private:
  std::unique_ptr<QMimeData> fBackup;
};
