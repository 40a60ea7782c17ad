#pragma once
// The engine's static facade, in the form the document model needs so far: the one plug-in
// host, the output player and the application services. Each is installed by whoever owns
// it (the engine's start-up, or a test) and is not owned here.

class MEApplicationServices;
class MECoreAudioPlayer;
class TQUEXHost;
class TVostDoc;

class TVostMediaEngine {
public:
  // The plug-in host; null until one is installed.
  static TQUEXHost* QUEXHost();
  static void SetQUEXHost(TQUEXHost* host);

  // The running output player, or null.
  static MECoreAudioPlayer* CoreAudioPlayer();
  static void SetCoreAudioPlayer(MECoreAudioPlayer* player);

  // The application's services, or null before the application installed them.
  static MEApplicationServices* ApplicationServices();
  static void SetApplicationServices(MEApplicationServices* services);

  // The open documents, which the output mixes: a document registers itself last in its
  // constructors and leaves first in its destructor.
  static void AddDoc(TVostDoc* doc);
  static void RemoveDoc(TVostDoc* doc);
  static bool HasDoc(const TVostDoc* doc);
  static long GetDocCount();
};
