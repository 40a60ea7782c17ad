/*
 * Keeps the installed view factory in one atomic pointer and gives the optional services default
 * bodies that supply no view or preset and ignore change marks.
 */
#include "Source/QUEX/QUEXHostServices.h"

#include <atomic>

#include "Source/QUEX/QUEXRuroVudoriPreset.h"

namespace {

std::atomic<QUEXViewFactory*> gInstalledViewFactory{nullptr};

}  // namespace

void* QUEXViewFactory::CreateLayoutView(const char*, const VQUEXPluginClass&, void*) {
  return nullptr;
}

void QUEXViewFactory::Install(QUEXViewFactory* factory) {
  // Release pairs with the acquire in Installed, so a reader that gets the pointer also sees the
  // factory's earlier writes.
  gInstalledViewFactory.store(factory, std::memory_order_release);
}

QUEXViewFactory* QUEXViewFactory::Installed() {
  return gInstalledViewFactory.load(std::memory_order_acquire);
}

QUEXRuroVudoriPreset* QUEXObjectAccess::GetPluginPreset(TVostWSObj*) const { return nullptr; }

void QUEXObjectAccess::SetPluginPreset(TVostWSObj*, QUEXRuroVudoriPreset* preset) { delete preset; }

void QUEXObjectAccess::MarkModified(void*) {}

void QUEXObjectAccess::UpdateDocumentChangeCount(void*) {}
