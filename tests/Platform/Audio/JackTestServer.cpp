#include "JackTestServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace

JackTestServer::~JackTestServer() { Stop(); }

// Several test processes start servers at once, and jackd sometimes gives up at start while
// another one sets up its shared registry; a server that exited at once is started again.
bool JackTestServer::Start(std::string& why) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (StartOnce(why)) return true;
    if (why != kExitedAtStart) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * (attempt + 1)));
  }
  return false;
}

bool JackTestServer::StartOnce(std::string& why) {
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
    return false;
  }
  if (!WaitUntilAnswering(why)) {
    Stop();
    return false;
  }
  setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  // Listing can still miss the server's device on a loaded machine; look again briefly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  AudioDeviceID device = 0;
  do {
    AudioHardware::Rescan();
    if (AudioHardware::GetDeviceForUID(kSystemDeviceUID, device) == kAudioStatusOK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  why = "the JACK server's system device is not listed";
  Stop();
  return false;
}

bool JackTestServer::WaitUntilAnswering(std::string& why) {
  jack_set_error_function(QuietJackError);
  jack_set_info_function(QuietJackError);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ChildExited(fPid)) {
      fPid = -1;
      why = kExitedAtStart;
      return false;
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        "strovane-ready", jack_options_t(JackNoStartServer | JackServerName), &status,
        fName.c_str());
    if (client != nullptr) {
      // The server answers before its driver has registered the system ports.
      const bool ready = HasPorts(client, "system:playback_") && HasPorts(client, "system:capture_");
      jack_client_close(client);
      if (ready) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = "jackd did not answer within 10 s";
  return false;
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
