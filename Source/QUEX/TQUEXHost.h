#pragma once

#include "Source/QUEX/VQUEXPluginClassSig.h"
#include "Zz/ZzArray.h"
#include "Zz/ZzSlowMap.h"

class QUEXMissingPluginReporter;
class QUEXObjectAccess;
class QUEXViewFactory;
class TVostWSObj;
class VQUEXPlugin;
class VQUEXPluginClass;
class VQUEXPluginSet;

// The single plug-in host: holds the loaded plug-in sets, finds a class again from an
// archived signature, makes instances, and keeps track of which open editor view shows
// which interface object. It owns its lists, not the sets, the classes or the views.
//
// All calls come from the interface thread.
class TQUEXHost {
 public:
  TQUEXHost();
  TQUEXHost(const TQUEXHost&) = delete;
  TQUEXHost& operator=(const TQUEXHost&) = delete;
  virtual ~TQUEXHost();

  // The engine's host overrides this to append the built-in effect set; this layer sits
  // below the effects and loads nothing by itself.
  virtual void LoadPluginSets();
  void AddPluginSet(VQUEXPluginSet* set);
  long GetNbPluginSets() const;
  VQUEXPluginSet* GetPluginSet(long index) const;
  // The sets in load order.
  const ZzArray<VQUEXPluginSet*>& GetPluginSets() const { return fPluginSets; }

  VQUEXPlugin* CreatePlugin(const VQUEXPluginClass* pluginClass) const;
  // The first compatible class, sets in load order, classes by index; null when none.
  VQUEXPluginClass* GetAudioPluginClassFromSig(const VQUEXPluginClassSig& archived) const;

  void SetMissingPluginReporter(QUEXMissingPluginReporter* reporter);
  void ComplainAboutMissingAudioPlugin(const VQUEXPluginClassSig& sig) const;

  void SetViewFactory(QUEXViewFactory* factory);
  void SetObjectAccess(QUEXObjectAccess* access);
  QUEXObjectAccess* GetObjectAccess() const { return fObjectAccess; }
  QUEXViewFactory* GetViewFactory() const { return fViewFactory; }

  // The class's own editor for the object, or the generic one; registered and bound to
  // this host. The caller places it in a window and calls DeleteView when that closes.
  void* CreateProcessorView(void* object);
  void* CreateRuroVudoriPluginView(void* object);
  void* GetProcessor(void* view) const;
  // The open editor of an object, null when its editor has closed or never opened.
  void* GetView(void* object) const;
  long GetNbObjectViewPairs() const;
  void SetValueFromView(void* view, long index, float value);
  void DeleteView(void* view);
  void CloseWindowForProcessor(TVostWSObj* wsObject);

 private:
  void* RegisterView(void* object, void* view);
  VQUEXPlugin* PluginOfObject(void* object) const;
  bool MirrorsWSObject(void* object, TVostWSObj* wsObject) const;

  ZzArray<VQUEXPluginSet*> fPluginSets;
  // Keys are interface objects; a value is null once the object's editor has closed.
  ZzSlowMap fObjectToView;
  ZzSlowMap fViewToObject;
  QUEXViewFactory* fViewFactory = nullptr;
  QUEXObjectAccess* fObjectAccess = nullptr;
  QUEXMissingPluginReporter* fMissingPluginReporter = nullptr;
};
