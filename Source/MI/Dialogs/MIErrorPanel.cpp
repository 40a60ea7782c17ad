/*
 * Lays out a small dialog whose lower part can be folded away, and offers one call that fills it
 * and runs it. The disclosure button leads to toggleSize(), which flips fIsExpanded and brings the
 * technical part, the arrow and the window size in line with it. The window's minimum and maximum
 * sizes double as the folded and unfolded sizes, so changing either limit also changes what the
 * button does.
 */
#include "Source/MI/Dialogs/MIErrorPanel.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

MIErrorPanel::MIErrorPanel(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ErrorPanel"));
  setWindowTitle(QStringLiteral("Error"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  fTitle = new QLabel(this);
  QFont bold = fTitle->font();
  bold.setBold(true);
  fTitle->setFont(bold);
  fTitle->setWordWrap(true);
  fNonTechnicalText = new QLabel(this);
  fNonTechnicalText->setWordWrap(true);
  layout->addWidget(fTitle);
  layout->addWidget(fNonTechnicalText);

  auto* row = new QHBoxLayout;
  fDisclosure = new QToolButton(this);
  fDisclosure->setObjectName(QStringLiteral("fDisclosure"));
  fDisclosure->setArrowType(Qt::RightArrow);
  fDisclosure->setAutoRaise(true);
  fDisclosure->setText(QStringLiteral("Details"));
  fDisclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  row->addWidget(fDisclosure);
  row->addStretch(1);
  fClose = new QPushButton(QStringLiteral("OK"), this);
  fClose->setObjectName(QStringLiteral("fClose"));
  // As the default button, OK answers the Return key.
  fClose->setDefault(true);
  row->addWidget(fClose);
  layout->addLayout(row);

  fTechnicalPart = new QWidget(this);
  auto* technical = new QVBoxLayout(fTechnicalPart);
  technical->setContentsMargins(0, 0, 0, 0);
  fErrorNumber = new QLabel(fTechnicalPart);
  // Selectable text lets the user copy the number and the reason into a report.
  fErrorNumber->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fTechnicalText = new QLabel(fTechnicalPart);
  fTechnicalText->setWordWrap(true);
  fTechnicalText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  technical->addWidget(fErrorNumber);
  technical->addWidget(fTechnicalText);
  technical->addStretch(1);
  layout->addWidget(fTechnicalPart);
  // Hidden explicitly to match fIsExpanded, which starts false; otherwise it would appear together
  // with the dialog.
  fTechnicalPart->hide();

  // The layout must not impose sizes of its own: the two sizes are the window's limits.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  // Both limits have the same width, 460, so only the height can vary, from 150 to 260.
  setMinimumSize(kMIErrorPanelWidth, kMIErrorPanelCollapsedHeight);
  setMaximumSize(kMIErrorPanelWidth, kMIErrorPanelExpandedHeight);
  resize(minimumSize());

  connect(fDisclosure, &QToolButton::clicked, this, [this] { toggleSize(); });
  connect(fClose, &QPushButton::clicked, this, [this] { accept(); });
}

void MIErrorPanel::setTitle(const QString& text) { fTitle->setText(text); }
void MIErrorPanel::setNonTechnicalReason(const QString& text) { fNonTechnicalText->setText(text); }
void MIErrorPanel::setErrorNumber(const QString& text) { fErrorNumber->setText(text); }
void MIErrorPanel::setTechnicalReason(const QString& text) { fTechnicalText->setText(text); }
QString MIErrorPanel::titleText() const { return fTitle->text(); }
QString MIErrorPanel::nonTechnicalReasonText() const { return fNonTechnicalText->text(); }
QString MIErrorPanel::errorNumberText() const { return fErrorNumber->text(); }
QString MIErrorPanel::technicalReasonText() const { return fTechnicalText->text(); }

// The next size follows from the flag and not from the present height, so a window dragged to 200
// still jumps to one of the limits. A folded panel at (100, 80) becomes 460 x 260 at (100, 80),
// its lower edge 110 further down.
void MIErrorPanel::toggleSize() {
  const QRect old = geometry();
  // Read before the flag is flipped: an expanded panel goes to the minimum.
  const QSize size = fIsExpanded ? minimumSize() : maximumSize();
  fIsExpanded = !fIsExpanded;
  fTechnicalPart->setVisible(fIsExpanded);
  fDisclosure->setArrowType(fIsExpanded ? Qt::DownArrow : Qt::RightArrow);
  // Screen coordinates grow downwards: keeping the top-left corner keeps x and y.
  setGeometry(QRect(old.topLeft(), size));
}

// The panel lives on the stack and takes its widgets with it on return. The result of the modal
// loop is ignored because each way of closing means the same.
void MIRunErrorPanel(const QString& title, const QString& nonTechnicalReason, const QString& errorNumber,
                     const QString& technicalReason) {
  MIErrorPanel panel;
  panel.setTitle(title);
  panel.setNonTechnicalReason(nonTechnicalReason);
  panel.setErrorNumber(errorNumber);
  panel.setTechnicalReason(technicalReason);
  panel.runModal();
}
