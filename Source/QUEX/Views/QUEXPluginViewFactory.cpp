/*
 * Makes editor views through the stored maker functions and passes them out as opaque handles,
 * then turns those handles back into views to start or close them. A missing or empty maker gives
 * null instead of a call.
 */
#include "Source/QUEX/Views/QUEXPluginViewFactory.h"

#include <utility>

#include "Source/QUEX/Views/QUEXPluginView.h"

QUEXPluginViewFactory::QUEXPluginViewFactory(GenericViewMaker makeGenericView)
    : fMakeGenericView(std::move(makeGenericView)) {}

QUEXPluginViewFactory::~QUEXPluginViewFactory() {
  // Another factory may have been installed since; clearing the slot then would remove that one.
  if (Installed() == this) {
    Install(nullptr);
  }
}

void QUEXPluginViewFactory::AddLayout(const std::string& layoutName, LayoutViewMaker make) {
  fLayouts[layoutName] = std::move(make);
}

void* QUEXPluginViewFactory::CreateGenericView(void* object) {
  if (!fMakeGenericView) {
    return nullptr;
  }
  return QUEXPluginView::ToHandle(fMakeGenericView(object));
}

void* QUEXPluginViewFactory::CreateLayoutView(const char* layoutName,
                                              const VQUEXPluginClass& pluginClass, void* object) {
  if (layoutName == nullptr) {
    return nullptr;
  }
  const auto found = fLayouts.find(layoutName);
  if (found == fLayouts.end() || !found->second) {
    return nullptr;
  }
  return QUEXPluginView::ToHandle(found->second(pluginClass, object));
}

void QUEXPluginViewFactory::PostInit(void* view, TQUEXHost* host) {
  QUEXPluginView::FromHandle(view)->postInit(host);
}

void QUEXPluginViewFactory::CloseViewWindow(void* view) {
  // window() is the top-level widget around the view, so the whole editor window closes and not
  // just the embedded view.
  QUEXPluginView::FromHandle(view)->window()->close();
}
