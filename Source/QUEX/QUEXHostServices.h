#pragma once

#include "Source/QUEX/VQUEXPluginClassSig.h"

class TQUEXHost;
class TVostWSObj;
class VQUEXPlugin;

// The host lives in the engine, which links no interface toolkit; what it needs of the
// interface layer and of the document model reaches it through these small interfaces,
// installed by whoever owns those layers. Views and interface objects are opaque handles.

// Installed by the interface layer: makes and drives editor views.
class QUEXViewFactory {
 public:
  virtual ~QUEXViewFactory() = default;
  // The generic editor (the Ruro Vudori) for an interface object, or null.
  virtual void* CreateGenericView(void* object) = 0;
  // Binds a freshly registered view to the host.
  virtual void PostInit(void* view, TQUEXHost* host) = 0;
  // Closes the window that shows the view.
  virtual void CloseViewWindow(void* view) = 0;
};

// Installed by the interface layer: from an interface object to the workspace object it
// mirrors, and from there to that object's real-time plug-in instance.
class QUEXObjectAccess {
 public:
  virtual ~QUEXObjectAccess() = default;
  virtual TVostWSObj* GetWSObject(void* object) const = 0;
  virtual VQUEXPlugin* GetPlugin(TVostWSObj* wsObject) const = 0;
};

// Installed by the engine: tells the user that a document names a plug-in class that is
// not installed.
class QUEXMissingPluginReporter {
 public:
  virtual ~QUEXMissingPluginReporter() = default;
  virtual void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig sig) = 0;
};
