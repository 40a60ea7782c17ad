#pragma once
// The audio export: a save panel (Qt's own, with an accessory of export choices: channels,
// file format and sample size, sample rate, whole document or selection, one file or one
// per object, the objects' own names, enclosing effects) whose answers, remembered in the
// user defaults, go to the engine's export to sound files under a progress reporter.

#include <QWidget>

#include <functional>
#include <string>

#include "Source/MI/Model/MIExportRules.h"

class MIUserDefaultsPort;
class MIWSSelection;
class MIProgressBarDlgManager;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QRadioButton;
class TVostDoc;
class ZzArchPtrArray;

class MIExportRAWAudioController : public QWidget {
public:
  // What one export needs from around it.
  struct Context {
    TVostDoc* doc = nullptr;
    const MIWSSelection* selection = nullptr;  // may be null
    MIUserDefaultsPort* defaults = nullptr;
    std::string homeDirectory;
    // Runs the save panel; true when confirmed. Unset: the panel runs modally.
    std::function<bool(QFileDialog& panel, MIExportRAWAudioController& accessory)> runPanel;
    // The export itself. Unset: MEExportToExternalFile.
    std::function<void(ZzArchPtrArray* objects, const mi_raw_audio::ExportArguments& arguments,
                       MIProgressBarDlgManager* progress)>
        exporter;
  };

  // The whole road; false when nothing was exported (no audio, Cancel, a failure).
  static bool exportRawAudio(const Context& context);

  MIExportRAWAudioController();

  // Fills the format and rate popups for the stored types and the document's rate; false
  // (nothing filled) for a rate or types outside the tables.
  bool fillControls(unsigned long documentRate, unsigned long sampleType, unsigned long fileType);
  void setNbChannels(unsigned long channels);
  void setNbAudioRepsInSelection(long count);
  void setAllowIncludeAllFX(bool allow);
  // Reads the controls into the answers; false for an index outside a table.
  bool retrieveValueFromControls();

  unsigned long getFileType() const { return fFileType; }
  unsigned long getSampleType() const { return fSampleType; }
  unsigned long getNbChannels() const { return fNbChannels; }
  unsigned long getAudioFrameRate() const { return fAudioFrameRate; }
  bool shouldExportSelection() const { return fShouldExportSelection; }
  bool shouldExportMultipleFiles() const { return fShouldExportAsMultipleFiles; }
  bool includeAllFX() const { return fShouldIncludeAllFX; }
  bool shouldUseOriginalNames() const { return fShouldUseOriginalNames; }

  QComboBox* nbChannelsPopup() const { return fNbChannelsPopup; }
  QComboBox* fileFormatPopup() const { return fFileFormatPopup; }
  QComboBox* sampleRatePopup() const { return fSampleRatePopup; }
  QRadioButton* singleFileRadioButton() const { return fSingleFileRadioButton; }
  QRadioButton* multipleFilesRadioButton() const { return fMultipleFilesRadioButton; }
  QRadioButton* exportWholeDocRadioButton() const { return fExportWholeDocRadioButton; }
  QRadioButton* exportSelectionRadioButton() const { return fExportSelectionRadioButton; }
  QCheckBox* includeAllFXCheckBox() const { return fIncludeAllFXCheckBox; }
  QCheckBox* useOriginalNamesCheckBox() const { return fUseOriginalNamesCheckBox; }

private:
  QComboBox* fNbChannelsPopup = nullptr;
  QComboBox* fFileFormatPopup = nullptr;
  QComboBox* fSampleRatePopup = nullptr;
  QRadioButton* fSingleFileRadioButton = nullptr;
  QRadioButton* fMultipleFilesRadioButton = nullptr;
  QRadioButton* fExportWholeDocRadioButton = nullptr;
  QRadioButton* fExportSelectionRadioButton = nullptr;
  QCheckBox* fIncludeAllFXCheckBox = nullptr;
  QCheckBox* fUseOriginalNamesCheckBox = nullptr;

  unsigned long fFileType = static_cast<unsigned long>(-1);
  unsigned long fSampleType = mi_raw_audio::kSample16;
  unsigned long fNbChannels = 2;
  unsigned long fAudioFrameRate = 0;
  bool fShouldExportSelection = false;
  bool fShouldIncludeAllFX = false;
  bool fShouldExportAsMultipleFiles = false;
  bool fShouldUseOriginalNames = false;
};
