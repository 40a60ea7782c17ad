#pragma once
// A private JACK server with the dummy driver for device tests: no sound card, no D-Bus,
// no real-time rights needed. The device layer is pointed at it through
// JACK_DEFAULT_SERVER and rescanned; Stop leaves the device layer before the server goes.
#include <sys/types.h>

#include <string>

class JackTestServer {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kPeriod = 256;
  static constexpr const char* kSystemDeviceUID = "JACK Audio Connection Kit:system";

  // A server whose period is `period` frames; a real-time one (which needs the right to
  // real-time scheduling) runs its clients' process threads at real-time priority.
  // `captures` capture ports (0: the driver's own number).
  explicit JackTestServer(int period = kPeriod, bool realtime = false, int captures = 0)
      : fPeriod(period), fRealtime(realtime), fCaptures(captures) {}
  ~JackTestServer();
  // Starts jackd and waits until it answers; `why` tells what failed.
  bool Start(std::string& why);
  void Stop();
  const std::string& Name() const { return fName; }

 private:
  enum class Outcome { kStarted, kExitedAtStart, kNotListed, kNoAnswer, kFailed };

  Outcome StartOnce(std::string& why);
  Outcome WaitUntilAnswering(std::string& why);

  int fPeriod;
  bool fRealtime;
  int fCaptures;
  pid_t fPid = -1;
  std::string fName;
};
