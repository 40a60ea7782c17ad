/*
 * Edits a text clip in a modal dialog and plays a small preview of it. loadClip fills the widgets
 * from a clip; after OK, textParams gathers them again, as RTF plus plain text, for a new clip or
 * for applyTo. The widgets hold the state meanwhile, while the popups follow the caret and write
 * back through selectFont. Text crosses between the editor and the model as runs, by styledText
 * and setStyledText. The preview works on a clone of the document: BoxAt gives the place of the
 * text for a frame, render draws it, and a timer shows the frames one by one.
 */
#include "Source/MI/Dialogs/MITextClipEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>

#include "Source/MI/Model/MIPreferences.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/VostRTFReader.h"
#include "Source/Vost/VostRTFWriter.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"

namespace {

// Frames kept for playing the preview: beyond this many bytes they are drawn as they show.
constexpr qsizetype kPreviewBudgetBytes = 64LL << 20;
// Both the fixed size of the preview label and the bounds that frames made ahead are scaled into,
// keeping their proportions.
constexpr QSize kPreviewViewSize{240, 180};
// Item data of the "Other" entry in the size popup. The listed sizes carry no data, which reads as
// 0, so -1 tells the entry apart from them and from an empty selection.
constexpr int kSizeOther = -1;
// The size of text whose format names none, and of what is typed into a new clip.
constexpr double kDefaultTextPointSize = 12.0;

QColor QColorOf(const VostRGBAColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }

VostRGBAColor ToVostColor(const QColor& c) {
  return VostRGBAColor{static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()),
                       static_cast<float>(c.alphaF())};
}

// Qt alignments are flag sets that may also carry vertical bits, so each horizontal bit is tested
// by itself instead of comparing the whole value. No match means left.
VostTextAlignment ToVostAlignment(Qt::Alignment a) {
  if (a & Qt::AlignHCenter)
    return VostTextAlignment::kCenter;
  if (a & Qt::AlignRight)
    return VostTextAlignment::kRight;
  if (a & Qt::AlignJustify)
    return VostTextAlignment::kJustified;
  return VostTextAlignment::kLeft;
}

Qt::Alignment ToQtAlignment(VostTextAlignment a) {
  switch (a) {
    case VostTextAlignment::kCenter:
      return Qt::AlignHCenter;
    case VostTextAlignment::kRight:
      return Qt::AlignRight;
    case VostTextAlignment::kJustified:
      return Qt::AlignJustify;
    default:
      return Qt::AlignLeft;
  }
}

// The text clip justification of a horizontal alignment popup item, and back.
int JustifyOfIndex(int index) { return index == 1 ? 1 : index == 2 ? -1 : -2; }
// Index 0 is Left (-2), 1 is Center (1) and 2 is Right (-1), the order in which buildWindow fills
// the popup. A justification other than 1 or -1 shows as Left.
int IndexOfJustify(int justify) { return justify == 1 ? 1 : justify == -1 ? 2 : 0; }
Qt::Alignment AlignmentOfJustify(int justify) {
  return justify == 1 ? Qt::AlignHCenter : justify == -1 ? Qt::AlignRight : Qt::AlignLeft;
}

// The tags are the ids of the scrolling radio buttons: 0 none, 1 down, 2 up, 3 left to right, 4
// right to left.
bool ScrollsSideways(int tag) { return tag == 3 || tag == 4; }
bool Scrolls(int tag) { return tag >= 1 && tag <= 4; }

void FillWell(QPushButton* well, const QColor& color) {
  QPixmap swatch(28, 14);
  swatch.fill(color);
  well->setIcon(QIcon(swatch));
}

// Reduces a format to one of four names that selectedFontChanged looks up in the style popup.
// Weights below bold, such as medium, count as Regular.
QString StyleNameOf(const QTextCharFormat& format) {
  const bool bold = format.fontWeight() >= QFont::Bold;
  const bool italic = format.fontItalic();
  return bold && italic ? QStringLiteral("Bold Italic") : bold ? QStringLiteral("Bold")
                                                      : italic ? QStringLiteral("Italic")
                                                               : QStringLiteral("Regular");
}

// A format may name no family of its own; then the family of the font it resolves to stands in, so
// the popup has something to look up.
QString FamilyOf(const QTextCharFormat& format) {
  const QStringList families = format.fontFamilies().toStringList();
  return families.isEmpty() ? format.font().family() : families.front();
}

}  // namespace

// --- scroll geometry

long MITextScrollGeometry::FrameCount(double seconds, double fps) {
  // Rounds to the nearest frame, with an exact half going down: 2.5 s at 25 fps is 62.5, and
  // ceil(62.0) gives 62, while 62.6 gives 63. A product that is not finite, zero or negative ends
  // as 0 below, before the cast to long, which would be undefined for NaN.
  const double frames = std::ceil(seconds * fps - 0.5);
  if (!std::isfinite(frames) || frames <= 0)
    return 0;
  // A scroll longer than a day of frames is not a title: the count stays a count.
  return static_cast<long>(std::min(frames, 86400.0 * 1000.0));
}

// Places the text for step i of n. The way travelled is the box plus the text, so the text is just
// outside the box at both ends. With a box 480 high, text 120 high and n = 60, a step is 10
// pixels: tag 1 has its top at 480 for i = 0 and at -120 for i = 60, tag 2 the reverse. Tags 3 and
// 4 do the same across, with the widest line as the text's width.
QRect MITextScrollGeometry::BoxAt(int tag, long i, long n, QSize box, int textHeight, int widestLine) {
  // At least one step, so that n = 0 does not divide by zero. The text then lies just above or
  // left of the box.
  const double steps = static_cast<double>(std::max<long>(n, 1));
  const double vStep = static_cast<double>(box.height() + textHeight) / steps;
  const double hStep = static_cast<double>(box.width() + widestLine) / steps;
  const bool fromFar = tag == 1 || tag == 3;
  // Computed by the same expression as v and h, including the truncation, so at i == n the two
  // cancel exactly and tags 1 and 3 end fully outside the box.
  const long vFirst = fromFar ? static_cast<long>(static_cast<double>(n) * vStep) : 0;
  const long hFirst = fromFar ? static_cast<long>(static_cast<double>(n) * hStep) : 0;
  const long v = static_cast<long>(static_cast<double>(i) * vStep);
  const long h = static_cast<long>(static_cast<double>(i) * hStep);
  switch (tag) {
    case 1:
    case 2: {
      const long top = (tag == 1 ? vFirst - v : vFirst + v) - textHeight;
      return QRect(0, static_cast<int>(top), box.width(), textHeight);
    }
    case 3:
    case 4: {
      const long left = (tag == 3 ? hFirst - h : hFirst + h) - widestLine;
      return QRect(static_cast<int>(left), 0, widestLine, box.height());
    }
    default:
      return QRect(QPoint(0, 0), box);
  }
}

// --- preview

MITextClipPreview::MITextClipPreview(const QTextDocument& text, const Settings& settings)
    : fDocument(text.clone()), fSettings(settings) {
  // The margin would add to the measured height and shift the text inside its box. Working on a
  // clone keeps this and the wrapping changes below out of the text being edited.
  fDocument->setDocumentMargin(0);
  if (ScrollsSideways(fSettings.scrolling)) {
    // Sideways texts are one line, flush left.
    QTextOption option = fDocument->defaultTextOption();
    // Both settings are needed for one line per paragraph: no wrapping in the text option, and a
    // text width of -1, which sets no limit. The alignment is forced to the left because the box
    // is as wide as the widest line and is itself moved across the frame.
    option.setWrapMode(QTextOption::NoWrap);
    fDocument->setDefaultTextOption(option);
    QTextCursor all(fDocument.get());
    all.select(QTextCursor::Document);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    all.mergeBlockFormat(left);
    fDocument->setTextWidth(-1);
  } else {
    // Still and vertically scrolling texts wrap at the width of the movie's box, so the line
    // breaks can differ from those seen in the editor.
    fDocument->setTextWidth(fSettings.box.width());
  }
  // Asking for the size has Qt finish the layout, so it comes before the loop that reads the
  // lines. Heights and widths are rounded up to whole pixels, lest the box cut off a fraction.
  fTextHeight = static_cast<int>(std::ceil(fDocument->size().height()));
  for (QTextBlock block = fDocument->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int l = 0; layout != nullptr && l < layout->lineCount(); ++l)
      fWidestLine = std::max(fWidestLine, static_cast<int>(std::ceil(layout->lineAt(l).naturalTextWidth())));
  }
  if (Scrolls(fSettings.scrolling))
    fFrames = MITextScrollGeometry::FrameCount(fSettings.seconds, fSettings.fps);
}

MITextClipPreview::~MITextClipPreview() = default;

// One more than the number of steps, since both ends are shown: 60 steps give 61 frames, numbered
// 0 to 60. A text that does not scroll has a single frame.
long MITextClipPreview::frameCount() const { return Scrolls(fSettings.scrolling) ? fFrames + 1 : 1; }

// Turns a frame number of the preview, counted from 0, into the rectangle of the text. Because
// BoxAt is asked for fFrames - shown, tag 1 starts above the box and moves down, and tag 2 starts
// below it and moves up. The vertical alignment counts only for still and sideways texts; a
// vertical scroll sets the top itself.
QRect MITextClipPreview::boxAt(long shown) const {
  const QSize box = fSettings.box;
  if (Scrolls(fSettings.scrolling)) {
    // The document's clip lays its frames out from N down to 0.
    QRect r = MITextScrollGeometry::BoxAt(fSettings.scrolling, fFrames - shown, fFrames, box, fTextHeight, fWidestLine);
    if (ScrollsSideways(fSettings.scrolling)) {
      // With a box 480 high and text 100 high, centre gives a top of 240 - 50 = 190 and bottom
      // gives 380. Text taller than the box gets a negative top and is clipped when drawn.
      if (fSettings.verticalAlignment == 1)
        r.setTop(box.height() / 2 - fTextHeight / 2);
      else if (fSettings.verticalAlignment == 2)
        r.setTop(box.height() - fTextHeight);
      else
        r.setTop(0);
      // Must follow setTop, which moves the top edge but leaves the bottom where it was and so
      // changes the height. setHeight then measures from the new top.
      r.setHeight(fTextHeight);
    }
    return r;
  }
  if (fSettings.verticalAlignment == 1)
    return QRect(0, box.height() / 2 - fTextHeight / 2, box.width(), fTextHeight);
  if (fSettings.verticalAlignment == 2)
    return QRect(0, box.height() - fTextHeight, box.width(), fTextHeight);
  return QRect(QPoint(0, 0), box);
}

// Draws one frame at the full size of the movie's box. The image is the caller's and is made anew
// only if its size or format does not fit, so a loop that passes the same image allocates it once.
void MITextClipPreview::render(long shown, QImage& image) const {
  if (image.size() != fSettings.box || image.format() != QImage::Format_RGB32)
    image = QImage(fSettings.box, QImage::Format_RGB32);
  // The image has no alpha channel, so a keyed text, which has no background colour of its own, is
  // previewed on white.
  image.fill(fSettings.keyed ? QColor(Qt::white) : fSettings.background);
  const QRect box = boxAt(shown);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setClipRect(QRect(QPoint(0, 0), fSettings.box));
  painter.translate(box.topLeft());
  QAbstractTextDocumentLayout::PaintContext context;
  // The painter has been moved to the corner of the text's box, so the clip is given in the
  // document's coordinates: with the box at (0, 190) the frame begins at y = -190. It lets the
  // layout leave out blocks outside the frame.
  context.clip = QRectF(QPointF(-box.left(), -box.top()), QSizeF(fSettings.box));
  fDocument->documentLayout()->draw(&painter, context);
}

// --- text view

void MITextView::keyPressEvent(QKeyEvent* event) {
  // Key_Enter is the Enter key of the keypad, which stands for OK. The main Return key is
  // Key_Return and still goes on to the editor to start a new paragraph.
  if (event->key() == Qt::Key_Enter) {
    emit enterPressed();
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

// --- controller

MITextController::MITextController(TVostDoc* document, QWidget* parent) : QDialog(parent), fCurrentDoc(document) {
  // The widgets must exist before anything below sets them. While fSettingUp is on,
  // selectedFontChanged and updateHAlignment return at once; it is switched off before the first
  // setHAlignment, so that this call really aligns the text.
  buildWindow();
  fSettingUp = true;
  const MIPreferences& prefs = MIPreferences::sharedPrefs();
  fTrackDurationSecByCar->setText(
      QStringLiteral("Seconds per character: %1").arg(static_cast<double>(prefs.textClipScrollSpeed()), 0, 'f', 1));
  showSeconds(prefs.textClipDefaultDuration());
  setupFontPopupButton();
  fSettingUp = false;
  setHAlignment(1);
  setVAlignment(1);
  setScrolling(kMITextNoScrolling);
  setTextColor(fTextColor);
  setBackgroundColor(fBackgroundColor);
  fBackgroundMatrix->button(1)->setChecked(true);
  fBackgroundColorWell->setEnabled(false);
  updateButtonStatus();
}

// cleanPreview still uses the timer and the label. They are children of the dialog, and Qt deletes
// those only in the base destructor, after this body.
MITextController::~MITextController() { cleanPreview(); }

// Creates the widgets and connects them. Several item orders and button ids made here are values
// that other methods rely on, as noted where they are set.
void MITextController::buildWindow() {
  setWindowTitle(QStringLiteral("Text Clip"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* fontRow = new QHBoxLayout;
  fFontPopupButton = new QComboBox(this);
  fFontPopupButton->setObjectName("font");
  fStylePopupButton = new QComboBox(this);
  fStylePopupButton->setObjectName("style");
  fSizePopupButton = new QComboBox(this);
  fSizePopupButton->setObjectName("size");
  for (const QString& item : sizeItems())
    fSizePopupButton->addItem(item);
  fSizePopupButton->insertSeparator(fSizePopupButton->count());
  fSizePopupButton->addItem(QStringLiteral("Other"), kSizeOther);
  fCustomSizeTextField = new QLineEdit(this);
  fCustomSizeTextField->setObjectName("customSize");
  // The same range that selectFont clamps to. QLineEdit reports editingFinished only for input the
  // validator accepts, so an empty field does not reach fontChanged.
  fCustomSizeTextField->setValidator(new QIntValidator(1, 1638, fCustomSizeTextField));
  fCustomSizeTextField->setMaximumWidth(60);
  fTextColorWell = new QPushButton(QStringLiteral("Text Color"), this);
  fTextColorWell->setObjectName("textColor");
  fontRow->addWidget(fFontPopupButton, 3);
  fontRow->addWidget(fStylePopupButton, 2);
  fontRow->addWidget(fSizePopupButton, 1);
  fontRow->addWidget(fCustomSizeTextField);
  fontRow->addWidget(fTextColorWell);
  layout->addLayout(fontRow);

  auto* alignRow = new QHBoxLayout;
  fHorizontalAlignmentPopupButton = new QComboBox(this);
  fHorizontalAlignmentPopupButton->setObjectName("hAlign");
  // The handler of this popup goes by the item's index through JustifyOfIndex, not by the item
  // data, so the order of the three must stay as it is.
  fHorizontalAlignmentPopupButton->addItem(QStringLiteral("Left"), -2);
  fHorizontalAlignmentPopupButton->addItem(QStringLiteral("Center"), 1);
  fHorizontalAlignmentPopupButton->addItem(QStringLiteral("Right"), -1);
  fVerticalAlignmentPopupButton = new QComboBox(this);
  fVerticalAlignmentPopupButton->setObjectName("vAlign");
  // The index of an item is itself the alignment: the handler hands it to setVAlignment unchanged,
  // and boxAt reads 1 as centre and 2 as bottom.
  fVerticalAlignmentPopupButton->addItem(QStringLiteral("Top"), 0);
  fVerticalAlignmentPopupButton->addItem(QStringLiteral("Center"), 1);
  fVerticalAlignmentPopupButton->addItem(QStringLiteral("Bottom"), 2);
  alignRow->addWidget(new QLabel(QStringLiteral("Horizontal:"), this));
  alignRow->addWidget(fHorizontalAlignmentPopupButton);
  alignRow->addWidget(new QLabel(QStringLiteral("Vertical:"), this));
  alignRow->addWidget(fVerticalAlignmentPopupButton);
  alignRow->addStretch();
  layout->addLayout(alignRow);

  auto* middle = new QHBoxLayout;
  fTextView = new MITextView(this);
  fTextView->setObjectName("text");
  // Pasted text arrives without its formatting, so it takes the format at the caret and the styles
  // come from the controls of this dialog.
  fTextView->setAcceptRichText(false);
  fTextView->setMinimumSize(360, 180);
  // Text typed into a new clip starts in the size the size list falls back to, not in the
  // size of the desktop's interface font, which is small for a title over a picture.
  QFont typing = fTextView->font();
  typing.setPointSizeF(kDefaultTextPointSize);
  fTextView->setFont(typing);
  fTextView->setCurrentFont(typing);
  middle->addWidget(fTextView, 1);
  auto* previewColumn = new QVBoxLayout;
  fMoviePreviewView = new QLabel(this);
  fMoviePreviewView->setObjectName("previewView");
  fMoviePreviewView->setFixedSize(kPreviewViewSize);
  fMoviePreviewView->setAlignment(Qt::AlignCenter);
  fMoviePreviewView->setStyleSheet(QStringLiteral("background: #202020"));
  fPreviewButton = new QPushButton(QStringLiteral("Preview"), this);
  fPreviewButton->setObjectName("preview");
  previewColumn->addWidget(fMoviePreviewView);
  previewColumn->addWidget(fPreviewButton);
  previewColumn->addStretch();
  middle->addLayout(previewColumn);
  layout->addLayout(middle, 1);

  fNotice = new QLabel(this);
  fNotice->setObjectName("notice");
  fNotice->setWordWrap(true);
  fNotice->hide();
  layout->addWidget(fNotice);

  auto* options = new QHBoxLayout;
  auto* scrollBox = new QGroupBox(QStringLiteral("Scrolling"), this);
  auto* scrollLayout = new QVBoxLayout(scrollBox);
  fScrollingMatrix = new QButtonGroup(this);
  // The position of a title is the button's id and so the scrolling tag stored in the clip.
  // Reordering the titles would change the direction that existing clips show.
  const char* scrollTitles[] = {"None", "Down", "Up", "Left to right", "Right to left"};
  for (int tag = 0; tag < 5; ++tag) {
    auto* button = new QRadioButton(QString::fromLatin1(scrollTitles[tag]), scrollBox);
    button->setObjectName(QStringLiteral("scroll%1").arg(tag));
    fScrollingMatrix->addButton(button, tag);
    scrollLayout->addWidget(button);
  }
  options->addWidget(scrollBox);

  auto* backgroundBox = new QGroupBox(QStringLiteral("Background"), this);
  auto* backgroundLayout = new QVBoxLayout(backgroundBox);
  fBackgroundMatrix = new QButtonGroup(this);
  auto* solid = new QRadioButton(QStringLiteral("Solid color"), backgroundBox);
  solid->setObjectName("backgroundSolid");
  auto* transparent = new QRadioButton(QStringLiteral("Transparent"), backgroundBox);
  transparent->setObjectName("backgroundTransparent");
  // textParams and makePreview take an id other than 0 as keyed, and loadClip checks button 1 for
  // a keyed clip, so the ids are fixed although Transparent is laid out first.
  fBackgroundMatrix->addButton(solid, 0);
  fBackgroundMatrix->addButton(transparent, 1);
  fBackgroundColorWell = new QPushButton(QStringLiteral("Background Color"), backgroundBox);
  fBackgroundColorWell->setObjectName("backgroundColor");
  backgroundLayout->addWidget(transparent);
  backgroundLayout->addWidget(solid);
  backgroundLayout->addWidget(fBackgroundColorWell);
  backgroundLayout->addStretch();
  options->addWidget(backgroundBox);

  auto* durationBox = new QGroupBox(QStringLiteral("Duration"), this);
  auto* durationLayout = new QGridLayout(durationBox);
  fTrackDurationMinutes = new QSpinBox(durationBox);
  fTrackDurationMinutes->setObjectName("minutes");
  fTrackDurationMinutes->setRange(0, kMaxMinutes);
  fTrackDurationSeconds = new QSpinBox(durationBox);
  fTrackDurationSeconds->setObjectName("seconds");
  fTrackDurationSeconds->setRange(0, 59);
  fTrackDurationTenthSecond = new QSpinBox(durationBox);
  fTrackDurationTenthSecond->setObjectName("tenths");
  fTrackDurationTenthSecond->setRange(0, 9);
  durationLayout->addWidget(new QLabel(QStringLiteral("min"), durationBox), 0, 0);
  durationLayout->addWidget(new QLabel(QStringLiteral("sec"), durationBox), 0, 1);
  durationLayout->addWidget(new QLabel(QStringLiteral("1/10"), durationBox), 0, 2);
  durationLayout->addWidget(fTrackDurationMinutes, 1, 0);
  durationLayout->addWidget(fTrackDurationSeconds, 1, 1);
  durationLayout->addWidget(fTrackDurationTenthSecond, 1, 2);
  fCalculateDurationButton = new QPushButton(QStringLiteral("Calculate"), durationBox);
  fCalculateDurationButton->setObjectName("calculate");
  fTrackDurationSecByCar = new QLabel(durationBox);
  durationLayout->addWidget(fCalculateDurationButton, 2, 0, 1, 3);
  durationLayout->addWidget(fTrackDurationSecByCar, 3, 0, 1, 3);
  options->addWidget(durationBox);
  layout->addLayout(options);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName("cancel");
  fOKButton = new QPushButton(QStringLiteral("OK"), this);
  fOKButton->setObjectName("ok");
  // In a QDialog, Return pressed in a one-line field clicks an auto default button. OK, Cancel and
  // Preview give that up, so that finishing a number does not close the dialog or start a preview.
  fOKButton->setDefault(false);
  fOKButton->setAutoDefault(false);
  cancel->setAutoDefault(false);
  fPreviewButton->setAutoDefault(false);
  buttons->addWidget(cancel);
  buttons->addWidget(fOKButton);
  layout->addLayout(buttons);

  // One colour dialog serves both wells; fColorForText says which one it is for. It has no buttons
  // because each change is taken over at once through currentColorChanged.
  fColorDialog = new QColorDialog(this);
  fColorDialog->setObjectName("colorDialog");
  fColorDialog->setOption(QColorDialog::NoButtons);
  fColorDialog->setWindowFlag(Qt::WindowStaysOnTopHint);
  fColorDialog->setModal(false);

  fPreviewTimer = new QTimer(this);

  // doTextClipDialog and editTextClip decide by fOKClicked once exec returns. The preview is
  // dropped first, so the timer does not go on running behind a closed dialog.
  connect(fOKButton, &QPushButton::clicked, this, [this] {
    cleanPreview();
    fOKClicked = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    cleanPreview();
    reject();
  });
  // Goes through the button instead of accepting directly: click does nothing on a disabled
  // button, so Enter cannot pass an empty text or a zero duration.
  connect(fTextView, &MITextView::enterPressed, fOKButton, &QPushButton::click);
  connect(fPreviewButton, &QPushButton::clicked, this, &MITextController::makePreview);
  connect(fCalculateDurationButton, &QPushButton::clicked, this, &MITextController::calculateDuration);
  connect(fTextView, &QTextEdit::textChanged, this, [this] {
    updateButtonStatus();
    // The document may not be changed while it reports a change: the alignment follows
    // once the edit is over.
    QMetaObject::invokeMethod(this, [this] { updateHAlignment(); }, Qt::QueuedConnection);
  });
  // Two signals are needed. Extending a selection over a second family can leave the current
  // format unchanged, and then only selectionChanged tells that the popups have to be brought up
  // to date.
  connect(fTextView, &QTextEdit::currentCharFormatChanged, this, [this] { selectedFontChanged(); });
  connect(fTextView, &QTextEdit::selectionChanged, this, [this] { selectedFontChanged(); });
  for (QSpinBox* field : {fTrackDurationMinutes, fTrackDurationSeconds, fTrackDurationTenthSecond})
    connect(field, &QSpinBox::valueChanged, this, [this] { updateButtonStatus(); });
  // idClicked here, like activated of the popups, comes only from the user. The setters can
  // therefore check buttons and set indexes without being called again by their own change.
  connect(fScrollingMatrix, &QButtonGroup::idClicked, this, [this](int tag) { setScrolling(tag); });
  connect(fBackgroundMatrix, &QButtonGroup::idClicked, this,
          [this](int tag) { fBackgroundColorWell->setEnabled(tag == 0); });
  connect(fHorizontalAlignmentPopupButton, &QComboBox::activated, this,
          [this](int index) { setHAlignment(JustifyOfIndex(index)); });
  connect(fVerticalAlignmentPopupButton, &QComboBox::activated, this, [this](int index) { setVAlignment(index); });
  connect(fTextColorWell, &QPushButton::clicked, this, [this] { chooseColor(true); });
  connect(fBackgroundColorWell, &QPushButton::clicked, this, [this] { chooseColor(false); });
  connect(fColorDialog, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
    if (fColorForText)
      setTextColor(color);
    else
      setBackgroundColor(color);
  });
  connect(fFontPopupButton, &QComboBox::activated, this, [this] { fontChanged(fFontPopupButton); });
  connect(fStylePopupButton, &QComboBox::activated, this, [this] { fontChanged(fStylePopupButton); });
  connect(fSizePopupButton, &QComboBox::activated, this, [this] { fontChanged(fSizePopupButton); });
  connect(fCustomSizeTextField, &QLineEdit::editingFinished, this, [this] { fontChanged(fCustomSizeTextField); });
  connect(fPreviewTimer, &QTimer::timeout, this, &MITextController::showNextPreviewFrame);
  setShouldShowCustomSizeTextField(false);
}

// --- runs

TVostTextClip* MITextController::doTextClipDialog() {
  fOKClicked = false;
  fTextView->setFocus();
  exec();
  if (!fOKClicked || fCurrentDoc == nullptr)
    return nullptr;
  TextParams params = textParams();
  return new TVostTextClip("", fCurrentDoc, fCurrentDoc->GetZeroPos(), params);
}

// Edits an existing clip in place. The clip is only read before exec and changed only after OK, so
// a cancel leaves it as it was; the result tells whether it was changed.
bool MITextController::editTextClip(TVostTextClip* clip) {
  if (clip == nullptr)
    return false;
  fOKClicked = false;
  loadClip(clip);
  fTextView->setFocus();
  // With the whole text selected, the first choice of a font or colour applies to all of it, and
  // the popups show the font of the entire text.
  fTextView->selectAll();
  exec();
  if (!fOKClicked)
    return false;
  applyTo(clip);
  return true;
}

// Fills the dialog from a clip. The alignment and the scrolling are set after the text, because
// they are applied to the paragraphs that are in the view at that moment.
void MITextController::loadClip(const TVostTextClip* clip) {
  if (clip->GetDoc() != nullptr)
    fCurrentDoc = clip->GetDoc();
  const TextParams params = clip->GetTextSpecs();
  setScrolling(params.scrolling);
  fBackgroundMatrix->button(params.keyed ? 1 : 0)->setChecked(true);
  fBackgroundColorWell->setEnabled(!params.keyed);
  // A clip without a colour leaves the background well as it is.
  if (params.color)
    setBackgroundColor(QColorOf(params.color->color()));
  VostStyledText styled;
  const bool hasStyled = clip->GetStyledText(styled);
  // The colour of the first run also becomes fTextColor, which styledText gives to text whose
  // format names no colour. Without runs it is black.
  setTextColor(hasStyled && !styled.runs.empty() ? QColorOf(styled.runs.front().color) : QColor(Qt::black));
  // The clip's duration counts audio frames, so it is divided by the document's rate: 240000 at
  // 48000 per second shows as 5 seconds. Without a document 48000 is assumed.
  const double rate = fCurrentDoc != nullptr ? fCurrentDoc->GetAudioFrameRate() : 48000.0;
  showSeconds(static_cast<double>(params.duration) / rate);
  // Hidden before the text is set, since setRTF below may show it again for this clip.
  fNotice->hide();
  // The sources are tried from the richest to the plainest stored form: the RTF data, then the
  // plain string, then the styled text the clip gives out. An empty one is passed over, and with
  // none the view is cleared.
  if (params.rtfData && !params.rtfData->bytes().empty()) {
    const std::vector<uint8_t>& bytes = params.rtfData->bytes();
    setRTF(std::string(bytes.begin(), bytes.end()));
  } else if (params.text && !params.text->text().empty()) {
    fTextView->setPlainText(QString::fromStdString(params.text->text()));
  } else if (hasStyled) {
    setStyledText(styled);
  } else {
    fTextView->clear();
  }
  // A stored 0 is shown as Left. This gives each paragraph the clip's one justification, replacing
  // what the RTF said for single paragraphs.
  setHAlignment(params.textJustify == 0 ? -2 : params.textJustify);
  setVAlignment(params.verticalTextAlignment);
  setScrolling(params.scrolling);
  updateButtonStatus();
}

// Gathers the dialog's state for a clip. The text goes in twice, as RTF with its formatting and as
// a plain string; loadClip prefers the RTF.
TextParams MITextController::textParams() const {
  TextParams p;
  p.scrolling = scrolling();
  p.keyed = fBackgroundMatrix->checkedId() != 0;
  p.color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(ToVostColor(fBackgroundColor)));
  p.duration = durationInDocumentTime();
  p.textJustify = static_cast<int16_t>(fTextJustify);
  p.verticalTextAlignment = static_cast<int16_t>(fVerticalTextAlignment);
  const std::string rtf = VostWriteRTF(styledText());
  p.rtfData = VostObjCPtr<VostObjCData>::Adopt(new VostObjCData(std::vector<uint8_t>(rtf.begin(), rtf.end())));
  p.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(fTextView->toPlainText().toStdString()));
  return p;
}

// Writes the dialog's settings into the clip. They are gathered before the clip leaves the master
// movie, so a failure in building them cannot leave it outside. The clip is out of the movie while
// its specs change and goes back with the new ones; without a movie only the specs are set.
void MITextController::applyTo(TVostTextClip* clip) const {
  const TextParams params = textParams();
  TVostMasterMovie* movie = clip->GetMasterMovie();
  if (movie != nullptr)
    movie->RemoveSubMovie(clip);
  clip->SetTextSpecs(params);
  if (movie != nullptr)
    movie->AddSubMovie(clip);
  // The working movie shows the clip as before: its own mute flag is given back as it was.
  clip->SetMuted(clip->IsMutedFlag());
}

// --- duration

void MITextController::secondsToMinSecTenthSec(double seconds, int* minutes, int* wholeSeconds, int* tenths) {
  // Counted in whole tenths, so that 62.3 shows 3 tenths and not 2 from its float error.
  constexpr double kLongest = kMaxMinutes * 60.0 + 59.9;
  // NaN and infinity both become 0. Other values are held to what the three fields can show, from
  // 0 to kMaxMinutes minutes and 59.9 seconds.
  const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLongest) : 0.0;
  // 62.3 seconds become 623 tenths: 623 / 600 is 1 minute, the remaining 23 tenths are 2 seconds
  // and 3 tenths.
  const long t = std::lround(clamped * 10.0);
  *minutes = static_cast<int>(t / 600);
  *wholeSeconds = static_cast<int>((t % 600) / 10);
  *tenths = static_cast<int>(t % 10);
}

// Spreads a duration over the three fields. A field whose value changes reports it, and that
// updates the buttons as if the user had typed it.
void MITextController::showSeconds(double seconds) {
  int m = 0;
  int s = 0;
  int t = 0;
  secondsToMinSecTenthSec(seconds, &m, &s, &t);
  fTrackDurationMinutes->setValue(std::min(m, fTrackDurationMinutes->maximum()));
  fTrackDurationSeconds->setValue(s);
  fTrackDurationTenthSecond->setValue(t);
}

double MITextController::minSecTenthSecToSeconds() const {
  // In double: a float of a long duration has no tenths left.
  return fTrackDurationMinutes->value() * 60.0 + fTrackDurationSeconds->value() +
         fTrackDurationTenthSecond->value() / 10.0;
}

VostTime MITextController::durationInDocumentTime() const {
  const double rate = fCurrentDoc != nullptr ? fCurrentDoc->GetAudioFrameRate() : 48000.0;
  // The half rounds to the nearest audio frame: 62.3 s at 48000 is 2990400, and a product falling
  // a hair below would otherwise lose a frame in the cast.
  return static_cast<VostTime>(minSecTenthSecToSeconds() * rate + 0.5);
}

// Sets the duration from the length of the text: 40 characters at 0.5 seconds each give 20
// seconds. QString counts UTF-16 units, so line breaks count too and a character outside the basic
// plane counts twice.
void MITextController::calculateDuration() {
  const float perCharacter = MIPreferences::sharedPrefs().textClipScrollSpeed();
  showSeconds(static_cast<float>(fTextView->toPlainText().size()) * perCharacter);
  updateButtonStatus();
}

// OK and Preview need both a text and a duration above zero; Calculate needs only the text, since
// it makes the duration. Spaces alone count as text.
void MITextController::updateButtonStatus() {
  const bool hasText = !fTextView->document()->isEmpty();
  const bool hasDuration = fTrackDurationMinutes->value() != 0 || fTrackDurationSeconds->value() != 0 ||
                           fTrackDurationTenthSecond->value() != 0;
  fOKButton->setEnabled(hasText && hasDuration);
  fPreviewButton->setEnabled(hasText && hasDuration);
  fCalculateDurationButton->setEnabled(hasText);
}

// --- styled text

VostStyledText MITextController::styledText() const {
  VostStyledText out;
  QString all;
  std::vector<VostTextRun> runs;
  const auto add = [&runs](const QTextCharFormat& format, Qt::Alignment alignment, int length, const QColor& fallback) {
    if (length <= 0)
      return;
    const QFont font = format.font();
    VostTextRun run;
    run.length = length;
    // Bold and italic travel inside the font name; setStyledText takes them apart again with
    // VostFontFaceFromName.
    run.fontName = VostFontNameWithFace(FamilyOf(format).toStdString(), format.fontWeight() >= QFont::Bold,
                                        format.fontItalic());
    // pointSizeF is -1 when a font's size is not given in points, hence the fallback.
    run.fontSize = static_cast<float>(font.pointSizeF() > 0 ? font.pointSizeF() : kDefaultTextPointSize);
    run.color = ToVostColor(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : fallback);
    run.alignment = ToVostAlignment(alignment);
    if (!runs.empty()) {
      VostTextRun& last = runs.back();
      // A copy with the length of the last run makes the comparison ignore length. Neighbours
      // alike in everything else are joined: two fragments of 3 and 5 characters in the same style
      // become one run of 8.
      VostTextRun same = run;
      same.length = last.length;
      if (same == last) {
        last.length += length;
        return;
      }
    }
    runs.push_back(run);
  };
  const QTextDocument* doc = fTextView->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const Qt::Alignment alignment = block.blockFormat().alignment();
    // An empty paragraph has no fragments, so the format of the block itself is what its line
    // break will get.
    QTextCharFormat lastFormat = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      QString text = fragment.text();
      // A soft line break inside a paragraph becomes an ordinary newline. It is one unit either
      // way, so the length does not change, but reading the text back makes it a paragraph break.
      text.replace(QChar::LineSeparator, QLatin1Char('\n'));
      all += text;
      lastFormat = fragment.charFormat();
      add(lastFormat, alignment, static_cast<int>(text.size()), fTextColor);
    }
    // The break between paragraphs is a character of the text and needs a run too; it takes the
    // format of the last fragment before it. The last paragraph gets none, or each round trip
    // would add an empty line.
    if (block.next().isValid()) {
      all += QLatin1Char('\n');
      add(lastFormat, alignment, 1, fTextColor);
    }
  }
  out.text = all.toStdString();
  out.runs = std::move(runs);
  return out;
}

// Rebuilds the editor's text from a string and its runs, the reverse of styledText. Text is
// inserted first and paragraphs are aligned afterwards, when their positions are known.
void MITextController::setStyledText(const VostStyledText& styled) {
  const QString text = QString::fromStdString(styled.text);
  QTextDocument* doc = fTextView->document();
  {
    // Quiet while it is built: the view's handlers may not change the document mid-edit.
    const QSignalBlocker quietView(fTextView);
    doc->clear();
    QTextCursor cursor(doc);
    qsizetype at = 0;
    std::vector<std::pair<qsizetype, Qt::Alignment>> alignments;
    for (const VostTextRun& run : styled.runs) {
      // A run that reaches past the end of the text is cut to what is left, so wrong lengths
      // cannot read beyond the string.
      const qsizetype length = std::min<qsizetype>(run.length, text.size() - at);
      if (length <= 0)
        break;
      const VostFontFace face = VostFontFaceFromName(run.fontName);
      QTextCharFormat format;
      format.setFontFamilies(QStringList{QString::fromStdString(face.family)});
      format.setFontPointSize(run.fontSize);
      format.setFontWeight(face.bold ? QFont::Bold : QFont::Normal);
      format.setFontItalic(face.italic);
      format.setForeground(QColorOf(run.color));
      alignments.emplace_back(at, ToQtAlignment(run.alignment));
      // A newline becomes a new block instead of a character: "ab\ncd" inserts "ab", opens a block
      // and inserts "cd". A run that begins with a newline has an empty first part, which inserts
      // nothing.
      const QStringList lines = text.mid(at, length).split(QLatin1Char('\n'));
      for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
          cursor.insertBlock(QTextBlockFormat(), format);
        }
        if (!lines[i].isEmpty())
          cursor.insertText(lines[i], format);
      }
      at += length;
    }
    // Text that the runs do not cover is still added, in the format the cursor has by then.
    if (at < text.size())
      cursor.insertText(text.mid(at));
    // Each paragraph takes the alignment of the run it starts in.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      Qt::Alignment alignment = Qt::AlignLeft;
      // The last run starting at or before the paragraph wins: with runs at 0 and 10, a paragraph
      // at 12 takes the second. Block positions can be compared with text offsets because a block
      // break takes one position, like the newline it came from.
      for (const auto& [start, a] : alignments)
        if (start <= block.position())
          alignment = a;
      QTextCursor c(block);
      QTextBlockFormat format = block.blockFormat();
      format.setAlignment(alignment);
      c.setBlockFormat(format);
    }
  }
  // The view's signals were blocked, so its textChanged handler did not run and the buttons are
  // updated by hand.
  updateButtonStatus();
}

// Puts RTF bytes into the editor. Bytes that do not look like RTF, or from which no text is read,
// are taken as UTF-8 plain text with a notice; empty bytes simply empty the view.
void MITextController::setRTF(const std::string& bytes) {
  const VostStyledText styled = VostLooksLikeRTF(bytes) ? VostReadRTF(bytes) : VostStyledText{};
  if (styled.text.empty() && !bytes.empty()) {
    // Bytes the reader does not take are shown as they are, for the user to restyle.
    fTextView->setPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    fNotice->setText(QStringLiteral("The text's formatting could not be read; it is shown as plain text."));
    fNotice->show();
    return;
  }
  fNotice->hide();
  setStyledText(styled);
}

// --- colours, alignment, scrolling

void MITextController::setTextColor(const QColor& color) {
  fTextColor = color;
  FillWell(fTextColorWell, color);
  // With a selection the selected text is recoloured; without one the colour goes into the format
  // at the caret, for what is typed next.
  if (fTextView->textCursor().hasSelection()) {
    fTextView->setTextColor(color);
  } else {
    QTextCharFormat format;
    format.setForeground(color);
    fTextView->mergeCurrentCharFormat(format);
  }
}

// Only the well shows the colour; the editor's own background stays. The value is used by the
// preview and by textParams.
void MITextController::setBackgroundColor(const QColor& color) {
  fBackgroundColor = color;
  FillWell(fBackgroundColorWell, color);
}

void MITextController::chooseColor(bool forText) {
  fColorForText = forText;
  fColorDialog->setWindowTitle(forText ? QStringLiteral("Text Color") : QStringLiteral("Background Color"));
  {
    // Loading the colour would otherwise report a change, and the handler would recolour the
    // selected text although the user has not picked anything yet.
    const QSignalBlocker quiet(fColorDialog);
    fColorDialog->setCurrentColor(forText ? fTextColor : fBackgroundColor);
  }
  fColorDialog->show();
  fColorDialog->raise();
}

void MITextController::setHAlignment(int justify) {
  // Keeps fTextJustify to the three values 1, -1 and -2, so an unknown number from a clip counts
  // as left.
  fTextJustify = justify == 1 || justify == -1 ? justify : -2;
  fHorizontalAlignmentPopupButton->setCurrentIndex(IndexOfJustify(fTextJustify));
  updateHAlignment();
}

// Gives the paragraphs one alignment. A sideways scroll forces left without touching fTextJustify,
// so the chosen alignment comes back when the scrolling is changed again.
void MITextController::updateHAlignment() {
  if (fSettingUp)
    return;
  const Qt::Alignment alignment =
      ScrollsSideways(scrolling()) ? Qt::AlignLeft : AlignmentOfJustify(fTextJustify);
  QTextCursor all(fTextView->document());
  all.select(QTextCursor::Document);
  // If the paragraphs already agree, nothing is edited. This matters because the method runs after
  // each text change: an edit made every time would add needless steps to the undo history.
  bool same = true;
  for (QTextBlock block = fTextView->document()->begin(); block.isValid(); block = block.next())
    same = same && block.blockFormat().alignment() == alignment;
  if (same)
    return;
  const QSignalBlocker quiet(fTextView);
  QTextBlockFormat format;
  format.setAlignment(alignment);
  all.mergeBlockFormat(format);
  fTextView->setAlignment(alignment);
}

void MITextController::setVAlignment(int alignment) {
  fVerticalTextAlignment = std::clamp(alignment, 0, 2);
  fVerticalAlignmentPopupButton->setCurrentIndex(fVerticalTextAlignment);
}

// Takes a tag from a click or a clip; one outside 0 to 4 means no scrolling. Checking a button in
// code does not emit idClicked, so scrollingChanged is called directly.
void MITextController::setScrolling(int tag) {
  if (tag < 0 || tag > 4)
    tag = kMITextNoScrolling;
  fScrollingMatrix->button(tag)->setChecked(true);
  scrollingChanged();
}

int MITextController::scrolling() const {
  const int tag = fScrollingMatrix->checkedId();
  return tag < 0 ? kMITextNoScrolling : tag;
}

void MITextController::scrollingChanged() {
  const int tag = scrolling();
  // Each popup is enabled only where it has an effect: a sideways line is forced left, and a
  // vertical scroll sets its own height in the frame. The editor stops wrapping for sideways
  // texts, as the preview does.
  fHorizontalAlignmentPopupButton->setEnabled(!ScrollsSideways(tag));
  fVerticalAlignmentPopupButton->setEnabled(tag == kMITextNoScrolling || ScrollsSideways(tag));
  fTextView->setLineWrapMode(ScrollsSideways(tag) ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
  updateHAlignment();
}

// --- fonts

bool MITextController::sortStrings(const QString& a, const QString& b) {
  const auto trimmed = [](const QString& s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && !s[from].isLetter())
      ++from;
    while (to > from && !s[to - 1].isLetter())
      --to;
    return s.mid(from, to - from);
  };
  return QString::compare(trimmed(a), trimmed(b), Qt::CaseInsensitive) < 0;
}

QStringList MITextController::sizeItems() {
  return QStringLiteral("9,10,11,12,13,14,18,24,36,48,64,72,96,144,288").split(QLatin1Char(','));
}

void MITextController::setupFontPopupButton() {
  QStringList families = QFontDatabase::families();
  // Stable, so names that compare equal, such as two differing only in a leading sign, keep the
  // order the font database gave them.
  std::stable_sort(families.begin(), families.end(), &MITextController::sortStrings);
  const QSignalBlocker quiet(fFontPopupButton);
  fFontPopupButton->clear();
  fFontPopupButton->addItems(families);
}

void MITextController::setupStylePopupButton(const QString& family) {
  const QSignalBlocker quiet(fStylePopupButton);
  fStylePopupButton->clear();
  QStringList styles = QFontDatabase::styles(family);
  // A family the font database has no styles for still gets four generic ones; selectFont reads
  // bold and italic from such names.
  if (styles.isEmpty())
    styles = QStringLiteral("Regular,Bold,Italic,Bold Italic").split(QLatin1Char(','));
  fStylePopupButton->addItems(styles);
}

// Hiding the field also empties it, so an old number does not come back when the field is shown
// again for another size.
void MITextController::setShouldShowCustomSizeTextField(bool show) {
  fCustomSizeTextField->setEnabled(show);
  fCustomSizeTextField->setVisible(show);
  if (!show)
    fCustomSizeTextField->clear();
}

// Makes the popups follow the caret or the selection. It only reads the text; changes go the other
// way, through fontChanged.
void MITextController::selectedFontChanged() {
  if (fSettingUp)
    return;
  const QTextCursor cursor = fTextView->textCursor();
  // The families of the selection: one, or several.
  QStringList families;
  if (cursor.hasSelection()) {
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    for (QTextBlock block = fTextView->document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Positions are half open: with a selection from 10 to 12, a fragment covering 5 to 9 ends
        // at 10 and is skipped, as is one that starts at 12.
        if (f.position() + f.length() <= from || f.position() >= to)
          continue;
        const QString family = FamilyOf(f.charFormat());
        if (!families.contains(family))
          families.push_back(family);
      }
    }
  }
  const QSignalBlocker quietFont(fFontPopupButton);
  const QSignalBlocker quietStyle(fStylePopupButton);
  const QSignalBlocker quietSize(fSizePopupButton);
  if (families.size() > 1) {
    // Several families have no common entry, so the popups go blank. fontChanged then reads an
    // empty style and a size of 0 from them, and selectFont leaves those properties alone.
    fFontPopupButton->setCurrentIndex(-1);
    fStylePopupButton->clear();
    fStylePopupButton->addItems(QStringLiteral("Regular,Bold,Oblique,Bold Oblique").split(QLatin1Char(',')));
    fStylePopupButton->setCurrentIndex(-1);
    if (fSizePopupButton->currentData().toInt() != kSizeOther)
      fSizePopupButton->setCurrentIndex(-1);
    return;
  }
  const QTextCharFormat format = fTextView->currentCharFormat();
  const QString family = FamilyOf(format);
  fFontPopupButton->setCurrentIndex(fFontPopupButton->findText(family));
  const double size = format.font().pointSizeF() > 0 ? format.font().pointSizeF() : kDefaultTextPointSize;
  // A listed size such as 18 is selected directly; 20 is not in the list, so "Other" is selected
  // and the extra field shows 20.
  const int item = fSizePopupButton->findText(QString::number(static_cast<int>(size)));
  if (item < 0) {
    fSizePopupButton->setCurrentIndex(fSizePopupButton->findData(kSizeOther));
    setShouldShowCustomSizeTextField(true);
    fCustomSizeTextField->setText(QString::number(static_cast<int>(size)));
  } else {
    setShouldShowCustomSizeTextField(false);
    fSizePopupButton->setCurrentIndex(item);
  }
  setupStylePopupButton(family);
  const int style = fStylePopupButton->findText(StyleNameOf(format));
  // A family may call its faces something else, such as "Book"; then the first style stands for
  // the one not found.
  fStylePopupButton->setCurrentIndex(style >= 0 ? style : 0);
}

// Applies the font controls to the text; the sender tells which control was used, since two of
// them change other controls first.
void MITextController::fontChanged(QObject* sender) {
  double size = kDefaultTextPointSize;
  if (fSizePopupButton->currentData().toInt() == kSizeOther) {
    // Choosing "Other" only opens the field. The size is applied when the field reports its
    // number, with the field as the sender.
    if (sender == fSizePopupButton) {
      setShouldShowCustomSizeTextField(true);
      return;
    }
    size = fCustomSizeTextField->text().toInt();
    fTextView->setFocus();
  } else {
    size = fSizePopupButton->currentText().toInt();
    if (sender == fSizePopupButton)
      setShouldShowCustomSizeTextField(false);
  }
  // The new family brings its own styles, so the popup is refilled before its current text is read
  // in the call below.
  if (sender == fFontPopupButton)
    setupStylePopupButton(fFontPopupButton->currentText());
  selectFont(fFontPopupButton->currentText(), fStylePopupButton->currentText(), size);
}

// Merges only the properties that were given: an empty family, an empty style or a size of 0
// leaves the text's own. Colour is not touched, and a selection with mixed sizes keeps them when
// no size is set.
void MITextController::selectFont(const QString& family, const QString& style, double size) {
  QTextCharFormat format;
  if (!family.isEmpty())
    format.setFontFamilies(QStringList{family});
  if (size > 0)
    format.setFontPointSize(std::clamp(size, 1.0, 1638.0));
  if (!style.isEmpty()) {
    // The 12 only serves to ask for the face; the weight and slant are read from it, not the size.
    // The style's name is checked as well, for names the database cannot resolve to a bold or
    // slanted font.
    const QFont font = QFontDatabase::font(family, style, 12);
    const bool bold = font.weight() >= QFont::Bold || style.contains(QLatin1String("Bold"), Qt::CaseInsensitive);
    const bool italic = font.italic() || style.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
                        style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
  }
  fTextView->mergeCurrentCharFormat(format);
}

// --- preview

void MITextController::cleanPreview() {
  if (fPreviewTimer != nullptr)
    fPreviewTimer->stop();
  fPreview.reset();
  fPreviewFrames.clear();
  fPreviewShown = 0;
  if (fMoviePreviewView != nullptr)
    fMoviePreviewView->clear();
}

// Takes a snapshot of the text and settings and plays it once. Later edits do not reach a running
// preview, because it holds its own clone. Without a usable movie the box and rate keep the
// defaults of Settings.
void MITextController::makePreview() {
  cleanPreview();
  try {
    MITextClipPreview::Settings settings;
    TVostMasterMovie* movie = fCurrentDoc != nullptr ? fCurrentDoc->GetMasterMovie() : nullptr;
    if (movie != nullptr && movie->GetViewerWidth() > 0 && movie->GetViewerHeight() > 0)
      settings.box = QSize(movie->GetViewerWidth(), movie->GetViewerHeight());
    if (movie != nullptr && movie->GetFPS() > 0)
      settings.fps = movie->GetFPS();
    settings.scrolling = scrolling();
    settings.verticalAlignment = fVerticalTextAlignment;
    settings.keyed = fBackgroundMatrix->checkedId() != 0;
    settings.background = fBackgroundColor;
    settings.seconds = minSecTenthSecToSeconds();
    auto preview = std::make_unique<MITextClipPreview>(*fTextView->document(), settings);
    const long frames = preview->frameCount();
    // A box of 720 × 480 becomes 240 × 160 here, so a frame takes 240 × 160 × 4 = 153600 bytes and
    // the budget of 64 MB holds 436 frames. The test for zero bytes keeps a degenerate box from
    // dividing by zero.
    const QSize view = settings.box.scaled(kPreviewViewSize, Qt::KeepAspectRatio);
    const qsizetype frameBytes = static_cast<qsizetype>(view.width()) * view.height() * 4;
    // Frames are made ahead while they fit; a longer scroll is drawn as it plays.
    if (frameBytes > 0 && frames <= kPreviewBudgetBytes / frameBytes) {
      // Owned by this block, so the progress window is gone before playing begins, and also when
      // Update leaves by an exception.
      std::unique_ptr<MIProgressBarDlgManager> progress;
      if (frames > 1) {
        progress = std::make_unique<MIProgressBarDlgManager>("Creating Text Clip preview...", false);
        progress->DisplayDlg();
      }
      QImage full;
      // Collected locally and handed over only when complete, so a cancel midway leaves no partial
      // set behind.
      std::vector<QImage> made;
      made.reserve(static_cast<size_t>(frames));
      const float steps = static_cast<float>(std::max<long>(frames - 1, 1));
      for (long i = 0; i < frames; ++i) {
        if (progress)
          progress->Update(static_cast<float>(i + 1) / steps);
        preview->render(i, full);
        made.push_back(full.scaled(view, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      }
      fPreviewFrames = std::move(made);
    }
    fPreview = std::move(preview);
    fPreviewShown = 0;
    // Shows the first frame at once instead of after one timer interval. The timer is started only
    // if more follow; at 25 fps it fires every 40 ms.
    showNextPreviewFrame();
    if (fPreview->frameCount() > 1)
      fPreviewTimer->start(static_cast<int>(std::lround(1000.0 / settings.fps)));
  } catch (ZzException* e) {
    // A cancel says nothing; any other failure is reported, and the editor stays open.
    e->DefaultCatcher();
    // This exception is thrown as a pointer, so the handler has to delete it after reporting.
    delete e;
    cleanPreview();
  } catch (const std::bad_alloc&) {
    ZzException failure("Not enough memory to make the preview", __FILE__, __LINE__);
    failure.DefaultCatcher();
    cleanPreview();
  }
}

// Shows the frame at fPreviewShown and moves on. makePreview calls it for the first frame and the
// timer for the others; after the last one the timer stops and that picture stays.
void MITextController::showNextPreviewFrame() {
  if (!fPreview)
    return;
  const long frames = fPreview->frameCount();
  if (fPreviewShown >= frames) {
    fPreviewTimer->stop();
    return;
  }
  QImage shown;
  // A full set means the frames were made ahead. Otherwise the vector is empty, and as there is at
  // least one frame the counts differ, so the frame is drawn now.
  if (static_cast<long>(fPreviewFrames.size()) == frames) {
    shown = fPreviewFrames[static_cast<size_t>(fPreviewShown)];
  } else {
    QImage full;
    fPreview->render(fPreviewShown, full);
    shown = full.scaled(fMoviePreviewView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  fMoviePreviewView->setPixmap(QPixmap::fromImage(shown));
  ++fPreviewShown;
}
