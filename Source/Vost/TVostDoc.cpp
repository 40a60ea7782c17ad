#include "Source/Vost/TVostDoc.h"

#include "Source/Vost/TVideoXFadeEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "Source/QUEX/VQUEXPluginClass.h"
#include "Platform/Capture/DvTakeRecovery.h"
#include "Platform/Files/PackageFolder.h"
#include "Platform/NewFile.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostDocVideoEffects.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostMediaFileHandlerRegistry.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Zz/ZzException.h"
#include "Zz/MIProgressBarDlgManager.h"

namespace {

constexpr unsigned long kNumberingKeyBytes = 128;
constexpr const char* kTLCName = "TopLevelContainer";

// a * b / c rounded half away from zero, held within the 64-bit range.
int64_t MulDivRounded(int64_t a, int64_t b, int64_t c) {
  const __int128 product = static_cast<__int128>(a) * b;
  const __int128 half = c / 2;
  const __int128 q = product >= 0 ? (product + half) / c : (product - half) / c;
  if (q > kVostLatestTime) return kVostLatestTime;
  if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(q);
}

int64_t MulDivTruncated(int64_t a, int64_t b, int64_t c) {
  const __int128 q = static_cast<__int128>(a) * b / c;
  if (q > kVostLatestTime) return kVostLatestTime;
  if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(q);
}

// A document record is never nested inside another one.
thread_local int gDocumentsBeingRead = 0;

class DocumentReadScope {
 public:
  explicit DocumentReadScope(VostArchiveHandler* handler) {
    if (gDocumentsBeingRead > 0) handler->FailRead("a document inside a document");
    ++gDocumentsBeingRead;
  }
  ~DocumentReadScope() { --gDocumentsBeingRead; }
  DocumentReadScope(const DocumentReadScope&) = delete;
  DocumentReadScope& operator=(const DocumentReadScope&) = delete;
};

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

// Null, or an object of the named class.
VostArchivable* ReadObjectOfClass(VostArchiveHandler* handler, const char* className) {
  VostArchivable* object = handler->ReadCPPObject();
  if (object != nullptr && VostArchiveHandler::GetCPPObjectClassName(object) != className)
    handler->FailRead(std::string("an object of the wrong class where a ") + className + " belongs");
  return object;
}

// The working movie ends ten hours of audio frames after 0.
constexpr VostTime kWorkingMovieSeconds = 36000;
// Rates a saved document may claim; anything else is not taken for one.
constexpr VostTime kLowestSavedRate = 1000;
constexpr VostTime kHighestSavedRate = 1536000;

// The rate a document was saved at, from the end of its working movie; 0 when the movie
// holds no end of that form.
uint32_t SavedRateOf(const TVostMasterMovie& movie) {
  const std::vector<VostTime>& splits = movie.GetSplits();
  if (splits.size() < 2 || splits.back() % kWorkingMovieSeconds != 0) return 0;
  const VostTime rate = splits.back() / kWorkingMovieSeconds;
  return rate >= kLowestSavedRate && rate <= kHighestSavedRate ? static_cast<uint32_t>(rate) : 0;
}

// A document plays through the engine's output player, which starts with the first
// document made or read once the engine is up: the document then also takes the device's
// rate. Before the engine chose its device (tools and tests that build documents without
// it) no device is opened.
uint32_t PlayerRate() {
  if (TVostMediaEngine::IsAlive()) TVostMediaEngine::CheckForCoreAudioPlayer();
  const MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
  return player == nullptr || player->GetAudioFrameRate() == 0 ? kVostDefaultAudioFrameRate
                                                               : player->GetAudioFrameRate();
}

}  // namespace

// ---- construction ----

TVostDoc::TVostDoc(uint32_t audioFrameRate, const char* projectFolderPath)
    : fAudioFrameRate(audioFrameRate == 0 ? kVostDefaultAudioFrameRate : audioFrameRate),
      fVideoDocument(std::make_unique<TVostDocVideoDocument>(this)),
      fVideoEffects(std::make_unique<TVostDocVideoEffects>(*fVideoDocument)) {
  if (projectFolderPath != nullptr) SetProjectFolderPath(projectFolderPath);
  ConstructNew(0);
}

TVostDoc::TVostDoc(const char* projectFolderPath, bool, int workingCodec)
    : fAudioFrameRate(PlayerRate()), fVideoDocument(std::make_unique<TVostDocVideoDocument>(this)),
      fVideoEffects(std::make_unique<TVostDocVideoEffects>(*fVideoDocument)) {
  if (projectFolderPath != nullptr && !SetProjectFolderPath(projectFolderPath))
    throw std::invalid_argument("project folder path too long");
  ConstructNew(workingCodec);
  WarnIfOutputCannotPlay();
}

void TVostDoc::ConstructNew(int workingCodec) {
  fTLC = new TVostTLC(kTLCName, this);
  fOwnMasterMovie = new TVostMasterMovie(fVideoDocument.get(), workingCodec);
  fOwnMasterMovie->SetEffects(fVideoEffects.get());
  fMasterMovie = fOwnMasterMovie;
  fChunkFileManager = std::make_unique<MEAudioChunkFileManager>(this);
  fMixingInfo = new MEMixingInfo(this);
  fDocPlayer = new MEDocPlayer(this);
  ConnectPlayerToMixer();
  TVostMediaEngine::AddDoc(this);
}

void TVostDoc::ConnectPlayerToMixer() { fDocPlayer->SetMixingInfo(fMixingInfo); }

void TVostDoc::PutDataIntoRAO(float* raoBuffer, unsigned long raoChannels, float** mixBuffers,
                              unsigned long frames) {
  fDocPlayer->PutDataIntoRAO(raoBuffer, raoChannels, mixBuffers, frames);
}

void TVostDoc::CoreAudioHasChanged() { fMixingInfo->InitCoreAudioDependentInfo(); }

MEWSObjAudioPlayer* TVostDoc::TransportPlayer() const {
  return fDocPlayer == nullptr || fDocPlayer->GetNbPlayers() == 0 ? nullptr : fDocPlayer->GetPlayer(0);
}

bool TVostDoc::IsAudioPlaying() const {
  const MEWSObjAudioPlayer* player = TransportPlayer();
  return player != nullptr && player->IsPlaying();
}

QTMovie* TVostDoc::WorkingQTMovie() const { return fMasterMovie == nullptr ? nullptr : fMasterMovie->GetMovie(); }

// The movie moves before the lock is taken, so that whatever moving it costs (pictures
// to find and decode) never holds back the output callback, which only tries the lock.
void TVostDoc::MoveWorkingMovieTo(VostTime time) {
  QTMovie* movie = WorkingQTMovie();
  if (movie == nullptr) return;
  const VostSeekContext context{IsAudioPlaying(), fPosterOnSeek};
  // A playing movie is left running while it keeps within a frame of the audio; a stopped
  // one lands exactly, so that the picture shown is the one at the new position.
  if (context.audioIsPlaying)
    VostAdjustMovieVostTime(*movie, *fMasterMovie, time, context);
  else
    VostSetMovieVostTime(*movie, *fMasterMovie, time, context);
}

void TVostDoc::SeekPlayer(VostTime time) {
  MEWSObjAudioPlayer* player = TransportPlayer();
  if (player == nullptr) return;
  ZzWriteLockGuard guard(*this);
  player->Seek(time);
}

void TVostDoc::Seek(VostTime time) {
  MoveWorkingMovieTo(time);
  SeekPlayer(time);
}

void TVostDoc::SeekToStart() {
  MoveWorkingMovieTo(0);
  SeekPlayer(0);
}

void TVostDoc::SeekToEnd() {
  const VostTime end = GetDuration();
  MoveWorkingMovieTo(end);
  SeekPlayer(end);
}

void TVostDoc::Preroll(VostTime time) {
  if (QTMovie* movie = WorkingQTMovie()) VostPrerollMovieVostTime(*movie, *fMasterMovie, time);
  if (MEWSObjAudioPlayer* player = TransportPlayer()) player->Preroll(time);
}

void TVostDoc::SetDoesUpdateMovieVostTime(bool follow) {
  if (QTMovie* movie = WorkingQTMovie()) {
    if (!follow)
      movie->GetClock().Stop();
    else if (IsAudioPlaying())
      movie->GetClock().Start();
  }
  fMovieFollowsAudio = follow;
}

bool TVostDoc::RenderPendingTitles() { return fMasterMovie == nullptr || fMasterMovie->RenderPendingTitles(); }

TVostDoc::TVostDoc(VostArchiveHandler* handler)
    : VostArchivable(handler), fAudioFrameRate(PlayerRate()),
      fChunkFileManager(std::make_unique<MEAudioChunkFileManager>(this)),
      fVideoDocument(std::make_unique<TVostDocVideoDocument>(this)),
      fVideoEffects(std::make_unique<TVostDocVideoEffects>(*fVideoDocument)) {
  const DocumentReadScope scope(handler);
  const size_t firstReadObject = handler->ReadObjectsMark();
  SetProjectFolderPath(handler->GetFolderPath().c_str());
  ReadChunkTable(handler);
  ReadObjects(handler);
  if (handler->GetFileVer() <= kVostDocOldChunkTableVersion) handler->ReadUInt32();
  fNextMovieFileIndex = static_cast<uint32_t>(handler->ReadUInt32());
  fStoredValue = static_cast<uint32_t>(handler->ReadUInt32());
  ReadPluginClassInstanceIndices(handler);
  // A list that is always written empty: objects in it would belong to nothing.
  const long unused = handler->ReadSInt32();
  if (unused != 0) handler->FailRead("an always empty list holds " + std::to_string(unused) + " objects");
  if (handler->GetFileVer() >= kVostDocFileRefsVersion) ReadDataFileRefs(handler);
  if (handler->GetFileVer() >= kVostDocTransitionDescsVersion) ReadTransitionDescs(handler);
  // A failed read is thrown away whole: nothing is made, opened or registered for it.
  if (handler->HasReadFailed()) return;
  // In a package every file of an old table gets its entry, so that the clean-up knows the
  // unused ones; without a folder there are no files to know.
  if (*GetProjectFolderPath() != '\0') fChunkFileManager->CompleteOldStyleTable();
  // Each object read its gain from its own flag; the effective mute also weighs the
  // children and the solo.
  if (fTLC != nullptr) fTLC->RecursiveSetAudioGainForSolo(fAudioSoloObject);
  CheckAudioFiles();
  // A document written without a player gets a new one; its mapping is built with the
  // rest of the non-archived data.
  const bool makesMixingInfo = fMixingInfo == nullptr;
  const bool makesPlayer = fDocPlayer == nullptr;
  const bool makesMovie = fOwnMasterMovie == nullptr;
  if (makesMixingInfo) fMixingInfo = new MEMixingInfo(this);
  if (makesPlayer) fDocPlayer = new MEDocPlayer(this);
  try {
    ConnectPlayerToMixer();
    // What opening deletes of the read objects (the layout the movie drops, the remembered
    // transitions that transitions leaving the tree replace) goes before the archive is
    // read to its end: the reader must forget it.
    fOpeningReader = handler;
    OpenWorkingMovie(fVideoEffects.get(), handler);
    fOpeningReader = nullptr;
    WarnIfOutputCannotPlay();
  } catch (...) {
    fOpeningReader = nullptr;
    // What was made here goes here; what was read goes with the abandoned read.
    if (makesPlayer) delete std::exchange(fDocPlayer, nullptr);
    if (makesMovie) {
      delete std::exchange(fOwnMasterMovie, nullptr);
      fMasterMovie = nullptr;
    }
    if (makesMixingInfo) delete std::exchange(fMixingInfo, nullptr);
    throw;
  }
  TVostMediaEngine::AddDoc(this);
  // Opening replaced or dropped objects the record made, so that only the open document
  // knows which of them are still its own: when a later part of the archive fails, the
  // reader deletes the document and the document deletes its objects.
  handler->HandOverReadObjects(firstReadObject);
  fOwnsReadObjects = true;
}

void TVostDoc::WarnIfOutputCannotPlay() const {
  const MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
  MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
  if (player == nullptr || services == nullptr)
    return;
  if (player->GetAudioFrameRate() != 0 && player->GetAudioFrameRate() != fAudioFrameRate)
    services->ShowWarning(TVostMediaEngine::OutputRateMismatchText(fAudioFrameRate, player->GetAudioFrameRate()));
  if (player->GetChannelsPerFrame() == 1)
    services->ShowWarning(TVostMediaEngine::OutputSingleChannelText());
}

namespace {

// " (a link to "TARGET")" for a link, else nothing: what a file named as media really is.
std::string LinkTargetText(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return {};
  const std::string target = std::filesystem::read_symlink(path, error).string();
  return error ? std::string() : " (a link to \"" + target + "\")";
}

}  // namespace

void TVostDoc::CheckAudioFiles() {
  fChunkFileManager->LocateMissingFilesInUse();
  fOpenProblems = fChunkFileManager->CheckFilesInUse();
  // The movies the clips show: one that is not there leaves its clips without a picture.
  std::vector<std::string> named;
  for (const VostDataFileRef* ref : fDataFileRefs) {
    if (ref == nullptr || !ref->IsVideoRef() || ref->GetRefCount() == 0) continue;
    const std::string path = ref->GetFilePath();
    if (std::find(named.begin(), named.end(), path) != named.end()) continue;
    named.push_back(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
      fOpenProblems.push_back("the movie file \"" + path + "\" is missing or is not a regular file");
    else if (!VostFileReadsAsMovie(path))
      fOpenProblems.push_back("the movie file \"" + path + "\"" + LinkTargetText(path) + " is not a movie");
  }
}

void TVostDoc::ReadChunkTable(VostArchiveHandler* handler) {
  if (handler->GetFileVer() > kVostDocOldChunkTableVersion) {
    fChunkFileManager->ReadFromArchive(handler);
    return;
  }
  const long count = handler->ReadSInt32();
  // Each entry of an old table is a file of the project; more than there can be bytes
  // for chunks that use them is a damaged count.
  if (count < 0 || count > 1000000) handler->FailRead("an old chunk file count of " + std::to_string(count));
  fChunkFileManager->DeclareOldStyleFiles(static_cast<unsigned long>(count));
}

TVostWSObj* TVostDoc::ReadSoloObject(VostArchiveHandler* handler, const char* what) {
  VostArchivable* object = handler->ReadCPPObject();
  if (object == nullptr) return nullptr;
  auto* solo = dynamic_cast<TVostWSObj*>(object);
  if (solo == nullptr) handler->FailRead(std::string("the ") + what + " solo object is not a workspace object");
  return solo;
}

void TVostDoc::ReadObjects(VostArchiveHandler* handler) {
  VostArchivable* movie = handler->ReadCPPObject();
  fOwnMasterMovie = dynamic_cast<TVostMasterMovie*>(movie);
  if (movie != nullptr && fOwnMasterMovie == nullptr) handler->FailRead("the working movie is not a movie");
  fMasterMovie = fOwnMasterMovie;
  // Every time in the document counts frames at the rate it was saved at, whatever the
  // device runs at now. The archive does not hold the rate as such; the working movie's
  // end does, and it comes before the objects that hold times.
  if (fOwnMasterMovie != nullptr) {
    if (const uint32_t rate = SavedRateOf(*fOwnMasterMovie)) fAudioFrameRate = rate;
  }
  fDocPlayer = static_cast<MEDocPlayer*>(ReadObjectOfClass(handler, "MEDocPlayer"));
  fMixingInfo = static_cast<MEMixingInfo*>(ReadObjectOfClass(handler, "MEMixingInfo"));
  fVideoSoloObject = ReadSoloObject(handler, "video");
  fAudioSoloObject = ReadSoloObject(handler, "audio");
  VostArchivable* root = handler->ReadCPPObject();
  fTLC = dynamic_cast<TVostTLC*>(root);
  if (fTLC == nullptr) handler->FailRead("the document has no top-level container");
  if (fTLC->GetParent() != nullptr || fTLC->GetDoc() != this)
    handler->FailRead("the top-level container belongs elsewhere");
  for (TVostWSObj* solo : {fVideoSoloObject, fAudioSoloObject}) {
    if (solo != nullptr && solo != fTLC && !solo->IsDescendantOf(fTLC))
      handler->FailRead("a solo object lies outside the document's tree");
  }
  if (fOwnMasterMovie != nullptr) fOwnMasterMovie->CheckArchivedObjectsIn(fTLC, handler);
}

void TVostDoc::ReadDataFileRefs(VostArchiveHandler* handler) {
  const long count = handler->ReadSInt32();
  if (count < 0) handler->FailRead("a list of " + std::to_string(count) + " media references");
  handler->CheckCountFitsRemaining(count, 8);
  fDataFileRefs.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    VostArchivable* object = handler->ReadCPPObject();
    auto* ref = dynamic_cast<VostDataFileRef*>(object);
    if (object != nullptr && ref == nullptr) handler->FailRead("a media reference is not a media reference");
    if (ref != nullptr && std::find(fDataFileRefs.begin(), fDataFileRefs.end(), ref) != fDataFileRefs.end())
      handler->FailRead("a media reference listed twice");
    fDataFileRefs.push_back(ref);
  }
  for (const VostDataFileRef* ref : fDataFileRefs) {
    const VostDataFileRef* highRes = ref == nullptr ? nullptr : ref->GetHighResRef();
    if (highRes != nullptr && std::find(fDataFileRefs.begin(), fDataFileRefs.end(), highRes) == fDataFileRefs.end())
      handler->FailRead("a high-resolution source that the document does not list");
  }
}

void TVostDoc::ReadTransitionDescs(VostArchiveHandler* handler) {
  const long count = handler->ReadSInt32();
  if (count < 0) handler->FailRead("a list of " + std::to_string(count) + " transition descriptions");
  handler->CheckCountFitsRemaining(count, 8);
  for (long i = 0; i < count; ++i) {
    VostArchivable* object = ReadObjectOfClass(handler, "TVideoXFadeEffectDesc");
    if (object == nullptr || std::find(fTransitionDescs.begin(), fTransitionDescs.end(), object) != fTransitionDescs.end())
      handler->FailRead("a transition description is missing or listed twice");
    fTransitionDescs.push_back(object);
  }
}

void TVostDoc::ReadPluginClassInstanceIndices(VostArchiveHandler* handler) {
  const long count = handler->ReadSInt32();
  if (count < 0) handler->FailRead("a numbering of " + std::to_string(count) + " plug-in classes");
  handler->CheckCountFitsRemaining(count, kNumberingKeyBytes + 16);
  for (long i = 0; i < count; ++i) {
    const std::string key = handler->ReadFixedText(kNumberingKeyBytes);
    fPluginNumbering[key] = static_cast<uint32_t>(handler->ReadUInt32());
  }
}

bool TVostDoc::WritePluginClassInstanceIndices(VostArchiveHandler* handler) const {
  if (!handler->WriteSInt32(static_cast<long>(fPluginNumbering.size()))) return false;
  for (const auto& [key, next] : fPluginNumbering) {
    if (!handler->WriteFixedText(key, kNumberingKeyBytes) || !handler->WriteUInt32(next)) return false;
  }
  return true;
}

TVostDoc::~TVostDoc() {
  TVostMediaEngine::RemoveDoc(this);
  DeleteOwnedObjects();
}

void TVostDoc::DeleteOwnedObjects() {
  // The players first: their feeder threads read the tree and lock the document.
  delete fDocPlayer;
  fDocPlayer = nullptr;
  // Then the working movie, which holds uses of the tree's objects.
  delete fOwnMasterMovie;
  fOwnMasterMovie = nullptr;
  fMasterMovie = nullptr;
  if (fTLC != nullptr) {
    LockWrite();
    delete fTLC;
    fTLC = nullptr;
    UnlockWrite();
  }
  delete fMixingInfo;
  fMixingInfo = nullptr;
  for (VostDataFileRef* ref : fDataFileRefs) {
    if (ref != nullptr) ref->ForgetArchivedObjects();
  }
  for (VostDataFileRef* ref : fDataFileRefs) delete ref;
  fDataFileRefs.clear();
  for (VostArchivable* desc : fTransitionDescs) delete desc;
  fTransitionDescs.clear();
  DeleteReleasedTransitions(true);
  fTransitionsInUse.clear();
}

void TVostDoc::ForgetArchivedObjects() {
  if (fOwnsReadObjects) return;
  fTLC = nullptr;
  fOwnMasterMovie = nullptr;
  fMasterMovie = nullptr;
  fDocPlayer = nullptr;
  fMixingInfo = nullptr;
  fDataFileRefs.clear();
  fTransitionDescs.clear();
  fVideoSoloObject = nullptr;
  fAudioSoloObject = nullptr;
}

bool TVostDoc::WriteToArchive(VostArchiveHandler* handler) const {
  if (!VostArchivable::WriteToArchive(handler) || !fChunkFileManager->WriteToArchive(handler) ||
      !handler->WriteCPPObject(fOwnMasterMovie) || !handler->WriteCPPObject(fDocPlayer) ||
      !handler->WriteCPPObject(fMixingInfo) || !handler->WriteCPPObject(fVideoSoloObject) ||
      !handler->WriteCPPObject(fAudioSoloObject) || !handler->WriteCPPObject(fTLC) ||
      !handler->WriteUInt32(fNextMovieFileIndex) || !handler->WriteUInt32(fStoredValue) ||
      !WritePluginClassInstanceIndices(handler) || !handler->WriteSInt32(0) ||
      !handler->WriteSInt32(static_cast<long>(fDataFileRefs.size())))
    return false;
  for (const VostDataFileRef* ref : fDataFileRefs) {
    if (!handler->WriteCPPObject(ref)) return false;
  }
  // Only the remembered transitions of pairs in the tree are written. A clip out of it is
  // one that only an undo record holds, and no undo record is saved: written, it would be
  // read back as a clip that nothing owns.
  std::vector<const VostArchivable*> descs;
  for (const VostArchivable* archivable : fTransitionDescs) {
    const auto* desc = dynamic_cast<const TVideoXFadeEffectDesc*>(archivable);
    if (desc != nullptr && IsInTree(desc->fFirst) && IsInTree(desc->fSecond)) descs.push_back(desc);
  }
  if (!handler->WriteSInt32(static_cast<long>(descs.size()))) return false;
  for (const VostArchivable* desc : descs) {
    if (!handler->WriteCPPObject(desc)) return false;
  }
  return true;
}

bool TVostDoc::IsInTree(const TVostWSObj* object) const {
  return object != nullptr && fTLC != nullptr && (object == fTLC || object->IsDescendantOf(fTLC));
}

// ---- notifications ----

void TVostDoc::NotifyModelChange() { fBroadcaster.Notify(kVostNotifyModelChanged, nullptr); }

void TVostDoc::NotifyAudioClipDataHasChanged(MEAudioClip* clip) {
  fBroadcaster.Notify(kVostNotifyAudioDataChanged, clip);
}

std::string TVostDoc::GetChunkFilePath(MEAudioChunkFileIndex index) const {
  return fChunkFileManager == nullptr ? MEMTGAAudioFile::GetChunkFilePath(ProjectFolder(), index)
                                      : fChunkFileManager->GetPath(index);
}

int TVostDoc::CreateChunkFile(MEAudioChunkFileIndex index) const { return CreateOwnFile(GetChunkFilePath(index)); }

// ---- tree ----

TVostWSObjPos TVostDoc::GetZeroPos() const {
  TVostWSObjPos pos;
  pos.fParent = fTLC;
  return pos;
}

VostTime TVostDoc::GetDuration() const { return fTLC == nullptr ? 0 : fTLC->GetDuration(); }

bool TVostDoc::SetProjectFolderPath(const char* path) {
  if (path == nullptr || std::strlen(path) > kVostMaxProjectFolderPath) return false;
  const std::string oldFolder = ProjectFolder(), oldResolved = ResolvedProjectFolder();
  // A path is kept for as long as the document lives: only a new one is added.
  if (oldFolder != path) {
    fProjectFolderPaths.push_back(std::make_unique<const std::string>(path));
    fProjectFolderPath.store(fProjectFolderPaths.back().get(), std::memory_order_release);
  }
  if (std::string resolved = VostResolvedPath(ProjectFolder()); resolved != oldResolved) {
    fProjectFolderPaths.push_back(std::make_unique<const std::string>(std::move(resolved)));
    fResolvedProjectFolderPath.store(fProjectFolderPaths.back().get(), std::memory_order_release);
  }
  // The folder the path leads to now is held, unless it is the one held already (the path
  // of a package that was renamed or moved).
  const PlatformPackageFolder* held = Package();
  if (held == nullptr || !held->IsFolderAt(ProjectFolder())) {
    if (auto folder = PlatformPackageFolder::Hold(ProjectFolder())) {
      fPackages.push_back(std::move(folder));
      fPackage.store(fPackages.back().get(), std::memory_order_release);
    }
  }
  if (oldFolder.empty() || oldFolder == ProjectFolder()) return true;
  for (const std::string& from : {oldFolder, oldResolved}) {
    if (from.empty()) continue;
    for (VostDataFileRef* ref : fDataFileRefs)
      if (ref != nullptr) ref->MovePathsToFolder(from, ProjectFolder());
    if (fChunkFileManager) fChunkFileManager->MovePathsToFolder(from, ProjectFolder());
    if (fMasterMovie != nullptr) fMasterMovie->MoveReferencesToFolder(from, ProjectFolder());
  }
  return true;
}

void TVostDoc::SetProjectFolderFollower(std::function<bool()> follower) {
  fProjectFolderFollower = std::move(follower);
  fProjectFolderFollowerThread = std::this_thread::get_id();
  fProjectFolderHeld.store(true, std::memory_order_release);
}

std::string TVostDoc::PackageNameOf(const std::string& path) const {
  for (const std::string& folder : {ProjectFolder(), ResolvedProjectFolder()}) {
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/')
      continue;
    const std::string name = path.substr(folder.size() + 1);
    return PlatformPackageFolder::IsPackageName(name) ? name : std::string();
  }
  return {};
}

std::string TVostDoc::OwnNameOf(const std::string& path) const {
  std::string name = PackageNameOf(path);
  return name.find('/') == std::string::npos ? name : std::string();
}

namespace {

// `act` on the name of one of the folder's own files; false for a path that names none.
bool OnOwnName(const PlatformPackageFolder* package, const std::string& name,
               bool (*act)(const PlatformPackageFolder*, const std::string&)) {
  return !name.empty() && act(package, name);
}

}  // namespace

bool TVostDoc::IsOwnFile(const std::string& path) const {
  return OnOwnName(Package(), OwnNameOf(path), VostIsOwnedFileInFolder);
}

bool TVostDoc::RemoveOwnFile(const std::string& path) const {
  return OnOwnName(Package(), OwnNameOf(path), VostRemoveOwnedFile);
}

bool TVostDoc::ReplaceOwnFileByPlaceholder(const std::string& path) const {
  return OnOwnName(Package(), OwnNameOf(path), VostReplaceOwnedFileByPlaceholder);
}

bool TVostDoc::IsOwnPlaceholder(const std::string& path) const {
  return OnOwnName(Package(), OwnNameOf(path), VostIsPlaceholderFile);
}

void TVostDoc::NoteFileOrigin(const std::string& path, VostFileOrigin origin) const {
  VostNoteFileOrigin(Package(), PackageNameOf(path), origin);
}

const PlatformPackageFolder* TVostDoc::OwnFileFolder(const std::string& path, std::string* name) const {
  const PlatformPackageFolder* package = Package();
  *name = OwnNameOf(path);
  if (package != nullptr && !name->empty()) return package;
  errno = ENOENT;
  return nullptr;
}

int TVostDoc::CreateOwnFile(const std::string& path) const {
  std::string name;
  const PlatformPackageFolder* package = OwnFileFolder(path, &name);
  return package == nullptr ? -1 : package->CreateNew(name).Release();
}

std::unique_ptr<PlatformReplacementFile> TVostDoc::CreateOwnReplacement(const std::string& path,
                                                                      const std::string& tag) const {
  std::string name;
  const PlatformPackageFolder* package = OwnFileFolder(path, &name);
  return package == nullptr ? std::make_unique<PlatformReplacementFile>(-1, std::string(), tag)
                            : package->CreateReplacement(name, tag);
}

bool TVostDoc::FollowProjectFolder() const {
  if (fProjectFolderFollower && std::this_thread::get_id() == fProjectFolderFollowerThread)
    fProjectFolderHeld.store(fProjectFolderFollower(), std::memory_order_release);
  return IsProjectFolderHeld();
}

// ---- time ----

void TVostDoc::SetVideoFrameTiming(int32_t timeScale, int32_t frameDuration) {
  if (timeScale <= 0 || frameDuration <= 0) return;
  fMovieTimeScale = timeScale;
  fVideoFrameDuration = frameDuration;
}

int64_t TVostDoc::RoughTimeValueFromVostTime(VostTime time) const {
  return MulDivTruncated(time, fMovieTimeScale, fAudioFrameRate);
}

int64_t TVostDoc::TimeValueFromVostTime(VostTime time) const {
  const int64_t frames = MulDivRounded(MulDivTruncated(time, fMovieTimeScale, fAudioFrameRate), 1,
                                       fVideoFrameDuration);
  return MulDivTruncated(frames, fVideoFrameDuration, 1);
}

VostTime TVostDoc::VostTimeFromTimeValue(int64_t timeValue) const {
  return MulDivRounded(timeValue, fAudioFrameRate, fMovieTimeScale);
}

VostTime TVostDoc::RoundVostTimeToNearestVideoFrame(VostTime& time) const {
  const int64_t audioPerFrameNum = static_cast<int64_t>(fAudioFrameRate) * fVideoFrameDuration;
  const VostTime frames = MulDivRounded(time, fMovieTimeScale, audioPerFrameNum);
  time = MulDivRounded(frames, audioPerFrameNum, fMovieTimeScale);
  return time;
}

VostTime TVostDoc::GetVideoFrameVostDuration() const {
  return MulDivRounded(fVideoFrameDuration, fAudioFrameRate, fMovieTimeScale);
}

// ---- solo ----

void TVostDoc::SetVideoSoloObject(TVostWSObj* object) {
  {
    ZzWriteLockGuard guard(*this);
    fVideoSoloObject = object;
  }
  // Every clip's visibility may have changed: the whole tree is laid out again, span by
  // span, as any edit does for its own object.
  auto* top = dynamic_cast<TVideoObject*>(fTLC);
  if (top != nullptr && fMasterMovie != nullptr) fMasterMovie->UpdateSubMovie(top);
}

void TVostDoc::SetAudioSoloObject(TVostWSObj* object) {
  {
    ZzWriteLockGuard guard(*this);
    fAudioSoloObject = object;
  }
  if (fTLC != nullptr) fTLC->RecursiveSetAudioGainForSolo(object);
}

void TVostDoc::SetMasterMovie(TVostMasterMovie* movie) { fMasterMovie = movie; }

bool TVostDoc::OpenWorkingMovie(VostVideoEffects* effects, VostArchiveHandler* reader) {
  if (fOwnMasterMovie == nullptr) {
    fOwnMasterMovie = new TVostMasterMovie(fVideoDocument.get(), 0);
    fMasterMovie = fOwnMasterMovie;
  }
  return fOwnMasterMovie->OpenOrRebuild(fVideoDocument.get(), effects, reader);
}

VostVideoEffects* TVostDoc::GetVideoEffects() const { return fVideoEffects.get(); }

void TVostDoc::RemoveFromOldTransitionsDesc(TVideoObject* object) {
  std::erase_if(fTransitionDescs, [this, object](VostArchivable* archivable) {
    auto* desc = dynamic_cast<TVideoXFadeEffectDesc*>(archivable);
    if (desc == nullptr || !desc->Involves(object))
      return false;
    DeleteTransitionDesc(desc);
    return true;
  });
}

void TVostDoc::DeleteTransitionDesc(VostArchivable* desc) {
  if (fOpeningReader != nullptr)
    fOpeningReader->ForgetReadObjects({desc});
  delete desc;
}

TVideoXFadeEffect* TVostDoc::GetTransitionInUse(long index) const {
  return index >= 0 && index < GetTransitionsInUseCount() ? fTransitionsInUse[index] : nullptr;
}

void TVostDoc::ForgetTransitionInUse(const TVostWSObj* transition) {
  std::erase_if(fTransitionsInUse, [transition](const TVostWSObj* listed) { return listed == transition; });
}

void TVostDoc::AddReleasedTransition(TVideoXFadeEffect* transition) {
  if (transition != nullptr && std::find(fReleasedTransitions.begin(), fReleasedTransitions.end(), transition) ==
                                   fReleasedTransitions.end())
    fReleasedTransitions.push_back(transition);
}

TVideoXFadeEffect* TVostDoc::GetReleasedTransition(long index) const {
  return index >= 0 && index < GetReleasedTransitionsCount() ? fReleasedTransitions[index] : nullptr;
}

void TVostDoc::ReclaimReleasedTransition(const TVostWSObj* transition) {
  std::erase_if(fReleasedTransitions, [transition](const TVostWSObj* listed) { return listed == transition; });
}

std::vector<std::unique_ptr<TVideoXFadeEffect>> TVostDoc::TakeReleasedTransitions() {
  std::vector<TVideoXFadeEffect*> released;
  released.swap(fReleasedTransitions);
  std::vector<std::unique_ptr<TVideoXFadeEffect>> taken;
  taken.reserve(released.size());
  for (TVideoXFadeEffect* transition : released)
    taken.emplace_back(transition);
  return taken;
}

void TVostDoc::DeleteReleasedTransitions(bool evenMirrored) {
  // Each destructor takes its transition off the list: the ones to go leave it first.
  std::vector<TVideoXFadeEffect*> unused;
  std::erase_if(fReleasedTransitions, [&unused, evenMirrored](TVideoXFadeEffect* transition) {
    if (!evenMirrored && transition->GetMIObjectRefCount() > 0)
      return false;
    unused.push_back(transition);
    return true;
  });
  for (TVideoXFadeEffect* transition : unused) delete transition;
}

void TVostDoc::ForgetTransition(const TVostWSObj* transition) {
  ForgetTransitionInUse(transition);
  ReclaimReleasedTransition(transition);
}

void TVostDoc::AddToOldTransitionsDesc(TVideoXFadeEffectDesc* desc) {
  std::erase_if(fTransitionDescs, [this, desc](VostArchivable* archivable) {
    auto* old = dynamic_cast<TVideoXFadeEffectDesc*>(archivable);
    if (old == nullptr || !old->Joins(desc->fFirst, desc->fSecond))
      return false;
    DeleteTransitionDesc(old);
    return true;
  });
  fTransitionDescs.push_back(desc);
}

TVideoXFadeEffectDesc* TVostDoc::FindEffectDescInOldTransitions(const TVideoObject* a, const TVideoObject* b) const {
  for (VostArchivable* archivable : fTransitionDescs) {
    auto* desc = dynamic_cast<TVideoXFadeEffectDesc*>(archivable);
    if (desc != nullptr && desc->Joins(a, b))
      return desc;
  }
  return nullptr;
}

// ---- numbering ----

uint32_t TVostDoc::GetAndIncrNextIndexForKey(const std::string& key) {
  const std::string stored = VostArchiveHandler::CutUTF8(key, kNumberingKeyBytes - 1);
  auto [it, isNew] = fPluginNumbering.try_emplace(stored, 2);
  if (isNew) return 1;
  return it->second++;
}

uint32_t TVostDoc::GetAndIncrNextIndexForAudioPluginClass(const VQUEXPluginClass* pluginClass) {
  if (pluginClass == nullptr) return 0;
  return GetAndIncrNextIndexForKey(std::string(pluginClass->GetManufacturerName()) + ":" +
                                   pluginClass->GetPluginName());
}

// ---- media-file references ----

VostDataFileRef* TVostDoc::GetDataFileRef(long index) const {
  if (index < 0 || index >= GetDataFileRefCount()) return nullptr;
  return fDataFileRefs[static_cast<size_t>(index)];
}

bool VostProjectFolderLost(const TVostDoc* doc) { return doc != nullptr && !doc->IsProjectFolderHeld(); }

std::string VostWriteFailureText(const TVostDoc* doc, const std::string& failed) {
  return VostProjectFolderLost(doc) ? failed + " " + kVostProjectFolderLostMessage : failed;
}

VostDataFileRef* TVostDoc::GetNewVideoDataFileRef(const char* sourcePath, bool* isNew) {
  // A new movie file goes into the folder the document holds, wherever it is now.
  const bool held = FollowProjectFolder();
  if (sourcePath != nullptr) {
    for (VostDataFileRef* ref : fDataFileRefs) {
      const char* source = ref == nullptr ? nullptr : ref->GetSourceFilePath();
      if (ref != nullptr && ref->IsVideoRef() && source != nullptr && std::strcmp(source, sourcePath) == 0) {
        // An unused reference whose copy the clean-up has already let go of (a saved document
        // may still list one whose import was undone) is not given out again: its file is
        // a placeholder now. It leaves the list at the next save.
        if (ref->GetRefCount() == 0 &&
            IsOwnPlaceholder(VostVideoDataFileRef::GetFilePathForIndex(this, ref->GetFileIndex())))
          continue;
        if (isNew != nullptr) *isNew = false;
        return ref;
      }
    }
  }
  // Once that folder is gone there is no new file to name: whatever took its old place is
  // another folder, never written into.
  if (!held) return nullptr;
  auto* ref = new VostVideoDataFileRef(TakeFreeMovieFileIndex(), this, sourcePath);
  fDataFileRefs.push_back(ref);
  return ref;
}

uint32_t TVostDoc::TakeFreeMovieFileIndex() {
  const PlatformPackageFolder* package = Package();
  while (package != nullptr && fNextMovieFileIndex < UINT32_MAX) {
    struct stat info {};
    const std::string name = PackageNameOf(VostVideoDataFileRef::GetFilePathForIndex(this, fNextMovieFileIndex));
    if (name.empty() || !package->Stat(name, &info)) break;
    ++fNextMovieFileIndex;
  }
  fMovieFileIndexesGiven.insert(fNextMovieFileIndex);
  return fNextMovieFileIndex++;
}

void TVostDoc::RemoveVideoDataFileRef(VostDataFileRef* ref) {
  const auto found = std::find(fDataFileRefs.begin(), fDataFileRefs.end(), ref);
  if (ref == nullptr || found == fDataFileRefs.end()) return;
  fDataFileRefs.erase(found);
  if (ref->GetFileIndex() + 1 == fNextMovieFileIndex && !IsMovieFileIndexListed(ref->GetFileIndex()))
    --fNextMovieFileIndex;
}

bool TVostDoc::IsMovieFileIndexListed(uint32_t index) const {
  return std::any_of(fDataFileRefs.begin(), fDataFileRefs.end(), [index](const VostDataFileRef* ref) {
    return ref != nullptr && ref->IsVideoRef() && ref->GetFileIndex() == index;
  });
}

bool TVostDoc::IsFileReferenced(const std::string& path, const VostDataFileRef* except, bool inUseOnly) const {
  struct stat file {};
  if (path.empty() || ::stat(path.c_str(), &file) != 0) return false;
  const auto isThatFile = [&file](const std::string& other) {
    struct stat info {};
    return !other.empty() && ::stat(other.c_str(), &info) == 0 && info.st_dev == file.st_dev &&
           info.st_ino == file.st_ino;
  };
  return std::any_of(fDataFileRefs.begin(), fDataFileRefs.end(), [&](const VostDataFileRef* ref) {
    if (ref == nullptr || ref == except || (inUseOnly && ref->GetRefCount() == 0)) return false;
    const char* source = ref->GetSourceFilePath();
    return isThatFile(ref->GetFilePath()) || (source != nullptr && isThatFile(source)) ||
           isThatFile(ref->GetHighResSourceFile());
  });
}

void TVostDoc::CleanOldTransitionsDesc() {
  std::erase_if(fTransitionDescs, [](VostArchivable* archivable) {
    auto* desc = dynamic_cast<TVideoXFadeEffectDesc*>(archivable);
    if (desc == nullptr)
      return false;
    const bool mirrored = desc->fFirst != nullptr && desc->fFirst->GetMIObjectRefCount() > 0 &&
                          desc->fSecond != nullptr && desc->fSecond->GetMIObjectRefCount() > 0;
    if (mirrored)
      return false;
    delete desc;
    return true;
  });
}

void TVostDoc::RemoveReferencesOnUnusedFilesInMasterMovie() {
  CleanOldTransitionsDesc();
  if (fMasterMovie == nullptr) return;
  for (VostDataFileRef* ref : fDataFileRefs) {
    if (ref == nullptr || ref->GetRefCount() != 0) continue;
    if (ref->IsVideoRef()) fMasterMovie->RemoveFileFromOriginalTrack(ref);
    fMasterMovie->RemoveReferenceTo(ref);
  }
  fMasterMovie->UpdateFile();
}

void TVostDoc::DeleteUnusedFiles() {
  // The unused references leave the list first: each one's file is then compared only with
  // the references still in use, whatever their order. A high-resolution source that one of
  // them lets go of stays listed until the next save.
  std::vector<VostDataFileRef*> unused;
  for (VostDataFileRef*& ref : fDataFileRefs) {
    if (ref == nullptr || ref->GetRefCount() != 0) continue;
    unused.push_back(ref);
    ref = nullptr;
  }
  for (VostDataFileRef* ref : unused) {
    ref->PreDestructor();
    delete ref;
  }
  DeleteLeftoverMovieFiles();
  fChunkFileManager->DeleteUnusedFiles();
}

// Movie files numbered from the next index on that this process gave out and let go of
// are leftovers, unless a listed reference still holds the number or points at the file (a
// reference to a file used in place may name one of them). A file under a number this
// process never gave out was written by another session (one that ended before saving
// leaves its captures so) and is not the clean-up's to remove. A file that is not the
// project's own (a link, a folder) is passed over.
void TVostDoc::DeleteLeftoverMovieFiles() {
  for (auto it = fMovieFileIndexesGiven.lower_bound(fNextMovieFileIndex); it != fMovieFileIndexesGiven.end(); ++it) {
    const std::string path = VostVideoDataFileRef::GetFilePathForIndex(this, *it);
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) continue;
    if (IsMovieFileIndexListed(*it) || IsFileReferenced(path)) continue;
    ReplaceOwnFileByPlaceholder(path);
  }
}

bool TVostDoc::IsFileInUse(const std::string& path) const {
  return IsFileReferenced(path, nullptr, true) ||
         WorkingMovieUses([&path](const std::string& file) { return SameFile(file, path); });
}

bool TVostDoc::WorkingMovieUses(const std::function<bool(const std::string&)>& matches) const {
  const TVostMasterMovie* working = GetMasterMovie();
  if (working == nullptr) return false;
  if (matches(working->GetFilePath())) return true;
  if (const QTMovie* movie = working->GetMovie())
    for (size_t i = 1; i <= movie->GetTrackCount(); ++i)
      if (const QTMedia* media = movie->GetIndTrack(i)->GetMedia())
        for (const std::string& reference : media->GetDataRefs())
          if (!reference.empty() && matches(reference)) return true;
  return false;
}

std::vector<VostRecoveredFile> TVostDoc::SetAsideUnsavedFiles(const std::set<std::string>& leave) {
  std::vector<VostRecoveredFile> kept;
  if (ProjectFolder().empty()) return kept;
  // "MovieFile_<number>.mov", the names the document gives its movie files.
  const auto isMovieFileName = [](const std::string& name) {
    return name.size() > 14 && name.rfind("MovieFile_", 0) == 0 && name.compare(name.size() - 4, 4, ".mov") == 0 &&
           std::all_of(name.begin() + 10, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
  };
  const PlatformPackageFolder* package = Package();
  // What a render, a still's conversion or a movie's copy killed part way left.
  VostRemoveKilledTemporaries(package, "exporting", isMovieFileName);
  VostRemoveKilledTemporaries(package, "copying", isMovieFileName);
  // A rewrite of the journal killed before it took the journal's name.
  VostRemoveKilledTemporaries(package, "saving", [](const std::string& name) { return name == kVostOriginsJournal; });
  // Only a folder of the package's own: a link at its name leads to another one. Opened
  // once, when it is there or once a rebuilt take has made it.
  std::shared_ptr<const PlatformPackageFolder> aside =
      package == nullptr ? nullptr : package->Subfolder(kVostSetAsideFolder);
  VostRemoveKilledTemporaries(aside.get(), "rebuilding", [](const std::string&) { return true; });
  VostRemoveKilledTemporaries(aside.get(), "converting", [](const std::string&) { return true; });

  std::vector<uint32_t> indexes;
  for (const auto& [index, name] : VostNumberedFilesIn(package, "MovieFile_", ".mov", 10))
    // Only the name the document itself would give the number.
    if (index < UINT32_MAX && VostVideoDataFileRef::GetFilePathForIndex(this, static_cast<uint32_t>(index)) ==
                                  ProjectFolder() + "/" + name)
      indexes.push_back(static_cast<uint32_t>(index));
  const std::map<std::string, VostFileOrigin> origins = VostReadFileOrigins(package);
  // What an earlier open set aside and was killed before it said so.
  const std::vector<VostRecoveredFile> untold = VostUntoldSetAsideFiles(package);
  // Each file is named in the list of those the user is yet to be told of as soon as it is
  // in its place, before what it was made from goes.
  const auto keep = [&kept, package](const VostRecoveredFile& file) {
    VostNoteSetAsideFile(package, file);
    kept.push_back(file);
  };
  for (const uint32_t index : indexes) {
    const std::string path = VostVideoDataFileRef::GetFilePathForIndex(this, index);
    const std::string name = std::filesystem::path(path).filename().string();
    if (leave.count(name) != 0 || !VostIsOwnedFileInFolder(package, name) || VostIsPlaceholderFile(package, name) ||
        IsFileInUse(path))
      continue;
    const auto origin = origins.find(name);
    VostRecoveredFile file;
    file.origin = origin == origins.end() ? VostFileOrigin::kUnknown : origin->second;
    // A render that no save kept is set aside as any other file: a line of the journal is no
    // proof of what a file holds (the journal is plain text anyone may edit, and a render is
    // written in the same forms as a take), and a file kept costs only room on the disk.
    // A take whose capture was cut short has no movie index: it is written anew with one.
    // The take is read through the file the folder holds, the rebuild written into the
    // set-aside folder it holds: neither is reached by a path another folder could answer.
    const std::string takePath = package->PathBeneath(name);
    if (DvTakeIndexStateOf(takePath) == DvTakeIndexState::kMissingIndex) {
      if (file.origin == VostFileOrigin::kUnknown) file.origin = VostFileOrigin::kCapture;
      std::string rebuilt = VostFreeSetAsideName(package, name);
      if (!rebuilt.empty() && aside == nullptr) aside = package->Subfolder(kVostSetAsideFolder);
      const std::string destination =
          rebuilt.empty() || aside == nullptr ? std::string() : aside->PathBeneath(rebuilt.substr(std::strlen(kVostSetAsideFolder) + 1));
      const DvTakeRebuild made =
          destination.empty() ? DvTakeRebuild{} : DvRebuildTake(takePath, destination, int(GetAudioFrameRate()));
      if (made.status == kQTNoErr) {
        // A rebuild that an earlier open made whole and was killed before the take went is
        // the same file: the new one goes, the earlier one is named.
        const std::string earlier = VostSameFileSetAsideBefore(package, rebuilt);
        if (!earlier.empty() && package->Remove(rebuilt)) rebuilt = earlier;
        file.path = rebuilt;
        file.note = "its movie index was rebuilt from its " + std::to_string(made.frames) + " frames";
        if (made.framesLeftOut > 0) {
          // The rebuilt take lacks what a damaged stretch held: the file as it was found stays
          // beside it, for whatever can read more of it.
          const std::string original = VostSetFileAside(package, name);
          file.note += "; " + std::to_string(made.framesLeftOut) +
                       (made.framesLeftOut == 1 ? " damaged frame was" : " damaged frames were") + " left out";
          file.note += original.empty() ? ", and the file as it was found was left where it was"
                                        : ", and the file as it was found was kept as " + original;
          keep(file);
          continue;
        }
        keep(file);
        // The cut-short file is this program's own: a take it was writing, at the name it gives.
        if (!VostReplaceOwnedFileByPlaceholder(package, name)) VostSetFileAside(package, name);
        continue;
      }
      file.playable = false;
      file.note = "its movie index is missing and could not be rebuilt";
    }
    file.path = VostSetFileAside(package, name);
    if (!file.path.empty()) {
      keep(file);
      continue;
    }
    // Held by the document itself from now on, a listed reference's file is never released.
    for (VostDataFileRef* ref : fDataFileRefs)
      if (ref != nullptr && ref->IsVideoRef() && ref->GetFileIndex() == index && !ref->IsReferenceToExternalFile())
        ref->AddRef();
  }
  const std::vector<VostRecoveredFile> chunks = fChunkFileManager->SetAsideUnsavedFiles(leave);
  kept.insert(kept.end(), chunks.begin(), chunks.end());
  for (const VostRecoveredFile& file : untold)
    if (std::none_of(kept.begin(), kept.end(), [&file](const VostRecoveredFile& other) { return other.path == file.path; }))
      kept.insert(kept.begin(), file);
  VostPruneFileOrigins(package);
  return kept;
}

void TVostDoc::NoteSaved() {
  fSavedMovieFileIndexes.clear();
  for (const VostDataFileRef* ref : fDataFileRefs)
    if (ref != nullptr && ref->IsVideoRef()) fSavedMovieFileIndexes.insert(ref->GetFileIndex());
  fChunkFileManager->NoteSaved();
}

std::vector<std::string> TVostDoc::MovieFilesNotSaved() const {
  std::vector<std::string> paths;
  for (const uint32_t index : fMovieFileIndexesGiven) {
    if (fSavedMovieFileIndexes.count(index) != 0) continue;
    const std::string path = VostVideoDataFileRef::GetFilePathForIndex(this, index);
    if (!IsOwnFile(path) || IsOwnPlaceholder(path)) continue;
    paths.push_back(path);
  }
  return paths;
}

long TVostDoc::DeleteFilesNotSaved() {
  long removed = 0;
  for (const std::string& path : MovieFilesNotSaved())
    if (RemoveOwnFile(path)) ++removed;
  return removed + fChunkFileManager->DeleteFilesNotSaved();
}

std::set<std::string> TVostDoc::GetFileNamesNotSaved() const {
  std::set<std::string> names;
  for (const std::string& path : MovieFilesNotSaved()) names.insert(std::filesystem::path(path).filename().string());
  for (const std::string& path : fChunkFileManager->FilesNotSaved())
    names.insert(std::filesystem::path(path).filename().string());
  return names;
}

std::set<std::string> TVostDoc::GetOwnFileNames() const {
  std::set<std::string> names = GetFileNamesNotSaved();
  for (const VostDataFileRef* ref : fDataFileRefs) {
    if (ref == nullptr || !ref->IsVideoRef() || ref->IsReferenceToExternalFile()) continue;
    const std::string path = ref->GetFilePath();
    if (IsOwnFile(path)) names.insert(std::filesystem::path(path).filename().string());
  }
  for (const std::string& path : fChunkFileManager->OwnFiles())
    names.insert(std::filesystem::path(path).filename().string());
  return names;
}

bool TVostDoc::UsesFile(const std::string& path) const {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return false;
  return NamesFile([&path](const std::string& file) { return SameFile(file, path); });
}

bool TVostDoc::NamesFile(const std::function<bool(const std::string&)>& matches) const {
  if (WorkingMovieUses(matches)) return true;
  for (const VostDataFileRef* ref : fDataFileRefs) {
    if (ref == nullptr) continue;
    const char* source = ref->GetSourceFilePath();
    if (matches(ref->GetFilePath()) || (source != nullptr && matches(source)) || matches(ref->GetHighResSourceFile()))
      return true;
  }
  for (long i = 0; i < fChunkFileManager->GetNbChunkFileInfos(); ++i)
    if (matches(fChunkFileManager->GetPath(static_cast<MEAudioChunkFileIndex>(i)))) return true;
  return false;
}

bool TVostDoc::UsesFileIn(const std::string& folder) const {
  const std::string resolvedFolder = VostResolvedPath(folder);
  if (resolvedFolder.empty()) return false;
  // Where the path names the file (its folder resolved, the name itself not followed), and
  // where it leads.
  const auto inFolder = [&resolvedFolder](const std::string& path) {
    if (path.empty()) return false;
    const std::filesystem::path named(path);
    std::string parent = VostResolvedPath(named.parent_path().empty() ? "." : named.parent_path().string());
    const auto below = [&resolvedFolder](const std::string& p) {
      return p == resolvedFolder || (p.size() > resolvedFolder.size() && p.compare(0, resolvedFolder.size(), resolvedFolder) == 0 &&
                                     (resolvedFolder == "/" || p[resolvedFolder.size()] == '/'));
    };
    if (!parent.empty() && below(parent + "/" + named.filename().string())) return true;
    const std::string target = VostResolvedPath(path);
    return !target.empty() && below(target);
  };
  return NamesFile(inFolder);
}

bool TVostDoc::IsInUse(const VostDataFileRef& ref, const VostWrittenFileUses* uses) {
  if (uses == nullptr) return ref.GetRefCount() > 0;
  if (uses->fileRefs.contains(&ref)) return true;
  return std::any_of(uses->fileRefs.begin(), uses->fileRefs.end(), [&ref](const VostArchivable* used) {
    const auto* user = dynamic_cast<const VostDataFileRef*>(used);
    return user != nullptr && user->GetHighResRef() == &ref;
  });
}

bool TVostDoc::IsInUse(MEAudioChunkFileIndex index, const VostWrittenFileUses* uses) const {
  return uses == nullptr ? fChunkFileManager->GetRefCount(index) > 0 : uses->chunkFiles.contains(index);
}

std::vector<std::string> TVostDoc::GetFilesNamed(bool inUseOnly, const VostWrittenFileUses* uses) const {
  std::vector<std::string> files;
  const auto add = [&files](const std::string& path) {
    if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  };
  if (const TVostMasterMovie* working = GetMasterMovie())
    if (const QTMovie* movie = working->GetMovie())
      for (size_t i = 1; i <= movie->GetTrackCount(); ++i)
        if (const QTMedia* media = movie->GetIndTrack(i)->GetMedia())
          for (const std::string& reference : media->GetDataRefs()) add(reference);
  for (const VostDataFileRef* ref : fDataFileRefs)
    if (ref != nullptr && (!inUseOnly || IsInUse(*ref, uses))) add(ref->GetFilePath());
  for (long i = 0; i < fChunkFileManager->GetNbChunkFileInfos(); ++i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    if (!inUseOnly || IsInUse(index, uses)) add(fChunkFileManager->GetPath(index));
  }
  return files;
}

namespace {

// Whether `other` is the same directory entry's file as the one `entry` describes (lstat): two
// links to one sound are two entries.
bool IsSameEntry(const struct stat& entry, const std::string& other) {
  struct stat info {};
  return !other.empty() && ::lstat(other.c_str(), &info) == 0 && info.st_dev == entry.st_dev &&
         info.st_ino == entry.st_ino;
}

}  // namespace

bool TVostDoc::NamesOnlyUnused(const std::string& path, const VostWrittenFileUses* uses) const {
  struct stat entry {};
  if (path.empty() || ::lstat(path.c_str(), &entry) != 0) return false;
  const auto isThatEntry = [&entry](const std::string& other) { return IsSameEntry(entry, other); };
  if (WorkingMovieUses(isThatEntry)) return false;
  bool namedUnused = false;
  for (const VostDataFileRef* ref : fDataFileRefs) {
    if (ref == nullptr) continue;
    const char* source = ref->GetSourceFilePath();
    if (!isThatEntry(ref->GetFilePath()) && !(source != nullptr && isThatEntry(source)) &&
        !isThatEntry(ref->GetHighResSourceFile()))
      continue;
    if (IsInUse(*ref, uses)) return false;
    namedUnused = true;
  }
  for (long i = 0; i < fChunkFileManager->GetNbChunkFileInfos(); ++i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    if (!isThatEntry(fChunkFileManager->GetPath(index))) continue;
    if (IsInUse(index, uses)) return false;
    namedUnused = true;
  }
  return namedUnused;
}

TVostDoc::EntryUse TVostDoc::UseOfEntry(const std::string& path, const VostWrittenFileUses* uses) const {
  struct stat entry {};
  if (path.empty() || ::lstat(path.c_str(), &entry) != 0) return EntryUse::kNotNamed;
  const auto isThatEntry = [&entry](const std::string& other) { return IsSameEntry(entry, other); };
  // The document reads the entry as a movie (its working movie or a movie reference names it)
  // or as a sound (a chunk file in use): the file must be that.
  bool asMovie = WorkingMovieUses(isThatEntry);
  for (const VostDataFileRef* ref : fDataFileRefs) {
    if (asMovie) break;
    if (ref == nullptr || !IsInUse(*ref, uses)) continue;
    const char* source = ref->GetSourceFilePath();
    asMovie = isThatEntry(ref->GetFilePath()) || (source != nullptr && isThatEntry(source)) ||
              isThatEntry(ref->GetHighResSourceFile());
  }
  bool named = asMovie;
  for (long i = 0; i < fChunkFileManager->GetNbChunkFileInfos(); ++i) {
    const auto index = static_cast<MEAudioChunkFileIndex>(i);
    if (!IsInUse(index, uses) || !isThatEntry(fChunkFileManager->GetPath(index))) continue;
    if (!fChunkFileManager->ReadsAsSound(index)) return EntryUse::kNotWhatItIsNamed;
    named = true;
  }
  if (!named) return EntryUse::kNotNamed;
  return !asMovie || VostFileReadsAsMovie(path) ? EntryUse::kReadAsNamed : EntryUse::kNotWhatItIsNamed;
}

bool TVostDoc::MakeProjectSelfContained(MIProgressBarDlgManager* progress, std::vector<std::string>* keptAsLinks) {
  // The copies go into the folder the document holds, wherever it is now; once it is gone,
  // nowhere (whatever stands at its old path is another folder).
  if (!FollowProjectFolder()) return false;
  std::vector<VostDataFileRef*> used;
  for (VostDataFileRef* ref : fDataFileRefs) {
    if (ref == nullptr || !ref->IsReferenceToExternalFile() || ref->GetRefCount() == 0) continue;
    // A movie reference whose file is no movie (a link a sender turned to a private file) is
    // not the document's media: it stays as it is.
    if (!VostFileReadsAsMovie(ref->GetFilePath())) {
      if (keptAsLinks != nullptr) keptAsLinks->push_back(ref->GetFilePath());
      continue;
    }
    used.push_back(ref);
  }
  // The sounds played in place, through a link of the package or by their path.
  const long sounds =
      ProjectFolder().empty() ? 0 : static_cast<long>(fChunkFileManager->ExternalFilesInUseOutside(ProjectFolder()).size());
  if (used.empty() && sounds == 0) return true;
  if (!used.empty() && fMasterMovie == nullptr) return false;
  try {
    if (progress != nullptr) progress->SetNbSubTasks(static_cast<long>(used.size()) + sounds);
    if (sounds > 0 && !fChunkFileManager->CopyExternalFilesInto(ProjectFolder(), progress, keptAsLinks)) return false;
    if (used.empty()) return true;
    fMasterMovie->UpdateFile();
    for (VostDataFileRef* ref : used) {
      const std::string target = ref->GetFilePathInSelfContainedProject();
      if (!fMasterMovie->UpdateForSelfContainedProject(ref, target, progress)) {
        VostThrowIfCopyTargetTaken(Package(), OwnNameOf(target), ref->GetFilePath());
        return false;
      }
      ref->UpdateForSelfContainedProject();
    }
    fMasterMovie->UpdateFile();
    return true;
  } catch (ZzException* exception) {
    exception->DefaultCatcher();
    delete exception;
    return false;
  }
}

void TVostDoc::RecreateNonArchivedCachedData(MIProgressBarDlgManager* progress) {
  if (fTLC == nullptr) return;
  unsigned long count = 0;
  fTLC->CountPostUnarchivingLengthyTasks(&count);
  if (progress != nullptr) progress->SetNbSubTasks(static_cast<long>(count));
  fTLC->RecreateNonArchivedCachedData(progress);
  if (fDocPlayer != nullptr) fDocPlayer->RecreateTrackMapping();
}

// ---- import ----

VostErr TVostDoc::CreateWSObjsFromFile(ZzArchPtrArray* out, const ZzString* name, VostDataFileRef* ref,
                                       const TVostWSObjPos& pos, MIProgressBarDlgManager* progress) {
  return TVostMediaEngine::MediaFileHandlers().CreateWSObjsFromFile(this, out, name, ref, pos, progress);
}
