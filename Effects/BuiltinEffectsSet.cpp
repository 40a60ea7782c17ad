#include "Effects/BuiltinEffectsSet.h"

#include "Effects/DoubleChorus.h"
#include "Effects/DubDelay.h"
#include "Effects/Echo.h"
#include "Effects/EchoTranz.h"
#include "Effects/Exciter.h"
#include "Effects/Morvel.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

using ClassMaker = std::unique_ptr<VQUEXPluginClass> (*)();

template <class PluginClass>
std::unique_ptr<VQUEXPluginClass> Make() {
  return std::make_unique<PluginClass>();
}

// The order in which the classes are created and listed.
constexpr ClassMaker kClassMakers[] = {
    &Make<DoubleChorusPluginClass>,
    &Make<EchoPluginClass>,
    &Make<EchoTranzPluginClass>,
    &Make<ExciterPluginClass>,
    &Make<MorvelPluginClass>,
    &Make<DubDelayPluginClass>,
};

}  // namespace

BuiltinEffectsSet::BuiltinEffectsSet() {
  for (ClassMaker make : kClassMakers) {
    fClasses[fCount++] = make();
  }
}

BuiltinEffectsSet::~BuiltinEffectsSet() = default;

long BuiltinEffectsSet::GetNbPluginClasses() const { return fCount; }

VQUEXPluginClass* BuiltinEffectsSet::GetPluginClass(long index) const {
  if (index < 0 || index >= fCount) {
    return nullptr;
  }
  return fClasses[index].get();
}
