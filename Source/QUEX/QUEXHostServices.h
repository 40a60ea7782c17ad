#pragma once

#include "Source/QUEX/VQUEXPluginClassSig.h"

class QUEXRuroVudoriPreset;
class TQUEXHost;
class TVostWSObj;
class VQUEXPlugin;
class VQUEXPluginClass;

// The host lives in the engine, which links no interface toolkit; what it needs of the
// interface layer and of the document model reaches it through these small interfaces,
// installed by whoever owns those layers. Views and interface objects are opaque handles.

// Installed by the interface layer: makes and drives editor views.
class QUEXViewFactory {
 public:
  virtual ~QUEXViewFactory() = default;
  // The generic editor (the Ruro Vudori) for an interface object, or null.
  virtual void* CreateGenericView(void* object) = 0;
  // A plug-in class's own editor, built from the interface layer's layout of that name,
  // for an interface object; null when the layer has no such layout.
  virtual void* CreateLayoutView(const char* layoutName, const VQUEXPluginClass& pluginClass,
                                 void* object);
  // Binds a freshly registered view to the host.
  virtual void PostInit(void* view, TQUEXHost* host) = 0;
  // Closes the window that shows the view.
  virtual void CloseViewWindow(void* view) = 0;

  // The factory that plug-in classes with an editor of their own reach from CreateView:
  // they sit below the interface layer and cannot make a view themselves. The interface
  // layer installs its factory at start-up (null uninstalls); interface thread only.
  static void Install(QUEXViewFactory* factory);
  static QUEXViewFactory* Installed();
};

// Installed by the interface layer: from an interface object to the workspace object it
// mirrors, and from there to that object's real-time plug-in instance.
class QUEXObjectAccess {
 public:
  virtual ~QUEXObjectAccess() = default;
  virtual TVostWSObj* GetWSObject(void* object) const = 0;
  virtual VQUEXPlugin* GetPlugin(TVostWSObj* wsObject) const = 0;

  // What a plug-in's own editor needs of the document: the preset the workspace object
  // keeps for its plug-in (saved with the document; null when it has none), its
  // replacement (the workspace object takes the new preset and deletes the old one), and
  // the two marks of a change: the interface object modified, the document changed.
  // The defaults serve objects without a preset: a preset handed over is deleted.
  virtual QUEXRuroVudoriPreset* GetPluginPreset(TVostWSObj* wsObject) const;
  virtual void SetPluginPreset(TVostWSObj* wsObject, QUEXRuroVudoriPreset* preset);
  virtual void MarkModified(void* object);
  virtual void UpdateDocumentChangeCount(void* object);
};

// Installed by the engine: tells the user that a document names a plug-in class that is
// not installed.
class QUEXMissingPluginReporter {
 public:
  virtual ~QUEXMissingPluginReporter() = default;
  virtual void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig sig) = 0;
};
