// A package someone sent holds, at one of the names the application reads or writes in a
// package, something that is not the package's own: a pipe, a link to a file of the user's
// outside, a link into another package, a folder where a file belongs or a file where a
// folder belongs. The document then goes the whole way a person takes it: open, import,
// Save To, Revert, import again, save, Make Project Self-Contained, a recording on the null
// device, close. Every case ends in bounded time, fails only with something said, changes
// nothing outside the package, and puts no byte of an outside file into the package or its
// copy. Real documents, the real import and recorder, real files.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MINullInputDocumentTest.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Dialogs/MIAudioRecController.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "support/NoiseWave.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

// What the outside files hold: found in any file of a package or a copy, an outside byte
// went in.
constexpr const char* kSecret = "the user's own private words, never to be sent anywhere";

enum class Planted { kPipe, kLinkOutside, kLinkIntoPackage, kFolderForFile, kFileForFolder };

const char* PlantedName(Planted kind) {
  switch (kind) {
    case Planted::kPipe: return "a pipe";
    case Planted::kLinkOutside: return "a link to a file outside";
    case Planted::kLinkIntoPackage: return "a link into another package";
    case Planted::kFolderForFile: return "a folder";
    case Planted::kFileForFolder: return "a file";
  }
  return "";
}

// The names the application reads or writes in a package; a folder's name is marked.
struct PackageName {
  const char* name;
  bool folder;
};

void PrintTo(const PackageName& name, std::ostream* out) { *out << '"' << name.name << '"'; }

const PackageName kPackageNames[] = {
    {"project.zov", false},
    {"project~.zov", false},
    {"Master.mov", false},
    {"Master~.mov", false},
    {"WorkingMaster.mov", false},
    {"Settings.plist", false},
    {"background.mov", false},
    {"background.png", false},
    {".media-origins", false},
    {".package.lock", false},
    {".strovane-build", false},
    {"mtgaudiochunk0x0.mtga", false},  // the saved sound
    {"mtgaudiochunk0x1.mtga", false},  // the next sound made
    {"MovieFile_0.mov", false},
    {"Recovered Recordings/.not-yet-told", false},
    {"Recovered Recordings", true},
};

// The bytes and times of every entry below `root`, links by their text, pipes by their mode.
std::map<std::string, std::string> Watched(const std::string& root) {
  std::map<std::string, std::string> state;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                       std::to_string(info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode)) what += " -> " + fs::read_symlink(it->path(), error).string();
    if (S_ISREG(info.st_mode)) what += " " + ReadFile(it->path().string());
    state[it->path().string()] = what;
  }
  return state;
}

// The regular files below `root` (links not followed) that hold the outside files' words.
std::vector<std::string> FilesHoldingTheSecret(const std::string& root) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ReadFile(it->path().string()).find(kSecret) != std::string::npos)
      found.push_back(it->path().string());
  }
  return found;
}

// Ends the process with the case's name when a case has not ended by its deadline: a hang
// is this suite's failure, never its end.
class CaseDeadline {
public:
  CaseDeadline(std::string name, std::chrono::seconds limit)
      : fName(std::move(name)), fThread([this, limit] {
          std::unique_lock lock(fMutex);
          if (!fEnded.wait_for(lock, limit, [this] { return fDone; })) {
            std::fprintf(stderr, "The case \"%s\" has not ended in %lld s: it hangs. Its threads:\n", fName.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            const std::string stacks = "timeout 60 gdb -p " + std::to_string(::getpid()) +
                                       " -batch -ex 'set pagination off' -ex 'thread apply all bt' </dev/null >&2";
            if (std::system(stacks.c_str()) != 0) std::fprintf(stderr, "(gdb could not take the stacks)\n");
            std::abort();
          }
        }) {}
  ~CaseDeadline() {
    {
      std::lock_guard lock(fMutex);
      fDone = true;
    }
    fEnded.notify_all();
    fThread.join();
  }

private:
  std::string fName;
  std::mutex fMutex;
  std::condition_variable fEnded;
  bool fDone = false;
  std::thread fThread;
};

class MIHostilePackageTest : public NullInputDocumentTest, public ::testing::WithParamInterface<PackageName> {
protected:
  void SetUp() override {
    AddInputDevice(2);
    MEApplicationPreferences preferences = fEngine.fServices.GetPreferences();
    preferences.referenceExternalFiles = false;
    fEngine.fServices.SetPreferences(preferences);
    ASSERT_EQ(AudioHardware::SetDefaultInputDevice(fDevice), kAudioStatusOK);
    fPreferences.setAudioInputDeviceStringCode(MEAudioDeviceDesc::GetDefaultInputStringCode().getStdString());

    ASSERT_TRUE(WriteNoiseWaveFile(fFolder.File("voice.wav"), 44100, 7, 22050));
    ASSERT_TRUE(WriteNoiseWaveFile(fFolder.File("more.wav"), 44100, 8, 11025));
    fs::create_directories(fFolder.File("outside/folder"));
    std::ofstream(fFolder.File("outside/secret.txt")) << kSecret;
    std::ofstream(fFolder.File("outside/folder/notes.txt")) << kSecret;
    // The package as it was sent: a sound of its own, saved.
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Sent"), 0, true);
    ASSERT_NE(doc, nullptr);
    doc->windowController()->openPanelDidEnd({fFolder.File("voice.wav")});
    ASSERT_TRUE(fController.saveDocument()) << Said();
    fController.closeDocumentNow();
    // A take a session that was killed left, which the saved document does not name: the open
    // sets it aside and lists it for the user.
    std::ofstream(Package("Sent") + "/MovieFile_9.mov") << "a take cut short";
    // Another package of the user's, whose files a link may lead into.
    fs::copy(Package("Sent"), Package("Other"), fs::copy_options::recursive);
    fs::create_directory(Package("Other") + "/Recovered Recordings");
    std::ofstream(Package("Other") + "/Recovered Recordings/.not-yet-told") << "recording playable take.wav\n";
    std::ofstream(Package("Other") + "/Recovered Recordings/take.wav") << kSecret;
    std::ofstream(Package("Other") + "/notes.txt") << kSecret;
    fAlerts.fAlerts.clear();
  }

  std::string Said() const {
    std::string text;
    for (const Alert& alert : fAlerts.fAlerts) text += "\n  \"" + alert.title + "\": " + alert.message;
    return text;
  }

  // A fresh copy of the package sent, with `kind` at `name`.
  void Plant(const PackageName& name, Planted kind) {
    std::error_code ignored;
    fs::remove_all(Package(), ignored);
    fs::remove_all(Package("Copy"), ignored);
    fs::copy(Package("Sent"), Package(), fs::copy_options::recursive);
    const std::string path = In(name.name);
    fs::create_directories(fs::path(path).parent_path());
    fs::remove_all(path, ignored);
    switch (kind) {
      case Planted::kPipe: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
      case Planted::kLinkOutside:
        fs::create_symlink(name.folder ? fFolder.File("outside/folder") : fFolder.File("outside/secret.txt"), path);
        break;
      case Planted::kLinkIntoPackage:
        fs::create_symlink(name.folder ? "../Other.ZOK/Recovered Recordings" : "../Other.ZOK/notes.txt", path);
        break;
      case Planted::kFolderForFile: fs::create_directory(path); break;
      case Planted::kFileForFolder: std::ofstream(path) << "not a folder"; break;
    }
  }

  // Records a second on the null device and keeps nothing.
  void RecordATake() {
    MIAudioRecControllerHooks hooks;
    hooks.document = [this]() -> MIDocumentPort* { return fController.document(); };
    hooks.doCmd = [this](MICommand* command) { return fController.document()->doCmd(command); };
    MIAudioRecController recorder(&fManager, &fPreferences, hooks,
                                  [](const std::string&) { return std::optional<int64_t>(int64_t(1) << 40); });
    if (!recorder.prepareWindow()) return;
    recorder.recorder().record();
    recorder.recorder().stop();
    fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};  // "Discard"
    recorder.recorder().cancelAndClose();
    recorder.finish(MIAudioRecController::kDiscarded);
  }

  // The whole way a person takes the document; answers how far it went.
  std::string TakeTheDocumentAllTheWay() {
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), true);
    if (doc == nullptr) {
      EXPECT_FALSE(fAlerts.fAlerts.empty()) << "the package was not opened, and nothing said so";
      return "not opened";
    }
    doc->windowController()->openPanelDidEnd({fFolder.File("more.wav")});
    doc->saveDocumentTo(fFolder.File("Copy"));
    fAlerts.fAnswers = {ZzAlertAnswer::kDefault};  // "Revert"
    fController.revertDocumentToSaved();
    doc = fController.document();
    if (doc == nullptr) return "closed by Revert";
    doc->windowController()->openPanelDidEnd({fFolder.File("more.wav")});
    fController.saveDocument();
    if (TVostDoc* vost = doc->vostDocument(); vost != nullptr && vost->FollowProjectFolder())
      vost->MakeProjectSelfContained(nullptr);
    RecordATake();
    fController.closeDocumentNow();
    return "taken all the way";
  }

  MIPreferences fPreferences;
};

TEST_P(MIHostilePackageTest, EndsInTimeChangesNothingOutsideAndCopiesNoOutsideByte) {
  const PackageName name = GetParam();
  const std::vector<Planted> kinds =
      name.folder ? std::vector<Planted>{Planted::kPipe, Planted::kLinkOutside, Planted::kLinkIntoPackage,
                                         Planted::kFileForFolder}
                  : std::vector<Planted>{Planted::kPipe, Planted::kLinkOutside, Planted::kLinkIntoPackage,
                                         Planted::kFolderForFile};
  for (const Planted kind : kinds) {
    const std::string label = std::string(PlantedName(kind)) + " at \"" + name.name + "\"";
    SCOPED_TRACE(label);
    Plant(name, kind);
    const auto outside = Watched(fFolder.File("outside"));
    const auto other = Watched(Package("Other"));
    fAlerts.fAlerts.clear();
    std::string reached;
    {
      const CaseDeadline deadline(label, std::chrono::seconds(60));
      reached = TakeTheDocumentAllTheWay();
    }
    std::printf("%s: %s%s\n", label.c_str(), reached.c_str(), Said().c_str());
    EXPECT_EQ(Watched(fFolder.File("outside")), outside) << "a file outside changed" << Said();
    EXPECT_EQ(Watched(Package("Other")), other) << "a file of another package changed" << Said();
    for (const std::string& package : {Package(), Package("Copy")})
      for (const std::string& file : FilesHoldingTheSecret(package))
        ADD_FAILURE() << file << " holds the bytes of a file outside" << Said();
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryNameOfAPackage, MIHostilePackageTest, ::testing::ValuesIn(kPackageNames),
                         [](const ::testing::TestParamInfo<PackageName>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
