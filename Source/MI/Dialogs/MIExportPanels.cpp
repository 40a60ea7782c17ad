/*
 * Holds the two dialogs of a movie export: one asks what to export, how and where to, the other
 * fixes the picture, size and sound of the file. In the first, the radio buttons hold no state of
 * their own: a click goes to fRules, and refresh() copies the resulting state back to the buttons.
 * The second keeps its choices in members, which useFormat() loads from a format and format()
 * turns into one again. Its size fields are read back only when Export is pressed, so useFormat(),
 * requestSettings() and format() belong in that order.
 */
#include "Source/MI/Dialogs/MIExportPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A pair of radio cells the panel sets itself (they never switch each other).
QGroupBox* Pair(const QString& title, QRadioButton*& first, const QString& firstTitle, QRadioButton*& second,
                const QString& secondTitle) {
  // The box and cells are made without a parent and get one when they are added to a layout that
  // is in place. The two cell pointers are handed back through the reference parameters.
  auto* box = new QGroupBox(title);
  auto* layout = new QHBoxLayout(box);
  first = new QRadioButton(firstTitle);
  second = new QRadioButton(secondTitle);
  for (QRadioButton* cell : {first, second}) {
    // With Qt's own exclusion on, a cell could not be shown unchecked unless its neighbour was
    // checked, and the rules would not have full control.
    cell->setAutoExclusive(false);
    layout->addWidget(cell);
  }
  return box;
}

}  // namespace

MIExportPanel::MIExportPanel(MIExportContent selectionContent, MIExportContent documentContent, QWidget* parent)
    : QDialog(parent), fRules(selectionContent, documentContent) {
  setObjectName(QStringLiteral("MIExportPanel"));
  setWindowTitle(QStringLiteral("Export"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pair(QStringLiteral("Export"), fExportWholeDocument, QStringLiteral("Whole Document"),
                         fExportSelection, QStringLiteral("Selection")));
  layout->addWidget(Pair(QStringLiteral("Compression"), fWorkingCodec, QStringLiteral("Project Codec"), fChooseCodec,
                         QStringLiteral("Choose Codec...")));
  layout->addWidget(Pair(QStringLiteral("Destination"), fCamera, QStringLiteral("Camera"), fFile,
                         QStringLiteral("File")));
  // Named as the panel's fields, so that the focus can be told apart (STROVANE_LOG_MENUS).
  fExportWholeDocument->setObjectName(QStringLiteral("fExportWholeDocument"));
  fExportSelection->setObjectName(QStringLiteral("fExportSelection"));
  fWorkingCodec->setObjectName(QStringLiteral("fWorkingCodec"));
  fChooseCodec->setObjectName(QStringLiteral("fChooseCodec"));
  fCamera->setObjectName(QStringLiteral("fCamera"));
  fFile->setObjectName(QStringLiteral("fFile"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  fOK = buttons->button(QDialogButtonBox::Ok);
  layout->addWidget(buttons);
  // Made the default once it is inside the dialog: only then does the dialog keep it as its
  // own default, which it gives back after Tab has passed over Cancel.
  fOK->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A click on a checked cell unchecks it, as the cells are not exclusive. The refresh that
  // follows puts back whatever the rules say, so it is needed even when the choice did not change.
  connect(fExportWholeDocument, &QRadioButton::clicked, this, [this] { fRules.selectionChanged(true), refresh(); });
  connect(fExportSelection, &QRadioButton::clicked, this, [this] { fRules.selectionChanged(false), refresh(); });
  connect(fWorkingCodec, &QRadioButton::clicked, this, [this] { fRules.codecChanged(false), refresh(); });
  connect(fChooseCodec, &QRadioButton::clicked, this, [this] { fRules.codecChanged(true), refresh(); });
  connect(fCamera, &QRadioButton::clicked, this, [this] { fRules.destinationChanged(true), refresh(); });
  connect(fFile, &QRadioButton::clicked, this, [this] { fRules.destinationChanged(false), refresh(); });
  refresh();
}

void MIExportPanel::setExportSetting(int32_t setting) {
  fRules.setExportSetting(setting);
  refresh();
}

void MIExportPanel::setExportCodec(int32_t codec) {
  fRules.setExportCodec(codec);
  refresh();
}

void MIExportPanel::setDestinationToCamera(bool camera) {
  fRules.setDestinationToCamera(camera);
  refresh();
}

void MIExportPanel::show(QRadioButton* cell, const MIExportCell& state) {
  cell->setChecked(state.on);
  cell->setEnabled(state.enabled);
}

// The state of all six cells is written again after any change, so an effect of one choice on
// another pair shows at once.
void MIExportPanel::refresh() {
  show(fExportWholeDocument, fRules.wholeDocument());
  show(fExportSelection, fRules.selection());
  show(fWorkingCodec, fRules.workingCodec());
  show(fChooseCodec, fRules.chooseCodec());
  show(fCamera, fRules.camera());
  show(fFile, fRules.file());
}

// The three pointers are both input and output: they give the starting values and are written only
// after OK, so Cancel leaves the caller's values as they were.
bool MIRunExportPanel(MIExportSetting* setting, MIExportCodec* codec, bool* toCamera,
                      MIExportContent selectionContent, MIExportContent documentContent) {
  MIExportPanel panel(selectionContent, documentContent, QApplication::activeWindow());
  // The starting values pass through the rules one by one; the setting is applied to rules that
  // already hold the codec and the destination.
  panel.setExportCodec(*codec);
  panel.setDestinationToCamera(*toCamera);
  panel.setExportSetting(*setting);
  if (panel.runModal() != 1) return false;
  *setting = panel.exportSetting();
  *codec = panel.exportCodec();
  *toCamera = panel.destinationIsCamera();
  return true;
}

// ---- export settings ----

const char* MIExportSettingsController::PictureName(int picture) {
  // The position in this table is the picture number, and imageSettingsClicked() turns a chosen
  // name back into its position. The order must therefore match the constants, and no name may
  // occur twice.
  static const char* const names[] = {"DV - PAL", "DV/DVCPRO - NTSC", "Motion JPEG A", "Photo - JPEG"};
  return picture >= 0 && picture < kPictureCount ? names[picture] : "";
}

const char* MIExportSettingsController::SoundName(int sound) {
  static const char* const names[] = {"16-bit Integer", "32-bit Floating Point"};
  return sound >= 0 && sound < kSoundCount ? names[sound] : "";
}

// One instance is kept between exports, so choices that useFormat() does not replace, such as
// streaming, last until the application quits. The application object must exist, since the
// clean-up is tied to it.
MIExportSettingsController* MIExportSettingsController::sharedExportSettingsController() {
  static MIExportSettingsController* shared = nullptr;
  if (shared == nullptr) {
    shared = new MIExportSettingsController;
    // Gone with the application, before the widget library is taken down.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
      // Setting the pointer to null keeps a later call from returning the deleted dialog.
      delete shared;
      shared = nullptr;
    });
  }
  return shared;
}

MIExportSettingsController::MIExportSettingsController() {
  setObjectName(QStringLiteral("MIExportSettings"));
  setWindowTitle(QStringLiteral("Export Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* size = new QFormLayout;
  fWidthField = new QLineEdit(QStringLiteral("320"));
  fHeightField = new QLineEdit(QStringLiteral("240"));
  // A validator lets unfinished input stand, such as "5" on the way to "500", so format() limits
  // the numbers again.
  for (QLineEdit* field : {fWidthField, fHeightField}) field->setValidator(new QIntValidator(16, 4096, field));
  size->addRow(QStringLiteral("Width:"), fWidthField);
  size->addRow(QStringLiteral("Height:"), fHeightField);
  fFixed43RatioCheckbox = new QCheckBox(QStringLiteral("Fixed 4:3 ratio"));
  size->addRow(QString(), fFixed43RatioCheckbox);
  layout->addLayout(size);

  auto* image = new QGroupBox(QStringLiteral("Video"));
  auto* imageLayout = new QHBoxLayout(image);
  fImageDescription = new QLabel;
  auto* imageButton = new QPushButton(QStringLiteral("Settings..."));
  imageLayout->addWidget(fImageDescription, 1);
  imageLayout->addWidget(imageButton);
  layout->addWidget(image);
  auto* audio = new QGroupBox(QStringLiteral("Sound"));
  auto* audioLayout = new QHBoxLayout(audio);
  fAudioDescription = new QLabel;
  auto* audioButton = new QPushButton(QStringLiteral("Settings..."));
  audioLayout->addWidget(fAudioDescription, 1);
  audioLayout->addWidget(audioButton);
  layout->addWidget(audio);

  fStreamingCheckbox = new QCheckBox(QStringLiteral("Prepare for Internet Streaming"));
  fStreamingCheckbox->setToolTip(QStringLiteral("Puts the movie's index at the start of the file, so that a player "
                                                "can begin before the whole file has arrived."));
  fQT3CompatibleCheckbox = new QCheckBox(QStringLiteral("QuickTime 3 compatible"));
  layout->addWidget(fStreamingCheckbox);
  layout->addWidget(fQT3CompatibleCheckbox);
  // Every file the exporter writes is already one that old players read: the choice would
  // change nothing, so it is not offered.
  fQT3CompatibleCheckbox->setVisible(false);
  auto* buttons = new QDialogButtonBox;
  fExportButton = buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  // Made the default once it is inside the dialog: only then does the dialog keep it as its
  // own default, which it gives back after Tab has passed over Cancel. Made before, Tab over
  // Export and Cancel leaves Cancel the default, and Return on a check box cancels.
  fExportButton->setDefault(true);

  // Named as the panel's fields and actions, so that the focus can be told apart.
  // Return exports, whichever Settings... button was pressed before.
  imageButton->setAutoDefault(false);
  audioButton->setAutoDefault(false);
  fWidthField->setObjectName(QStringLiteral("fWidthField"));
  fHeightField->setObjectName(QStringLiteral("fHeightField"));
  fFixed43RatioCheckbox->setObjectName(QStringLiteral("fFixed43RatioCheckbox"));
  imageButton->setObjectName(QStringLiteral("imageSettings"));
  audioButton->setObjectName(QStringLiteral("audioSettings"));
  fStreamingCheckbox->setObjectName(QStringLiteral("fStreamingCheckbox"));
  fQT3CompatibleCheckbox->setObjectName(QStringLiteral("fQT3CompatibleCheckbox"));

  connect(imageButton, &QPushButton::clicked, this, [this] { imageSettingsClicked(); });
  connect(audioButton, &QPushButton::clicked, this, [this] { audioSettingsClicked(); });
  connect(fFixed43RatioCheckbox, &QCheckBox::toggled, this, [this] { fixed43RatioClicked(); });
  // The handlers listen to textEdited, which setText() does not emit. Otherwise a width that sets
  // the height would set the width again.
  connect(fWidthField, &QLineEdit::textEdited, this, [this] { widthEdited(); });
  connect(fHeightField, &QLineEdit::textEdited, this, [this] { heightEdited(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { exportClicked(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    fSuccess = false;
    reject();
  });
  // The members already have values here, so the fields and descriptions are brought in line with
  // them before the first showing.
  showSize();
  describeImage();
  describeAudio();
}

// The flag is cleared first and set only by exportClicked(), so Escape or closing the window
// counts as Cancel.
bool MIExportSettingsController::requestSettings() {
  fSuccess = false;
  exec();
  hide();
  return fSuccess;
}

QTExportFormat MIExportSettingsController::format(bool withVideo, int soundRate) const {
  QTExportFormat format;
  format.container = QTExportFormat::Container::QuickTime;
  // Limits the size to 16 to 4096 and clears the lowest bit to make it even: 321 gives 320, 5
  // gives 16 and 5000 gives 4096. Both limits are even, so the rounding cannot leave the range.
  const int width = std::clamp(static_cast<int>(fSize.width()), 16, 4096) & ~1;
  const int height = std::clamp(static_cast<int>(fSize.height()), 16, 4096) & ~1;
  switch (fPicture) {
    // The DV formats have a fixed size and rate, so the values kept in fSize, fRateNum and
    // fRateDen are not used for them.
    case kDVPAL:
      format.videoTag = QTMakeFourCC("dvcp"), format.width = 720, format.height = 576;
      format.rateNum = 25, format.rateDen = 1;
      break;
    case kDVNTSC:
      format.videoTag = QTMakeFourCC("dvc "), format.width = 720, format.height = 480;
      // 30000 / 1001 is the exact form of the rate shown as 29.97.
      format.rateNum = 30000, format.rateDen = 1001;
      break;
    default:
      format.videoTag = QTMakeFourCC(fPicture == kMotionJPEGA ? "mjpa" : "jpeg");
      format.width = width, format.height = height;
      format.rateNum = fRateNum, format.rateDen = fRateDen;
      break;
  }
  // A zero tag stands for no picture; size and rate stay filled in.
  if (!withVideo) format.videoTag = 0;
  format.soundTag = QTMakeFourCC(fSound == kSound16Bit ? "sowt" : "fl32");
  format.soundRate = soundRate;
  format.fastStart = fStreaming;
  return format;
}

// Takes over what this dialog can express and keeps the earlier value for the rest. An unlisted
// picture tag leaves the picture as it was, and a rate or size counts only if both of its numbers
// are above zero, which also keeps the divisor in describeImage() from becoming zero here.
void MIExportSettingsController::useFormat(const QTExportFormat& format) {
  if (format.videoTag == QTMakeFourCC("dvcp")) fPicture = kDVPAL;
  else if (format.videoTag == QTMakeFourCC("dvc ")) fPicture = kDVNTSC;
  else if (format.videoTag == QTMakeFourCC("mjpa")) fPicture = kMotionJPEGA;
  else if (format.videoTag == QTMakeFourCC("jpeg")) fPicture = kPhotoJPEG;
  if (format.rateNum > 0 && format.rateDen > 0) fRateNum = format.rateNum, fRateDen = format.rateDen;
  if (format.width > 0 && format.height > 0) fSize = QSizeF(format.width, format.height);
  // Sound has no such fallback: each tag other than "sowt" selects floating point.
  fSound = format.soundTag == QTMakeFourCC("sowt") ? kSound16Bit : kSoundFloat;
  // The fields are filled before showSize() runs, because for DV that call replaces the numbers
  // with the fixed ones.
  fWidthField->setText(QString::number(static_cast<int>(fSize.width())));
  fHeightField->setText(QString::number(static_cast<int>(fSize.height())));
  showSize();
  describeImage();
  describeAudio();
}

void MIExportSettingsController::setImageSettings(int picture) {
  // Rejects numbers outside the table, among them the -1 that indexOf() gives for a name not
  // found.
  if (picture < 0 || picture >= kPictureCount) return;
  fPicture = picture;
  showSize();
  describeImage();
}

// For DV the fixed size is written and locked. Going from DV PAL to a JPEG picture unlocks the
// fields with 720 and 576 still in them, as the new starting point.
void MIExportSettingsController::showSize() {
  const bool dv = fPicture == kDVPAL || fPicture == kDVNTSC;
  if (dv) {
    fWidthField->setText(QStringLiteral("720"));
    fHeightField->setText(fPicture == kDVPAL ? QStringLiteral("576") : QStringLiteral("480"));
  }
  for (QWidget* field : {static_cast<QWidget*>(fWidthField), static_cast<QWidget*>(fHeightField),
                         static_cast<QWidget*>(fFixed43RatioCheckbox)})
    field->setEnabled(!dv);
}

void MIExportSettingsController::setAudioSettings(int sound) {
  if (sound < 0 || sound >= kSoundCount) return;
  fSound = sound;
  describeAudio();
}

void MIExportSettingsController::describeImage() {
  QString text = QString::fromLatin1(PictureName(fPicture));
  if (fPicture == kDVPAL) text += QStringLiteral(", 720 x 576, 25 fps");
  if (fPicture == kDVNTSC) text += QStringLiteral(", 720 x 480, 29.97 fps");
  // Whole rates are shown without decimals, others with two: 25 / 1 gives "25" and 24000 / 1001
  // gives "23.98".
  if (fPicture == kMotionJPEGA || fPicture == kPhotoJPEG)
    text += QStringLiteral(", %1 fps").arg(QString::number(double(fRateNum) / fRateDen, 'f', fRateDen == 1 ? 0 : 2));
  fImageDescription->setText(text);
}

void MIExportSettingsController::describeAudio() {
  fAudioDescription->setText(QString::fromLatin1(SoundName(fSound)) + QStringLiteral(", Stereo"));
}

void MIExportSettingsController::imageSettingsClicked() {
  QStringList items;
  for (int i = 0; i < kPictureCount; ++i) items << QString::fromLatin1(PictureName(i));
  bool ok = false;
  // The list opens on the present picture and cannot be edited, so the answer is one of the items.
  // After Cancel ok is false and nothing changes.
  const QString chosen = QInputDialog::getItem(this, QStringLiteral("Compression Settings"),
                                               QStringLiteral("Compressor:"), items, fPicture, false, &ok);
  if (ok) setImageSettings(static_cast<int>(items.indexOf(chosen)));
}

void MIExportSettingsController::audioSettingsClicked() {
  QStringList items;
  for (int i = 0; i < kSoundCount; ++i) items << QString::fromLatin1(SoundName(i));
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, QStringLiteral("Sound Settings"), QStringLiteral("Format:"),
                                               items, fSound, false, &ok);
  if (ok) setAudioSettings(static_cast<int>(items.indexOf(chosen)));
}

// Ticking the box adapts the height to the width; unticking leaves both numbers alone.
void MIExportSettingsController::fixed43RatioClicked() {
  if (fFixed43RatioCheckbox->isChecked())
    fHeightField->setText(QString::number(MIHeightFor43(fWidthField->text().toInt())));
}

// Runs at each keystroke, so the height follows even half-typed widths; an empty field counts as
// 0.
void MIExportSettingsController::widthEdited() {
  if (fFixed43RatioCheckbox->isChecked())
    fHeightField->setText(QString::number(MIHeightFor43(fWidthField->text().toInt())));
}

// The field being typed in leads, so here the width follows the height.
void MIExportSettingsController::heightEdited() {
  if (fFixed43RatioCheckbox->isChecked())
    fWidthField->setText(QString::number(MIWidthFor43(fHeightField->text().toInt())));
}

// The size and the streaming choice reach the members only here, so Cancel leaves those untouched,
// whereas picture and sound are stored as soon as they are picked. For DV the fields hold the
// fixed size, which then becomes fSize.
void MIExportSettingsController::exportClicked() {
  fStreaming = fStreamingCheckbox->isChecked();
  fSize = QSizeF(fWidthField->text().toInt(), fHeightField->text().toInt());
  fSuccess = true;
  accept();
}
