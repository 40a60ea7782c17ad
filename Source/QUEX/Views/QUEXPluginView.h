#pragma once

#include <QWidget>

class TQUEXHost;

// The base of every effect editor view. The host knows views only as opaque handles; the
// handle of a view is always its QUEXPluginView pointer (see ToHandle and FromHandle).
class QUEXPluginView : public QWidget {
 public:
  explicit QUEXPluginView(QWidget* parent = nullptr);
  explicit QUEXPluginView(const QRect& frame, QWidget* parent = nullptr);
  ~QUEXPluginView() override;

  static void* ToHandle(QUEXPluginView* view) { return view; }
  static QUEXPluginView* FromHandle(void* handle) { return static_cast<QUEXPluginView*>(handle); }

  // Called by the host once the view is registered: learns which interface object it edits.
  virtual void postInit(TQUEXHost* host);
  // The interface object that the view edits (an opaque handle), null before postInit.
  void* getPlugin() const { return fPlugin; }
  TQUEXHost* getHost() const { return fHost; }
  // The control that takes the keyboard focus first; editors that have one name it.
  virtual QWidget* firstFocusControl() const;

 protected:
  void* fPlugin = nullptr;
  TQUEXHost* fHost = nullptr;
};
