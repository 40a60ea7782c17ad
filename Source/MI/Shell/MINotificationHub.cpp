/*
 * Bridges a name-based notification center to Qt signals: one observer, registered at construction
 * and removed at destruction, passes each post to forward(), which emits the generic signal first
 * and then at most one typed signal.
 */
#include "Source/MI/Shell/MINotificationHub.h"

#include <QCoreApplication>
#include <QPointer>


#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"

MINotificationHub* MINotificationHub::instance() {
  static QPointer<MINotificationHub> hub;
  // The application object owns the hub and deletes it with itself. The QPointer then reads null,
  // so a later application object gets a new hub instead of a dangling pointer.
  if (hub.isNull() && QCoreApplication::instance() != nullptr)
    hub = new MINotificationHub(MINotificationCenter::Default(), QCoreApplication::instance());
  return hub.data();
}

MINotificationHub::MINotificationHub(MINotificationCenter& center, QObject* parent)
    : QObject(parent), fCenter(center) {
  fObserver = fCenter.addObserver({}, [this](const std::string& name, const void* object) { forward(name, object); });
}

MINotificationHub::~MINotificationHub() { fCenter.removeObserver(fObserver); }

void MINotificationHub::forward(const std::string& name, const void* object) {
  emit notificationPosted(QString::fromStdString(name), object);
  // Only the names whose object the model can post: the others carry interface objects,
  // which their owners hand to the typed signals themselves.
  if (name == ZOVSelectionChangedNotification)
    emit selectionChanged(object);
  else if (name == MIHighQualityHasChangedNotification)
    emit highQualityChanged(object);
  else if (name == MISingleFieldHasChangedNotification)
    emit singleFieldChanged(object);
}
