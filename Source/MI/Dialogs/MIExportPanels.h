#pragma once
// The movie export panel (what to export, with which compressor, where to) and the export
// settings panel that picks the compressor among those the movie exporter encodes: DV or
// Motion JPEG pictures, 16-bit or 32-bit float sound, with a picture size that can be
// held at 4:3.

#include <QDialog>

#include <optional>

#include "Platform/Movie/QTMovieExporter.h"
#include "Source/MI/Model/MIExportRules.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class MIExportPanel : public QDialog {
public:
  MIExportPanel(MIExportContent selectionContent, MIExportContent documentContent, QWidget* parent = nullptr);

  void setExportSetting(int32_t setting);
  void setExportCodec(int32_t codec);
  void setDestinationToCamera(bool camera);
  MIExportSetting exportSetting() const { return fRules.exportSetting(); }
  MIExportCodec exportCodec() const { return fRules.exportCodec(); }
  bool destinationIsCamera() const { return fRules.destinationIsCamera(); }
  // 1 after OK, 0 after Cancel.
  int runModal() { return exec() == QDialog::Accepted ? 1 : 0; }

  QRadioButton* wholeDocumentCell() const { return fExportWholeDocument; }
  QRadioButton* selectionCell() const { return fExportSelection; }
  QRadioButton* workingCodecCell() const { return fWorkingCodec; }
  QRadioButton* chooseCodecCell() const { return fChooseCodec; }
  QRadioButton* cameraCell() const { return fCamera; }
  QRadioButton* fileCell() const { return fFile; }
  QPushButton* okButton() const { return fOK; }

private:
  void show(QRadioButton* cell, const MIExportCell& state);
  void refresh();

  MIExportPanelRules fRules;
  QRadioButton* fExportWholeDocument = nullptr;
  QRadioButton* fExportSelection = nullptr;
  QRadioButton* fWorkingCodec = nullptr;
  QRadioButton* fChooseCodec = nullptr;
  QRadioButton* fCamera = nullptr;
  QRadioButton* fFile = nullptr;
  QPushButton* fOK = nullptr;
};

// Runs the panel: true after OK with the three answers written back, false after Cancel
// with them untouched.
bool MIRunExportPanel(MIExportSetting* setting, MIExportCodec* codec, bool* toCamera,
                      MIExportContent selectionContent, MIExportContent documentContent);

class MIExportSettingsController : public QDialog {
public:
  // The picture compressors and sound formats the exporter encodes.
  enum Picture { kDVPAL, kDVNTSC, kMotionJPEGA, kPhotoJPEG, kPictureCount };
  enum Sound { kSound16Bit, kSoundFloat, kSoundCount };
  static const char* PictureName(int picture);
  static const char* SoundName(int sound);

  static MIExportSettingsController* sharedExportSettingsController();

  MIExportSettingsController();

  // Runs the panel modally: true after Export.
  bool requestSettings();

  bool getStreaming() const { return fStreaming; }
  QSizeF getSize() const { return fSize; }
  int getImageSettings() const { return fPicture; }
  int getAudioSettings() const { return fSound; }
  // The exporter's format of the settings, sound at `soundRate`; no picture without video.
  QTExportFormat format(bool withVideo, int soundRate) const;

  // Shows `format` (a document's own): its compressor, picture size and rate. DV sizes and
  // rates are fixed; the JPEG compressors keep the rate and take the size fields.
  void useFormat(const QTExportFormat& format);

  // What the compression buttons set (the dialogs they open end here).
  void setImageSettings(int picture);
  void setAudioSettings(int sound);

  QLineEdit* widthField() const { return fWidthField; }
  QLineEdit* heightField() const { return fHeightField; }
  QCheckBox* fixed43RatioCheckbox() const { return fFixed43RatioCheckbox; }
  QLabel* imageDescription() const { return fImageDescription; }
  QLabel* audioDescription() const { return fAudioDescription; }
  QCheckBox* streamingCheckbox() const { return fStreamingCheckbox; }
  QCheckBox* qt3CompatibleCheckbox() const { return fQT3CompatibleCheckbox; }
  QPushButton* exportButton() const { return fExportButton; }

private:
  void describeImage();
  // The size fields show the compressor's: fixed for DV, free for the others.
  void showSize();
  void describeAudio();
  void imageSettingsClicked();
  void audioSettingsClicked();
  void fixed43RatioClicked();
  void widthEdited();
  void heightEdited();
  void exportClicked();

  QLineEdit* fWidthField = nullptr;
  QLineEdit* fHeightField = nullptr;
  QCheckBox* fFixed43RatioCheckbox = nullptr;
  QLabel* fImageDescription = nullptr;
  QLabel* fAudioDescription = nullptr;
  QCheckBox* fStreamingCheckbox = nullptr;
  QCheckBox* fQT3CompatibleCheckbox = nullptr;
  QPushButton* fExportButton = nullptr;
  bool fSuccess = false;
  bool fStreaming = false;
  QSizeF fSize{320, 240};
  int fPicture = kDVPAL;
  // The JPEG compressors' frames per second, as a fraction.
  int fRateNum = 30;
  int fRateDen = 1;
  int fSound = kSoundFloat;
};
