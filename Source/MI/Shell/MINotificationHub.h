#pragma once
// The interface's notifications as typed Qt signals. The model posts its notifications
// by name on MINotificationCenter::Default(); the hub re-sends each post as
// notificationPosted and, for the names it knows, as the typed signal. Widgets that own a
// notification (the document controller, the transport, the mixer, the font manager)
// emit its signal here directly. The names are those of MINotificationNames.h.

#include <QObject>
#include <QString>

#include <cstdint>

class MINotificationCenter;

class MINotificationHub : public QObject {
  Q_OBJECT

public:
  // The application's hub, made on first use and owned by the application object. GUI
  // thread only; null while there is no application object.
  static MINotificationHub* instance();

  // A hub that forwards the posts of the given center.
  explicit MINotificationHub(MINotificationCenter& center, QObject* parent = nullptr);
  ~MINotificationHub() override;

signals:
  // Every post of the center, known name or not.
  void notificationPosted(const QString& name, const void* object);

  // "Selection Changed": the selection whose content or bounds changed.
  void selectionChanged(const void* selection);
  // The document controller's three notifications; the document concerned (null for no
  // current document).
  void documentAdded(QObject* document);
  void documentRemoved(QObject* document);
  void currentDocumentChanged(QObject* document);
  // Playback of a document started or stopped.
  void movieStartedPlaying(QObject* document);
  void movieStoppedPlaying(QObject* document);
  // A playback-quality switch of the preferences was set (even to the same value).
  void highQualityChanged(const void* preferences);
  void singleFieldChanged(const void* preferences);
  // A real output was renamed; the mixer strip.
  void mixerLabelChanged(QObject* strip);
  // A font was selected; the font manager.
  void selectedFontChanged(QObject* fontManager);

private:
  void forward(const std::string& name, const void* object);

  MINotificationCenter& fCenter;
  uint64_t fObserver = 0;
};
