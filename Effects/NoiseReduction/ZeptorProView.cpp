/*
 * Passes the host's calls on to the controller. The controller pointer is null until the layout
 * sets it, so each call tests it first.
 */
#include "Effects/NoiseReduction/ZeptorProView.h"

#include "Effects/NoiseReduction/ZeptorProViewController.h"

ZeptorProView::ZeptorProView(QWidget* parent) : QUEXPluginView(parent) {}

ZeptorProView::~ZeptorProView() = default;

// The base class is initialised first, as the controller's part already fills and reads the
// controls.
void ZeptorProView::postInit(TQUEXHost* host) {
  QUEXPluginView::postInit(host);
  if (viewController != nullptr) {
    viewController->postInit(host);
  }
}

QWidget* ZeptorProView::firstFocusControl() const {
  return viewController != nullptr ? viewController->firstFocusControl() : nullptr;
}

QUEXRuroVudoriPreset* ZeptorProView::getPreset() const {
  return viewController != nullptr ? viewController->getPreset() : nullptr;
}

void ZeptorProView::setPreset(QUEXRuroVudoriPreset* preset) {
  if (viewController != nullptr) {
    viewController->setPreset(preset);
  }
}
