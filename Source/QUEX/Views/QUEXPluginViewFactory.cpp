#include "Source/QUEX/Views/QUEXPluginViewFactory.h"

#include <utility>

#include "Source/QUEX/Views/QUEXPluginView.h"

QUEXPluginViewFactory::QUEXPluginViewFactory(GenericViewMaker makeGenericView)
    : fMakeGenericView(std::move(makeGenericView)) {}

void* QUEXPluginViewFactory::CreateGenericView(void* object) {
  if (!fMakeGenericView) {
    return nullptr;
  }
  return QUEXPluginView::ToHandle(fMakeGenericView(object));
}

void QUEXPluginViewFactory::PostInit(void* view, TQUEXHost* host) {
  QUEXPluginView::FromHandle(view)->postInit(host);
}

void QUEXPluginViewFactory::CloseViewWindow(void* view) {
  QUEXPluginView::FromHandle(view)->window()->close();
}
