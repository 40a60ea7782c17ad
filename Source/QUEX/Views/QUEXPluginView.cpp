/*
 * Gives an effect editor view its frame and, once the host calls postInit, the host pointer and
 * the opaque processor handle it edits; a null host clears both.
 */
#include "Source/QUEX/Views/QUEXPluginView.h"

#include "Source/QUEX/TQUEXHost.h"

QUEXPluginView::QUEXPluginView(QWidget* parent) : QWidget(parent) {}

QUEXPluginView::QUEXPluginView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setGeometry(frame);
}

QUEXPluginView::~QUEXPluginView() = default;

void QUEXPluginView::postInit(TQUEXHost* host) {
  fHost = host;
  fPlugin = host != nullptr ? host->GetProcessor(ToHandle(this)) : nullptr;
}

QWidget* QUEXPluginView::firstFocusControl() const { return nullptr; }
