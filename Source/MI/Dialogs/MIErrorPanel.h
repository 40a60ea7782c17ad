#pragma once
// The error panel: a failure told in two layers, a headline with a plain reason for the
// user and, behind a disclosure button, the error number and the technical reason. The
// window grows to its maximum size to show the technical part and keeps its top-left
// corner where it was while it grows and shrinks.

#include <QDialog>
#include <QString>

class QLabel;
class QToolButton;
class QPushButton;
class QWidget;

class MIErrorPanel : public QDialog {
public:
  explicit MIErrorPanel(QWidget* parent = nullptr);

  void setTitle(const QString& text);
  void setNonTechnicalReason(const QString& text);
  // The error number is given as ready text ("Error -43 fnfErr").
  void setErrorNumber(const QString& text);
  void setTechnicalReason(const QString& text);

  int runModal() { return exec(); }
  // The disclosure button's action: the other size, top-left kept.
  void toggleSize();
  bool isExpanded() const { return fIsExpanded; }

  QToolButton* disclosureButton() const { return fDisclosure; }
  QPushButton* closeButton() const { return fClose; }
  QString titleText() const;
  QString nonTechnicalReasonText() const;
  QString errorNumberText() const;
  QString technicalReasonText() const;

private:
  QLabel* fTitle = nullptr;
  QLabel* fNonTechnicalText = nullptr;
  QLabel* fErrorNumber = nullptr;
  QLabel* fTechnicalText = nullptr;
  QWidget* fTechnicalPart = nullptr;
  QToolButton* fDisclosure = nullptr;
  QPushButton* fClose = nullptr;
  bool fIsExpanded = false;
};

inline constexpr int kMIErrorPanelWidth = 460;
inline constexpr int kMIErrorPanelCollapsedHeight = 150;
inline constexpr int kMIErrorPanelExpandedHeight = 260;

// Shows the panel modally with the four texts and returns once the user has closed it.
void MIRunErrorPanel(const QString& title, const QString& nonTechnicalReason, const QString& errorNumber,
                     const QString& technicalReason);
