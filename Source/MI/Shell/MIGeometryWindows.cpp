#include "Source/MI/Shell/MIGeometryWindows.h"

#include <QDialog>

std::unique_ptr<QDialog> CreateNewClipSheetWindow(NSPoint /*origin*/, const QString& /*title*/) {
  auto window = std::make_unique<QDialog>();
  // A sheet blocks only the window it is attached to.
  window->setWindowModality(Qt::WindowModal);
  // Titled, closable and resizable; no minimise or maximise button.
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window->resize(kMINewClipSheetContentWidth, kMINewClipSheetContentHeight);
  return window;
}
