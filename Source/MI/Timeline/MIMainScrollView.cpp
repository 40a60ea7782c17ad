/*
 * Stacks the ruler above the timeline view and places the two zoom controls among the view's
 * scroll bars. The view holds the zoom: sliders and buttons only ask it to change, and
 * updateZoomSliders() reads its indices back into the sliders with their signals blocked, so that
 * no loop arises. A drag of the horizontal slider is the exception, as it only previews through
 * the host until the slider is released.
 */
#include "Source/MI/Timeline/MIMainScrollView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

// The button takes no keyboard focus, so a click leaves the focus where it was, and without
// auto-repeat a held button gives one click.
MIImageButton::MIImageButton(const QImage& normal, const QImage& pressed, QSize size, QWidget* parent)
    : QAbstractButton(parent), fNormal(normal), fPressed(pressed), fSize(size) {
  setFixedSize(size);
  setFocusPolicy(Qt::NoFocus);
  setAutoRepeat(false);
}

// Stretches the picture for the current state over the whole button. A null picture paints
// nothing, and the pressed state does not fall back to the normal picture.
void MIImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage& image = isDown() ? fPressed : fNormal;
  if (!image.isNull())
    painter.drawImage(rect(), image);
}

// Makes a view of its own when given none. Either way the view becomes a child of this widget,
// which then deletes it, so the caller must not keep it beyond this widget's life.
MIMainScrollView::MIMainScrollView(MITopLevelContainerRep* view, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MIMainScrollView"));
  fView = view != nullptr ? view : new MITopLevelContainerRep;
  fView->setParent(this);
  fView->setObjectName(QStringLiteral("fTopLevelContainerView"));
  fRuler = new MIRuler(this);
  fRuler->setObjectName(QStringLiteral("fRuler"));
  fRuler->setTopLevelContainerView(fView);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(fRuler, 0, 0);
  layout->addWidget(fView, 1, 0);
  makeVSliderAndButtons();
  makeHSliderAndButtons();
  // Registered once the sliders exist; the direct call after it replaces their default values with
  // the view's present indices.
  fView->addZoomObserver([this] { updateZoomSliders(); });
  updateZoomSliders();
}

// Left to QWidget's destructor, the ruler could be deleted after the view and would then unhook
// itself from an object already gone. Deleting a child also takes it off its parent's list, so it
// is not deleted twice.
MIMainScrollView::~MIMainScrollView() {
  // The ruler goes first: it unhooks itself from the view it follows.
  delete fRuler;
  fRuler = nullptr;
}

// The host is kept here for the zoom preview and passed on to both children. It may be null: the
// preview calls test for that.
void MIMainScrollView::setHost(MITimelineHost* host) {
  fHost = host;
  fView->setHost(host);
  fRuler->setHost(host);
}

void MIMainScrollView::makeVSliderAndButtons() {
  if (fVZoomSlider != nullptr)
    return;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The vertical pair shows the "bt-" pictures on zoom in and the "bt+" ones on zoom out.
  fVZoomPlusButton = new MIImageButton(MIImageController::imageNamed("bt-_horiz_gris"),
                                       MIImageController::imageNamed("bt-_horiz_bleu"), QSize(16, 10));
  fVZoomPlusButton->setObjectName(QStringLiteral("fVZoomPlusButton"));
  fVZoomSlider = new QSlider(Qt::Vertical);
  fVZoomSlider->setObjectName(QStringLiteral("fVZoomSlider"));
  // The range is set before the value because QSlider clamps a value to its current range. The
  // last index is the count minus 1.
  fVZoomSlider->setRange(0, static_cast<int>(kMINbVZoomIndices) - 1);
  fVZoomSlider->setValue(static_cast<int>(kMIDefaultVZoomIndex));
  fVZoomSlider->setTickPosition(QSlider::TicksBothSides);
  fVZoomSlider->setTickInterval(1);
  fVZoomSlider->setPageStep(1);
  fVZoomSlider->setFixedSize(12, 100);
  fVZoomSlider->setFocusPolicy(Qt::NoFocus);
  fVZoomMinusButton = new MIImageButton(MIImageController::imageNamed("bt+_horiz_gris"),
                                        MIImageController::imageNamed("bt+_horiz_bleu"), QSize(16, 10));
  fVZoomMinusButton->setObjectName(QStringLiteral("fVZoomMinusButton"));
  column->addWidget(fVZoomPlusButton, 0, Qt::AlignHCenter);
  column->addWidget(fVZoomSlider, 0, Qt::AlignHCenter);
  column->addWidget(fVZoomMinusButton, 0, Qt::AlignHCenter);
  // The size hint is right only once the slider and both buttons are in the layout.
  box->setFixedSize(box->sizeHint());
  fView->addScrollBarWidget(box, Qt::AlignBottom);
  // Connected after the initial setValue(), so building the slider does not change the view's
  // zoom.
  QObject::connect(fVZoomSlider, &QSlider::valueChanged, this, [this](int v) { vZoomSliderAction(v); });
  QObject::connect(fVZoomPlusButton, &QAbstractButton::clicked, this, [this] { vZoomPlusButtonAction(); });
  QObject::connect(fVZoomMinusButton, &QAbstractButton::clicked, this, [this] { vZoomMinusButtonAction(); });
}

void MIMainScrollView::makeHSliderAndButtons() {
  if (fHZoomSlider != nullptr)
    return;
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  fHZoomMinusButton = new MIImageButton(MIImageController::imageNamed("bt-_vert_gris"),
                                        MIImageController::imageNamed("bt-_vert_bleu"), QSize(10, 16));
  fHZoomMinusButton->setObjectName(QStringLiteral("fHZoomMinusButton"));
  fHZoomSlider = new QSlider(Qt::Horizontal);
  fHZoomSlider->setObjectName(QStringLiteral("fHZoomSlider"));
  fHZoomSlider->setRange(0, static_cast<int>(kMINbHZoomIndices) - 1);
  fHZoomSlider->setValue(static_cast<int>(kMIDefaultHZoomIndex));
  fHZoomSlider->setTickPosition(QSlider::NoTicks);
  fHZoomSlider->setFixedSize(100, 16);
  fHZoomSlider->setFocusPolicy(Qt::NoFocus);
  fHZoomPlusButton = new MIImageButton(MIImageController::imageNamed("bt+_vert_gris"),
                                       MIImageController::imageNamed("bt+_vert_bleu"), QSize(10, 16));
  fHZoomPlusButton->setObjectName(QStringLiteral("fHZoomPlusButton"));
  row->addWidget(fHZoomMinusButton);
  row->addWidget(fHZoomSlider);
  row->addWidget(fHZoomPlusButton);
  box->setFixedSize(box->sizeHint());
  fView->addScrollBarWidget(box, Qt::AlignLeft);
  QObject::connect(fHZoomSlider, &QSlider::valueChanged, this, [this](int v) { hZoomSliderAction(v); });
  // Only the horizontal slider needs the release: its drag is a preview, and the zoom is applied
  // here at the end.
  QObject::connect(fHZoomSlider, &QSlider::sliderReleased, this, [this] { hZoomSliderReleased(); });
  QObject::connect(fHZoomPlusButton, &QAbstractButton::clicked, this, [this] { hZoomPlusButtonAction(); });
  QObject::connect(fHZoomMinusButton, &QAbstractButton::clicked, this, [this] { hZoomMinusButtonAction(); });
}

void MIMainScrollView::updateZoomSliders() {
  if (fHZoomSlider != nullptr) {
    // Without the blocker, setValue() would emit valueChanged and send the zoom back to the view
    // that has just reported it. The slider still redraws itself.
    const QSignalBlocker block(fHZoomSlider);
    fHZoomSlider->setValue(static_cast<int>(fView->hZoomIndex()));
  }
  if (fVZoomSlider != nullptr) {
    const QSignalBlocker block(fVZoomSlider);
    fVZoomSlider->setValue(static_cast<int>(fView->vZoomIndex()));
  }
}

void MIMainScrollView::vZoomSliderAction(int value) {
  // The test must precede the cast, which would turn -1 into 4294967295.
  if (value >= 0)
    fView->setVZoom(static_cast<uint32_t>(value));
}

void MIMainScrollView::vZoomPlusButtonAction() { fView->vZoomIn(); }
void MIMainScrollView::vZoomMinusButtonAction() { fView->vZoomOut(); }
void MIMainScrollView::hZoomPlusButtonAction() { fView->hZoomIn(); }
void MIMainScrollView::hZoomMinusButtonAction() { fView->hZoomOut(); }

void MIMainScrollView::hZoomSliderAction(int value) {
  if (value < 0)
    return;
  // QSlider emits valueChanged throughout a drag by default. Each step goes to the host as a
  // preview and the view stays as it is; with no host, nothing happens until the release.
  if (fHZoomSlider != nullptr && fHZoomSlider->isSliderDown()) {
    if (fHost != nullptr)
      fHost->previewHZoom(static_cast<uint32_t>(value));
    return;
  }
  // A click on the groove or a key moves the slider without a drag: it applies at once.
  fView->setHZoom(static_cast<uint32_t>(value));
}

// Ends the preview before the real zoom is applied, then reads the index back, so the slider shows
// what the view holds even if that differs from the value asked for.
void MIMainScrollView::hZoomSliderReleased() {
  if (fHost != nullptr)
    fHost->previewHZoom(std::nullopt);
  fView->setHZoom(static_cast<uint32_t>(fHZoomSlider->value()));
  updateZoomSliders();
}
