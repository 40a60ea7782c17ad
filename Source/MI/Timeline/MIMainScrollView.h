#pragma once
// The timeline window's scroll view: the ruler above the timeline view, and per axis a zoom
// slider with a plus and a minus button beside the scroll bars. The sliders' values are
// zoom indexes (0 the farthest view). The vertical slider zooms at every index it passes;
// the horizontal one only previews while it is dragged and zooms when it is let go.

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

class MIRuler;
class MITimelineHost;
class MITopLevelContainerRep;
class QSlider;

// A borderless button that shows one picture, and another while it is held down.
class MIImageButton : public QAbstractButton {
public:
  MIImageButton(const QImage& normal, const QImage& pressed, QSize size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return fSize; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage fNormal;
  QImage fPressed;
  QSize fSize;
};

class MIMainScrollView : public QWidget {
public:
  // Shows `view` (a plain timeline view when null), which it then owns.
  explicit MIMainScrollView(MITopLevelContainerRep* view = nullptr, QWidget* parent = nullptr);
  ~MIMainScrollView() override;

  MITopLevelContainerRep* timelineView() const { return fView; }
  MIRuler* ruler() const { return fRuler; }
  // The window's side of the view, the ruler and the controls.
  void setHost(MITimelineHost* host);

  // Builds each axis's controls once; the constructor builds both.
  void makeVSliderAndButtons();
  void makeHSliderAndButtons();
  // The sliders show the view's zoom indexes.
  void updateZoomSliders();

  void vZoomSliderAction(int value);
  void vZoomPlusButtonAction();
  void vZoomMinusButtonAction();
  // While the slider is held the overview previews the index; on release the zoom changes.
  void hZoomSliderAction(int value);
  void hZoomPlusButtonAction();
  void hZoomMinusButtonAction();

  QSlider* fVZoomSlider = nullptr;
  MIImageButton* fVZoomPlusButton = nullptr;
  MIImageButton* fVZoomMinusButton = nullptr;
  QSlider* fHZoomSlider = nullptr;
  MIImageButton* fHZoomPlusButton = nullptr;
  MIImageButton* fHZoomMinusButton = nullptr;

private:
  void hZoomSliderReleased();

  MITopLevelContainerRep* fView = nullptr;
  MIRuler* fRuler = nullptr;
  MITimelineHost* fHost = nullptr;
};
