#pragma once

#include <functional>

#include "Source/QUEX/QUEXHostServices.h"

class QUEXPluginView;

// The view factory that the interface layer installs in the host: it makes the generic
// editor through the function it is given and drives every view as a QUEXPluginView.
class QUEXPluginViewFactory : public QUEXViewFactory {
 public:
  using GenericViewMaker = std::function<QUEXPluginView*(void* object)>;

  explicit QUEXPluginViewFactory(GenericViewMaker makeGenericView);

  void* CreateGenericView(void* object) override;
  void PostInit(void* view, TQUEXHost* host) override;
  void CloseViewWindow(void* view) override;

 private:
  GenericViewMaker fMakeGenericView;
};
