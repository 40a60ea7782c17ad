#include "Source/QUEX/TQUEXHost.h"

#include <algorithm>
#include <vector>

#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/QUEX/VQUEXPluginSet.h"

TQUEXHost::TQUEXHost() = default;

TQUEXHost::~TQUEXHost() = default;

void TQUEXHost::LoadPluginSets() {}

void TQUEXHost::AddPluginSet(VQUEXPluginSet* set) {
  if (set != nullptr) {
    fPluginSets.AddItem(set);
  }
}

long TQUEXHost::GetNbPluginSets() const { return fPluginSets.CountItems(); }

VQUEXPluginSet* TQUEXHost::GetPluginSet(long index) const {
  if (index < 0 || index >= GetNbPluginSets()) {
    return nullptr;
  }
  return fPluginSets[index];
}

VQUEXPlugin* TQUEXHost::CreatePlugin(const VQUEXPluginClass* pluginClass) const {
  return pluginClass->CreatePlugin();
}

VQUEXPluginClass* TQUEXHost::GetAudioPluginClassFromSig(const VQUEXPluginClassSig& archived) const {
  for (VQUEXPluginSet* set : fPluginSets) {
    const long count = set->GetNbPluginClasses();
    for (long i = 0; i < count; ++i) {
      VQUEXPluginClass* candidate = set->GetPluginClass(i);
      if (candidate != nullptr && candidate->GetSig().IsCompatibleWithArchivedPluginSig(archived)) {
        return candidate;
      }
    }
  }
  return nullptr;
}

void TQUEXHost::SetMissingPluginReporter(QUEXMissingPluginReporter* reporter) {
  fMissingPluginReporter = reporter;
}

void TQUEXHost::ComplainAboutMissingAudioPlugin(const VQUEXPluginClassSig& sig) const {
  if (fMissingPluginReporter != nullptr) {
    fMissingPluginReporter->ComplainAboutMissingAudioPlugin(sig);
  }
}

void TQUEXHost::SetViewFactory(QUEXViewFactory* factory) { fViewFactory = factory; }

void TQUEXHost::SetObjectAccess(QUEXObjectAccess* access) { fObjectAccess = access; }

VQUEXPlugin* TQUEXHost::PluginOfObject(void* object) const {
  if (fObjectAccess == nullptr || object == nullptr) {
    return nullptr;
  }
  TVostWSObj* wsObject = fObjectAccess->GetWSObject(object);
  if (wsObject == nullptr) {
    return nullptr;
  }
  return fObjectAccess->GetPlugin(wsObject);
}

void* TQUEXHost::CreateProcessorView(void* object) {
  if (object == nullptr) {
    return nullptr;
  }
  void* view = nullptr;
  if (const VQUEXPlugin* plugin = PluginOfObject(object)) {
    view = plugin->GetPluginClass()->CreateView(object);
  }
  if (view == nullptr) {
    return CreateRuroVudoriPluginView(object);
  }
  return RegisterView(object, view);
}

void* TQUEXHost::CreateRuroVudoriPluginView(void* object) {
  if (fViewFactory == nullptr || object == nullptr) {
    return nullptr;
  }
  return RegisterView(object, fViewFactory->CreateGenericView(object));
}

void* TQUEXHost::RegisterView(void* object, void* view) {
  if (view == nullptr) {
    return nullptr;
  }
  fObjectToView.SetValueForKey(object, view);
  fViewToObject.SetValueForKey(view, object);
  if (fViewFactory != nullptr) {
    fViewFactory->PostInit(view, this);
  }
  return view;
}

void* TQUEXHost::GetProcessor(void* view) const { return fViewToObject.GetValueForKey(view); }

void TQUEXHost::SetValueFromView(void* view, long index, float value) {
  if (VQUEXPlugin* plugin = PluginOfObject(GetProcessor(view))) {
    plugin->SetParamValue(index, value);
  }
}

void* TQUEXHost::GetView(void* object) const { return fObjectToView.GetValueForKey(object); }

long TQUEXHost::GetNbObjectViewPairs() const { return fObjectToView.GetNbPairs(); }

void TQUEXHost::DeleteView(void* view) {
  void* object = GetProcessor(view);
  if (object == nullptr) {
    return;
  }
  fViewToObject.DeletePairForKey(view);
  // The object keeps its pair with no view; opening its editor again fills it. A stale
  // editor of an object that was opened again leaves the newer view in place, or removing
  // the object would no longer close the newer editor.
  if (GetView(object) == view) {
    fObjectToView.SetValueForKey(object, nullptr);
  }
}

void TQUEXHost::CloseWindowForProcessor(TVostWSObj* wsObject) {
  if (fObjectAccess == nullptr || fViewFactory == nullptr || wsObject == nullptr) {
    return;
  }
  // Views of the object in the object's pair order first, then older editors of the same
  // object that were never closed, so no editor outlives the object it edits.
  // A key whose editor has closed may name an interface object that is gone by now, so
  // only keys with a view are asked for their workspace object.
  std::vector<void*> toClose;
  for (long i = 0; i < fObjectToView.GetNbPairs(); ++i) {
    void* view = fObjectToView.GetValue(i);
    if (view != nullptr && MirrorsWSObject(fObjectToView.GetKey(i), wsObject)) {
      toClose.push_back(view);
    }
  }
  for (long i = 0; i < fViewToObject.GetNbPairs(); ++i) {
    void* view = fViewToObject.GetKey(i);
    const bool listed = std::find(toClose.begin(), toClose.end(), view) != toClose.end();
    if (!listed && MirrorsWSObject(fViewToObject.GetValue(i), wsObject)) {
      toClose.push_back(view);
    }
  }
  // Closing a window calls back into DeleteView and may take other views with it, so each
  // view is closed only while it is still registered.
  for (void* view : toClose) {
    if (GetProcessor(view) != nullptr) {
      fViewFactory->CloseViewWindow(view);
    }
  }
}

bool TQUEXHost::MirrorsWSObject(void* object, TVostWSObj* wsObject) const {
  return object != nullptr && fObjectAccess->GetWSObject(object) == wsObject;
}
