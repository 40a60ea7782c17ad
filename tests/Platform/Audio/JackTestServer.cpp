#include "JackTestServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <portaudio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioHardware.h"

extern char** environ;

// libjack keeps its metadata in Berkeley DB, which leaves a few blocks behind now and then.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdb\n"; }

namespace {

void QuietJackError(const char*) {}

bool HasPorts(jack_client_t* client, const char* prefix) {
  const char** ports = jack_get_ports(client, prefix, nullptr, 0);
  const bool found = ports != nullptr && ports[0] != nullptr;
  if (ports != nullptr) jack_free(ports);
  return found;
}

bool ChildExited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a client of the server sees, asked the way PortAudio's JACK host asks (the server
// named by JACK_DEFAULT_SERVER, never started): whether it opens, in how long, and whether
// it lists the system ports and can be activated.
std::string JackClientView() {
  const auto start = std::chrono::steady_clock::now();
  jack_status_t status{};
  jack_client_t* client = jack_client_open("strovane-check", JackNoStartServer, &status);
  char text[160];
  if (client == nullptr) {
    std::snprintf(text, sizeof text, "a client does not open (status 0x%x, %.1f s)",
                  unsigned(status), SecondsSince(start));
    return text;
  }
  const bool ports = HasPorts(client, "system:playback_") && HasPorts(client, "system:capture_");
  const int activated = jack_activate(client);
  std::snprintf(text, sizeof text, "a client opens in %.1f s, %s the system ports, activates: %d",
                SecondsSince(start), ports ? "sees" : "does not see", activated);
  jack_client_close(client);
  return text;
}

// What PortAudio makes of the server when it starts on its own.
std::string PortAudioView() {
  AudioHardware::Terminate();
  const PaError err = Pa_Initialize();
  if (err != paNoError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    return std::string("PortAudio does not start: ") + Pa_GetErrorText(err) + " (host: " +
           (host != nullptr && host->errorText != nullptr ? host->errorText : "") + ")";
  }
  const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
  const PaHostApiInfo* info = jack >= 0 ? Pa_GetHostApiInfo(jack) : nullptr;
  std::string view = "PortAudio has no JACK host";
  if (info != nullptr) {
    view = "PortAudio's JACK host lists " + std::to_string(info->deviceCount) +
           (info->deviceCount == 1 ? " device" : " devices");
  }
  Pa_Terminate();
  return view;
}

}  // namespace

JackTestServer::~JackTestServer() { Stop(); }

// Several test processes start servers at once, and jackd sometimes gives up at start while
// another one sets up its shared registry; a server that exited at once is started again.
// A server whose device PortAudio does not list, or that never answered (a loaded machine
// running sanitized tests beside end-to-end runs), is started once more, and what was seen
// of the first one is kept in `why`.
bool JackTestServer::Start(std::string& why) {
  std::string firstMiss;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const Outcome outcome = StartOnce(why);
    if (outcome == Outcome::kStarted) return true;
    if ((outcome == Outcome::kNotListed || outcome == Outcome::kNoAnswer) && firstMiss.empty()) {
      firstMiss = why + "; started again: ";
    } else if (outcome == Outcome::kExitedAtStart) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200 * (attempt + 1)));
    } else {
      break;
    }
  }
  why = firstMiss + why;
  return false;
}

JackTestServer::Outcome JackTestServer::StartOnce(std::string& why) {
  fName = "strovane-test-" + std::to_string(getpid());
  const std::string rate = std::to_string(kSampleRate);
  const std::string period = std::to_string(fPeriod);
  std::vector<std::string> args = {"jackd", fRealtime ? "--realtime" : "--no-realtime", "-n", fName,
                                   "-d", "dummy", "-r", rate, "-p", period};
  if (fCaptures > 0) {
    args.push_back("-C");
    args.push_back(std::to_string(fCaptures));
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int err = posix_spawnp(&fPid, "jackd", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    fPid = -1;
    why = "jackd could not be started";
    return Outcome::kFailed;
  }
  if (const Outcome answer = WaitUntilAnswering(why); answer != Outcome::kStarted) {
    Stop();
    return answer;
  }
  setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  // Listing can still miss the server's device on a loaded machine; look again briefly.
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(5);
  AudioDeviceID device = 0;
  int scans = 0;
  do {
    AudioHardware::Rescan();
    ++scans;
    if (AudioHardware::GetDeviceForUID(kSystemDeviceUID, device) == kAudioStatusOK)
      return Outcome::kStarted;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  char scanned[80];
  std::snprintf(scanned, sizeof scanned, " after %d scans over %.1f s", scans, SecondsSince(start));
  const bool exited = ChildExited(fPid);
  if (exited) fPid = -1;
  why = std::string("the JACK server's system device is not listed") + scanned + " (jackd " + (exited ? "has exited" : "runs") + "; " +
        JackClientView() + "; " + PortAudioView() + ")";
  Stop();
  return Outcome::kNotListed;
}

JackTestServer::Outcome JackTestServer::WaitUntilAnswering(std::string& why) {
  jack_set_error_function(QuietJackError);
  jack_set_info_function(QuietJackError);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(20);
  int opened = 0;
  jack_status_t lastStatus{};
  while (std::chrono::steady_clock::now() < deadline) {
    if (ChildExited(fPid)) {
      fPid = -1;
      why = "jackd exited at start";
      return Outcome::kExitedAtStart;
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        "strovane-ready", jack_options_t(JackNoStartServer | JackServerName), &status,
        fName.c_str());
    lastStatus = status;
    if (client != nullptr) {
      ++opened;
      // The server answers before its driver has registered the system ports.
      const bool ready = HasPorts(client, "system:playback_") && HasPorts(client, "system:capture_");
      jack_client_close(client);
      if (ready) return Outcome::kStarted;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool exited = ChildExited(fPid);
  if (exited) fPid = -1;
  char text[160];
  std::snprintf(text, sizeof text,
                "jackd did not answer within %.0f s (%d clients opened without the system ports; "
                "last status 0x%x; jackd %s)",
                SecondsSince(start), opened, unsigned(lastStatus), exited ? "has exited" : "runs");
  why = text;
  return Outcome::kNoAnswer;
}

void JackTestServer::Stop() {
  AudioHardware::Terminate();
  if (fPid <= 0) return;
  kill(fPid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ChildExited(fPid)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(fPid, SIGKILL);
      waitpid(fPid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fPid = -1;
  unsetenv("JACK_DEFAULT_SERVER");
}
