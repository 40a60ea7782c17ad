#pragma once

#include "Source/QUEX/Views/QUEXPluginView.h"

class QUEXRuroVudoriPreset;
class ZeptorProViewController;

// The noise-reduction plug-in's own editor view. Its subviews are laid out by the layout
// that the class names and are driven by the controller, which the view owns; the view
// only forwards the host's calls to it.
class ZeptorProView : public QUEXPluginView {
 public:
  explicit ZeptorProView(QWidget* parent = nullptr);
  ~ZeptorProView() override;

  void postInit(TQUEXHost* host) override;
  QWidget* firstFocusControl() const override;
  QUEXRuroVudoriPreset* getPreset() const;
  void setPreset(QUEXRuroVudoriPreset* preset);

  // Set by the layout.
  ZeptorProViewController* viewController = nullptr;
};
