#pragma once

#include <functional>
#include <map>
#include <string>

#include "Source/QUEX/QUEXHostServices.h"

class QUEXPluginView;

// The view factory that the interface layer installs in the host: it makes the generic
// editor through the function it is given, the editors that plug-in classes bring along
// through the layouts added to it, and drives every view as a QUEXPluginView.
class QUEXPluginViewFactory : public QUEXViewFactory {
 public:
  using GenericViewMaker = std::function<QUEXPluginView*(void* object)>;
  using LayoutViewMaker =
      std::function<QUEXPluginView*(const VQUEXPluginClass& pluginClass, void* object)>;

  explicit QUEXPluginViewFactory(GenericViewMaker makeGenericView);
  // Uninstalls itself if it is the installed factory.
  ~QUEXPluginViewFactory() override;

  // Makes the editors of the layout of that name; a later maker replaces an earlier one.
  void AddLayout(const std::string& layoutName, LayoutViewMaker make);

  void* CreateGenericView(void* object) override;
  void* CreateLayoutView(const char* layoutName, const VQUEXPluginClass& pluginClass,
                         void* object) override;
  void PostInit(void* view, TQUEXHost* host) override;
  void CloseViewWindow(void* view) override;

 private:
  GenericViewMaker fMakeGenericView;
  std::map<std::string, LayoutViewMaker> fLayouts;
};
