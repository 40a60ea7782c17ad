#pragma once
// The Info palette: what the front document window's selection is (name, start and end
// within the parent and on the timeline, duration, mute and solo, a time slice's bounds),
// every time as a time code and as sample frames. It only displays, following the
// selection's change notification, window activation and its own showing. Also the modal
// audio-clip inspector that dumps the selected clips' chunk lists.

#include <QDialog>
#include <QPointer>

#include <functional>

#include "Source/MI/Palettes/MIDivirizPalette.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class MIDocumentModel;
class MINotificationHub;
class MIWSSelection;

// Blank values of the fields.
inline constexpr const char* kZOVNoTime = "--:--:--:--";
inline constexpr const char* kZOVNoSampleTime = "";

struct MIInspectorHost {
  // The front document window's selection; null without a document window.
  std::function<MIWSSelection*()> selection;
  std::function<const MIDocumentModel*()> documentModel;
  // Whether the current document holds anything.
  std::function<bool()> currentDocumentHasContent;
};

class MIInspectorController final : public MIDivirizPalette {
public:
  MIInspectorController(MIPaletteController& controller, MIInspectorHost host, MINotificationHub* hub = nullptr);
  ~MIInspectorController() override;

  static MIInspectorController* sharedInspectorController();

  std::string visibleDefaultName() const override { return "Inspector Visible"; }
  std::string nibName() const override { return "MIInspector"; }
  int menuTag() const override { return 67; }
  QString menuName() const override { return QStringLiteral("Info"); }
  bool ignoresUndoRedoActions() const override { return true; }
  bool ignoreArrowKeys() const override { return true; }

  void show(bool activate) override;
  using MIDivirizPalette::show;
  bool validateMenuItem(QAction* item) override;

  // Refills every field while the palette is shown; hidden, it only notes that the fields
  // are out of date, and they are refilled when it shows again.
  void selectionChanged();
  static QString stringFromVostTime(VostTime t) { return QString::number(static_cast<long long>(t)); }

  QLabel* field(const char* outlet);
  QCheckBox* checkBox(const char* outlet);

protected:
  QWidget* buildWindow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void fillFields();

  MIInspectorHost fHost;
  // The selection changed while the palette was hidden.
  bool fFieldsOutOfDate = false;
  QPointer<QObject> fConnections;
};

// The modal dump of the selected objects' audio clip data.
class MIAudioClipInspectorController final : public QDialog {
public:
  explicit MIAudioClipInspectorController(QWidget* parent = nullptr);
  void displaySelectionInfo(const MIWSSelection& selection);
  QString text() const;
  // Fills, runs modally and closes.
  static void displayAudioClipInspector(const MIWSSelection& selection);

private:
  QPlainTextEdit* fTextField;
};
