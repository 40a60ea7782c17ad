#include "Source/Vost/VostEffectParameterDialog.h"

#include <atomic>

namespace {
// Installed once by the interface thread, read by it when an effect is configured.
std::atomic<VostEffectParameterDialog*> gDialog{nullptr};
} // namespace

void VostSetEffectParameterDialog(VostEffectParameterDialog* dialog)
{
  gDialog.store(dialog);
}

VostEffectParameterDialog* VostGetEffectParameterDialog()
{
  return gDialog.load();
}
