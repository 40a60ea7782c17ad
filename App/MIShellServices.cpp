#include "App/MIShellServices.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "Source/MI/Model/MIRunUserAction.h"
#include "Source/MI/Model/MITemporaryDirectory.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"

MIShellServices::MIShellServices() : fTemporaryDirectory(MITemporaryDirectory::temporaryDirectory()) {}

MIShellServices::~MIShellServices() = default;

void MIShellServices::clearAllSelections() {
  if (clearSelections) clearSelections();
}

void MIShellServices::redrawAllMainWindows() {
  if (redrawMainWindows) redrawMainWindows();
}

std::string MIShellServices::tempDirectory() {
  // Without a private folder nothing temporary is written: no shared, guessable place
  // stands in for it.
  return fTemporaryDirectory ? fTemporaryDirectory->path() : std::string();
}

void MIShellServices::postToMain(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !call) return;
  QMetaObject::invokeMethod(
      app, [call = std::move(call)] { MIRunUserAction(call); }, Qt::QueuedConnection);
}

void MIShellServices::sendNotification(unsigned long code, uint64_t receiverId, void* param) {
  if (handOver) handOver(code, receiverId, param);
}

bool MIShellServices::runAlert(const std::string& message, const std::string& defaultButton,
                               const std::string& alternateButton) {
  return ZzMessageBox(ZzString(""), ZzString(message.c_str()), ZzString(defaultButton.c_str()),
                      ZzString(alternateButton.c_str()), ZzString("")) == kZzMessageBoxDefaultButton;
}
