#pragma once
// The text-clip editor: the modal window in which the user writes and styles the text of a
// text clip (font, style, size, colour, alignment), chooses its background (keyed over the
// video below or a solid colour), its scrolling and its duration, and previews it. It makes
// a new clip (doTextClipDialog) or rewrites an existing one (editTextClip).
//
// The text travels as RTF, written by the engine's writer from the edited document and read
// back by its reader. The preview is drawn from a copy of the edited QTextDocument; the
// user's text never passes through the system clipboard.
//
// Widgets carry object names a test can find: "text", "ok", "cancel", "preview",
// "previewView", "calculate", "minutes", "seconds", "tenths", "scroll0" … "scroll4",
// "backgroundSolid", "backgroundTransparent", "backgroundColor", "textColor", "font",
// "style", "size", "customSize", "hAlign", "vAlign", "notice".

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QTextEdit>

#include "Source/Vost/Archive/VostTypedStream.h"
#include "Source/Vost/TVostTextClip.h"

class QButtonGroup;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextDocument;
class QTimer;
class TVostDoc;

// Scrolling tags of the editor, the clip's scrolling modes.
inline constexpr int kMITextNoScrolling = 0;

// Where a frame of a scrolling text puts the text's box: frames are numbered from 0 to N
// in the order the document's clip lays them out backwards (frame N shows first).
struct MITextScrollGeometry {
  // N = ceil(seconds × fps − 0.5), at least 0.
  static long FrameCount(double seconds, double fps);
  // The text's box (y down, in the picture) at frame i of N for the tag (1 to 4); the box
  // of the picture is `box` wide and high, the text `textHeight` high and its widest line
  // `widestLine` wide.
  static QRect BoxAt(int tag, long i, long n, QSize box, int textHeight, int widestLine);
};

// The frames of a text laid over a picture of the working movie's viewer size: one still
// frame, or the frames of a scroll, drawn from a private copy of a text document.
class MITextClipPreview {
public:
  struct Settings {
    QSize box{320, 240};
    int scrolling = 0;
    // 0 top, 1 centre, 2 bottom (still and sideways texts only).
    int verticalAlignment = 1;
    // Solid: the background colour; keyed texts show on white.
    bool keyed = false;
    QColor background = Qt::black;
    double seconds = 0.0;
    double fps = 25.0;
  };

  MITextClipPreview(const QTextDocument& text, const Settings& settings);
  ~MITextClipPreview();

  // Frames shown: N + 1 for a scroll, 1 for a still text.
  long frameCount() const;
  long scrollFrames() const { return fFrames; }
  int textHeight() const { return fTextHeight; }
  int widestLine() const { return fWidestLine; }
  // The text's box at a shown frame (0 first).
  QRect boxAt(long shown) const;
  // Draws a shown frame into `image` (of the box's size, made when it is not).
  void render(long shown, QImage& image) const;

private:
  std::unique_ptr<QTextDocument> fDocument;
  Settings fSettings;
  long fFrames = 0;
  int fTextHeight = 0;
  int fWidestLine = 0;
};

// The text view: Enter (the keypad's) presses OK rather than breaking the line.
class MITextView : public QTextEdit {
  Q_OBJECT
public:
  using QTextEdit::QTextEdit;

signals:
  void enterPressed();

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class MITextController : public QDialog {
  Q_OBJECT
public:
  // An editor for a text of `document` (its rate, working movie and project folder).
  explicit MITextController(TVostDoc* document, QWidget* parent = nullptr);
  ~MITextController() override;

  // The modal runs: a new clip at the document's zero position, or null when cancelled;
  // the clip rewritten, true when the user confirmed.
  TVostTextClip* doTextClipDialog();
  bool editTextClip(TVostTextClip* clip);

  // What the runs are made of.
  // Shows a clip's settings and text: its RTF, else its plain text, else its styled text.
  void loadClip(const TVostTextClip* clip);
  // The parameters the fields hold.
  TextParams textParams() const;
  // Writes the parameters into the clip keeping whether the working movie shows it.
  void applyTo(TVostTextClip* clip) const;
  bool okClicked() const { return fOKClicked; }

  // Duration fields. The minutes field holds any clip a document can hold in practice
  // (over two months), so that OK never shortens a long clip.
  static constexpr int kMaxMinutes = 99999;
  static void secondsToMinSecTenthSec(double seconds, int* minutes, int* wholeSeconds, int* tenths);
  void showSeconds(double seconds);
  double minSecTenthSecToSeconds() const;
  VostTime durationInDocumentTime() const;

  // The styled text of the edited document, and a document made from a styled text.
  VostStyledText styledText() const;
  void setStyledText(const VostStyledText& styled);
  // Loads RTF bytes; bytes the reader cannot take load as plain text with a notice.
  void setRTF(const std::string& bytes);

  void setTextColor(const QColor& color);
  void setBackgroundColor(const QColor& color);
  void setScrolling(int tag);
  int scrolling() const;
  void setHAlignment(int justify);
  int textJustify() const { return fTextJustify; }
  void setVAlignment(int alignment);
  int verticalAlignment() const { return fVerticalTextAlignment; }
  // Font choices applied to the selection.
  void selectFont(const QString& family, const QString& style, double size);

  // Builds the preview and starts playing it; a failure is reported, a cancel is silent.
  void makePreview();
  const MITextClipPreview* preview() const { return fPreview.get(); }
  // The frames kept for playing, at the preview view's size.
  long keptPreviewFrames() const { return static_cast<long>(fPreviewFrames.size()); }
  void cleanPreview();

  // Families sorted as the font choice lists them: letters only, without case.
  static bool sortStrings(const QString& a, const QString& b);
  static QStringList sizeItems();

  MITextView* textView() const { return fTextView; }
  QColorDialog* colorDialog() const { return fColorDialog; }

private:
  void buildWindow();
  void updateButtonStatus();
  void updateHAlignment();
  void scrollingChanged();
  void setupFontPopupButton();
  void setupStylePopupButton(const QString& family);
  void selectedFontChanged();
  void fontChanged(QObject* sender);
  void setShouldShowCustomSizeTextField(bool show);
  void calculateDuration();
  void chooseColor(bool forText);
  void showNextPreviewFrame();

  TVostDoc* fCurrentDoc = nullptr;
  int fTextJustify = 1;
  int fVerticalTextAlignment = 1;
  bool fOKClicked = false;
  bool fColorForText = true;
  bool fSettingUp = false;
  QColor fTextColor = Qt::black;
  QColor fBackgroundColor = Qt::black;

  MITextView* fTextView = nullptr;
  QPushButton* fOKButton = nullptr;
  QPushButton* fPreviewButton = nullptr;
  QPushButton* fCalculateDurationButton = nullptr;
  QLabel* fMoviePreviewView = nullptr;
  QButtonGroup* fScrollingMatrix = nullptr;
  QButtonGroup* fBackgroundMatrix = nullptr;
  QPushButton* fBackgroundColorWell = nullptr;
  QPushButton* fTextColorWell = nullptr;
  QSpinBox* fTrackDurationMinutes = nullptr;
  QSpinBox* fTrackDurationSeconds = nullptr;
  QSpinBox* fTrackDurationTenthSecond = nullptr;
  QLabel* fTrackDurationSecByCar = nullptr;
  QComboBox* fFontPopupButton = nullptr;
  QComboBox* fStylePopupButton = nullptr;
  QComboBox* fSizePopupButton = nullptr;
  QLineEdit* fCustomSizeTextField = nullptr;
  QComboBox* fHorizontalAlignmentPopupButton = nullptr;
  QComboBox* fVerticalAlignmentPopupButton = nullptr;
  QLabel* fNotice = nullptr;
  QColorDialog* fColorDialog = nullptr;

  std::unique_ptr<MITextClipPreview> fPreview;
  std::vector<QImage> fPreviewFrames;
  QTimer* fPreviewTimer = nullptr;
  long fPreviewShown = 0;
};
