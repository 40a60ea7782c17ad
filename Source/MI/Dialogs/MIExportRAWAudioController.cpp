/*
 * Takes one audio export from the open document to the exporter call. The static exportRawAudio
 * makes a controller on the stack, fills its popups from the document's rate and the stored
 * format, then adjusts the buttons to the selection. The widget then sits inside a save panel;
 * once that is confirmed, retrieveValueFromControls copies the controls into the fields that the
 * getters return. The getters therefore give the user's answers only after that call has returned
 * true. Those answers and a list of objects go to the context's exporter, or to the engine's own
 * when none is set.
 */
#include "Source/MI/Dialogs/MIExportRAWAudioController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>
#include <limits>
#include <utility>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEExportToExternalFile.h"
#include "Source/Vost/_ME/MEVAORouting.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"

using namespace mi_raw_audio;

namespace {

// Radio buttons under one parent exclude each other, and Qt ignores setChecked(false) on the one
// that is on. Such a button goes off only when its sibling's state is applied with on set, so both
// of a pair must be applied.
void Apply(QAbstractButton* button, const MIExportCell& state) {
  button->setChecked(state.on);
  button->setEnabled(state.enabled);
}

// Trailing slashes go first, or the last component would come out empty: "/Projects/Film/" becomes
// "/Projects/Film" and gives "Film". A path without a slash comes back whole, and "/" alone gives
// an empty string.
std::string FolderName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Spreads the arguments over the engine's positional parameters. Several neighbours are of the
// same type, so the compiler will not notice two that are swapped.
void DefaultExporter(ZzArchPtrArray* objects, const ExportArguments& a, MIProgressBarDlgManager* progress) {
  MEExportToExternalFile(objects, ZzString(a.path.c_str()), a.useTimeRange, a.start, a.end, a.multipleFiles,
                         a.includeEnclosingEffects, a.useOriginalNames, a.channels, a.sampleRate, a.fileType,
                         a.sampleType, progress);
}

}  // namespace

// The widgets are made without a parent and get one when their layout is installed. The format and
// rate popups stay empty until fillControls runs.
MIExportRAWAudioController::MIExportRAWAudioController() {
  setObjectName(QStringLiteral("ExportRAWAudioAccessory"));
  auto* layout = new QHBoxLayout(this);
  auto* format = new QFormLayout;
  fNbChannelsPopup = new QComboBox;
  fFileFormatPopup = new QComboBox;
  fSampleRatePopup = new QComboBox;
  format->addRow(QStringLiteral("Channels:"), fNbChannelsPopup);
  format->addRow(QStringLiteral("Format:"), fFileFormatPopup);
  format->addRow(QStringLiteral("Sample Rate:"), fSampleRatePopup);
  layout->addLayout(format);

  // Each pair of radio buttons has its own group box as parent. Under a common parent all four
  // would be one exclusive set, and choosing "Multiple Files" would switch off "Selection".
  auto* range = new QGroupBox(QStringLiteral("Export"));
  auto* rangeLayout = new QVBoxLayout(range);
  fExportWholeDocRadioButton = new QRadioButton(QStringLiteral("Whole Document"));
  fExportSelectionRadioButton = new QRadioButton(QStringLiteral("Selection"));
  fIncludeAllFXCheckBox = new QCheckBox(QStringLiteral("Include enclosing effects"));
  rangeLayout->addWidget(fExportWholeDocRadioButton);
  rangeLayout->addWidget(fExportSelectionRadioButton);
  rangeLayout->addWidget(fIncludeAllFXCheckBox);
  layout->addWidget(range);

  auto* files = new QGroupBox(QStringLiteral("Files"));
  auto* filesLayout = new QVBoxLayout(files);
  fSingleFileRadioButton = new QRadioButton(QStringLiteral("Single File"));
  fMultipleFilesRadioButton = new QRadioButton(QStringLiteral("Multiple Files"));
  fUseOriginalNamesCheckBox = new QCheckBox(QStringLiteral("Use original names"));
  filesLayout->addWidget(fSingleFileRadioButton);
  filesLayout->addWidget(fMultipleFilesRadioButton);
  filesLayout->addWidget(fUseOriginalNamesCheckBox);
  layout->addWidget(files);
  // The controls answer to their outlets' names (a script or a test finds them by name).
  const std::pair<QWidget*, const char*> outlets[] = {
      {fNbChannelsPopup, "fNbChannelsPopup"},
      {fFileFormatPopup, "fFileFormatPopup"},
      {fSampleRatePopup, "fSampleRatePopup"},
      {fExportWholeDocRadioButton, "fExportWholeDocRadioButton"},
      {fExportSelectionRadioButton, "fExportSelectionRadioButton"},
      {fIncludeAllFXCheckBox, "fIncludeAllFXCheckBox"},
      {fSingleFileRadioButton, "fSingleFileRadioButton"},
      {fMultipleFilesRadioButton, "fMultipleFilesRadioButton"},
      {fUseOriginalNamesCheckBox, "fUseOriginalNamesCheckBox"},
  };
  for (const auto& [control, name] : outlets) control->setObjectName(QString::fromLatin1(name));
  setNbChannels(2);
}

// Both lookups come before any popup is touched, so a failure leaves the controls as they were.
// Titles are added in table order because retrieveValueFromControls uses the row number as the
// table index. Clearing first keeps a second call from doubling the rows.
bool MIExportRAWAudioController::fillControls(unsigned long documentRate, unsigned long sampleType,
                                              unsigned long fileType) {
  const int formatIndex = FormatIndexOf(fileType, sampleType);
  const int rateIndex = RateIndexOf(documentRate);
  if (formatIndex < 0 || rateIndex < 0) return false;
  fFileFormatPopup->clear();
  for (const char* title : kFormatTitles) fFileFormatPopup->addItem(QString::fromLatin1(title));
  fFileFormatPopup->setCurrentIndex(formatIndex);
  fSampleRatePopup->clear();
  for (const char* title : kRateTitles) fSampleRatePopup->addItem(QString::fromLatin1(title));
  fSampleRatePopup->setCurrentIndex(rateIndex);
  fSampleRatePopup->setEnabled(true);
  fAudioFrameRate = documentRate;
  return true;
}

// A count whose lookup gives a negative index selects the first row instead of leaving the popup
// without a choice.
void MIExportRAWAudioController::setNbChannels(unsigned long channels) {
  fNbChannelsPopup->clear();
  for (const char* title : kChannelTitles) fNbChannelsPopup->addItem(QString::fromLatin1(title));
  fNbChannelsPopup->setCurrentIndex(std::max(0, ChannelIndexOf(channels)));
}

// The enclosing effects state is optional; when it is absent that checkbox keeps its present
// state.
void MIExportRAWAudioController::setNbAudioRepsInSelection(long count) {
  const ControlStates states = ControlStatesFor(count);
  Apply(fExportWholeDocRadioButton, states.wholeDocument);
  Apply(fExportSelectionRadioButton, states.selection);
  if (states.includeAllFX) Apply(fIncludeAllFXCheckBox, *states.includeAllFX);
  Apply(fSingleFileRadioButton, states.singleFile);
  Apply(fMultipleFilesRadioButton, states.multipleFiles);
  Apply(fUseOriginalNamesCheckBox, states.originalNames);
}

// A disabled box can still be checked, and retrieveValueFromControls reads only the check, so
// forbidding the option must also clear it. Allowing it enables the box without ticking it. Call
// this after setNbAudioRepsInSelection, which can set the same box.
void MIExportRAWAudioController::setAllowIncludeAllFX(bool allow) {
  if (!allow) fIncludeAllFXCheckBox->setChecked(false);
  fIncludeAllFXCheckBox->setEnabled(allow);
}

// All three lookups are tested before the first field is written, so a false return leaves the
// earlier answers whole, never half replaced.
bool MIExportRAWAudioController::retrieveValueFromControls() {
  const auto channels = ChannelsAt(fNbChannelsPopup->currentIndex());
  const auto format = FormatAt(fFileFormatPopup->currentIndex());
  const auto rate = RateAt(fSampleRatePopup->currentIndex());
  if (!channels || !format || !rate) return false;
  fNbChannels = *channels;
  fFileType = format->fileType;
  fSampleType = format->sampleType;
  fAudioFrameRate = *rate;
  fShouldExportSelection = fExportSelectionRadioButton->isChecked();
  fShouldIncludeAllFX = fIncludeAllFXCheckBox->isChecked();
  fShouldExportAsMultipleFiles = fMultipleFilesRadioButton->isChecked();
  fShouldUseOriginalNames = fUseOriginalNamesCheckBox->isChecked();
  return true;
}

bool MIExportRAWAudioController::exportRawAudio(const Context& context) {
  TVostDoc* doc = context.doc;
  if (doc == nullptr || context.defaults == nullptr) return false;
  TVostWSObj* top = doc->GetTLC();
  if (!top->ContainsAudio(false)) {
    ZzWarningMessageBox(kNoAudio);
    return false;
  }
  // Declared before the panel, so the panel is destroyed first. A panel deletes its child widgets,
  // and this one is on the stack, hence the detaching below ahead of every later return.
  MIExportRAWAudioController controller;
  const StoredFormat stored = RetrieveStoredFormat(*context.defaults);
  if (!controller.fillControls(doc->GetAudioFrameRate(), stored.sampleType, stored.fileType)) {
    ZzWarningMessageBox("The document's sample rate cannot be exported.");
    return false;
  }

  // Without a selection the list is empty and n is 0, which skips both adjustments below.
  const std::vector<MISelectionEntry> audio =
      context.selection ? context.selection->putRepsThatContainAudioInArrayAndRemoveDescendants()
                        : std::vector<MISelectionEntry>{};
  const long n = static_cast<long>(audio.size());
  controller.setNbAudioRepsInSelection(n);
  std::string initialName = ProposedFileName(FolderName(doc->GetProjectFolderPath()));
  controller.setNbChannels(0);
  // With exactly one audio object, its name replaces the project folder's as the proposal, and its
  // routing picks the channels: 2 for stereo, otherwise 1.
  if (n == 1) {
    const TVostWSObj* object = audio.front().object->WSObject();
    initialName = ProposedFileName(object->GetName());
    controller.setNbChannels(object->GetTopParentVAORouting().bStereo ? 2 : 1);
  }
  // Only the first object's parent is compared with the top container; whether the members are
  // siblings is asked of the selection separately. This runs after the button states are set so
  // that its verdict on the effects box stands.
  if (n >= 1) {
    const TVostWSObj* first = audio.front().object->WSObject();
    const bool topLevel = first->GetParent() == top;
    const EnclosingEffects rule =
        EnclosingEffectsRule(context.selection->audioMembersAreMadeOfNonOverlappingSiblings(), topLevel, topLevel);
    if (rule.showInfo) ZzMessageBox("Info", kOverlapInfo, "OK", "", "");
    controller.setAllowIncludeAllFX(rule.allow);
  }

  QFileDialog panel(QApplication::activeWindow(), QStringLiteral("Export Raw Audio"));
  panel.setObjectName(QStringLiteral("ExportRawAudioPanel"));
  // The accessory is added to the dialog's own grid layout, which a native panel does not offer.
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setAcceptMode(QFileDialog::AcceptSave);
  // The engine asks before it replaces a file.
  panel.setOption(QFileDialog::DontConfirmOverwrite, true);
  panel.setFileMode(QFileDialog::AnyFile);
  panel.setDirectory(QString::fromStdString(RetrieveDirectory(*context.defaults, context.homeDirectory)));
  panel.selectFile(QString::fromStdString(initialName));
  // Adds a new row below the existing ones, from column 1 to the right edge. Adding it also makes
  // the panel the controller's parent.
  if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
    grid->addWidget(&controller, grid->rowCount(), 0, 1, -1);
  bool confirmed = context.runPanel ? context.runPanel(panel, controller) : panel.exec() == QDialog::Accepted;
  std::string path;
  // A confirmed panel without a file name counts as cancelled. The folder is stored before the
  // controls are read, so it is remembered even if reading them fails.
  if (confirmed && !panel.selectedFiles().isEmpty()) {
    path = panel.selectedFiles().first().toStdString();
    // The next export starts where this one wrote, wherever the panel was showing when the
    // name was typed (a name may carry its own folder).
    StoreDirectory(*context.defaults, QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
    confirmed = controller.retrieveValueFromControls();
  } else {
    confirmed = false;
  }
  // The accessory belongs to this function, not to the panel.
  controller.setParent(nullptr);
  if (!confirmed) return false;
  // Stored before the export starts, so the choices survive an empty list or a failed export. The
  // sample rate is not among them.
  StoreFormat(*context.defaults, {controller.getNbChannels(), controller.getSampleType(), controller.getFileType()});

  ExportArguments arguments;
  arguments.path = path;
  arguments.multipleFiles = controller.shouldExportMultipleFiles();
  arguments.includeEnclosingEffects = controller.includeAllFX();
  arguments.useOriginalNames = controller.shouldUseOriginalNames();
  arguments.channels = controller.getNbChannels();
  arguments.sampleRate = controller.getAudioFrameRate();
  arguments.fileType = controller.getFileType();
  arguments.sampleType = controller.getSampleType();
  MIExportList list;
  // This list is not the audio-only one used to set up the panel: it takes the selected objects
  // whether or not they contain audio. The selection's times are passed along with a flag telling
  // whether it is a time slice.
  if (controller.shouldExportSelection() && context.selection) {
    std::vector<TVostWSObj*> selected;
    for (const MISelectionEntry& entry : context.selection->putRepsInArrayAndRemoveDescendants())
      selected.push_back(entry.object->WSObject());
    const bool slice = context.selection->type() == MIWSSelection::kTimeSliceType;
    list = MIMakeExportList(selected, true, false, slice, context.selection->startTime(),
                            context.selection->endxTime());
  } else {
    // The engine takes the objects' own span.
    for (long i = 0; i < top->GetChildrenCount(); ++i) list.objects.push_back(top->GetChild(i));
    // Start is set far above end, so the pair cannot be mistaken for a real span.
    list.start = std::numeric_limits<VostTime>::max();
    list.end = std::numeric_limits<VostTime>::min() + 2;
  }
  // Covers both branches: a document without top-level objects and a selection that yields none.
  if (list.objects.empty()) {
    ZzMessageBox("Warning", kMINothingToExport, "OK", "", "");
    return false;
  }
  arguments.useTimeRange = list.timeSlice;
  arguments.start = list.start;
  arguments.end = list.end;

  ZzArchPtrArray objects;
  for (TVostWSObj* object : list.objects) objects.AddItem(object);
  try {
    // Made inside the try block, so the progress reporter is already destroyed when the handler
    // below runs.
    MIProgressBarDlgManager progress("Exporting Audio", false);
    (context.exporter ? context.exporter : DefaultExporter)(&objects, arguments, &progress);
  } catch (ZzException* failure) {
    // The exception is thrown by pointer, so the handler must delete it once it has been reported.
    // Exceptions of other types pass on to the caller.
    failure->DefaultCatcher();
    delete failure;
    return false;
  }
  return true;
}
