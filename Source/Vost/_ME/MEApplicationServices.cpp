#include "Source/Vost/_ME/MEApplicationServices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Source/Vost/Archive/VostFolderMove.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "Zz/Zz_PathHelpers.h"

namespace {

// More alternatives than any folder holds: past them the name is taken as unusable.
constexpr int kMaxAlternativeNames = 100000;

std::string FieldText(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }

[[noreturn]] void ThrowCannotImport(int status) {
  throw new ZzExceptionVostErr(VostErr{kVostErrMediaHandlerCannotImport, status}, __FILE__, __LINE__);
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target as an absolute path, so that the link does not depend on where it lives.
std::string AbsoluteTarget(const std::string& target) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(target, error);
  return error ? target : absolute.lexically_normal().string();
}

}  // namespace

MEApplicationServices::MEApplicationServices(void* applicationController)
    : fApplicationController(applicationController) {}

std::string MEApplicationServices::MissingPluginMessage(const VQUEXPluginClassSig& sig) {
  const std::string name = FieldText(sig.pluginName, VQUEXPluginClassSig::kNameSize);
  const std::string maker = FieldText(sig.manufacturer, VQUEXPluginClassSig::kNameSize);
  const unsigned major = sig.version >> 16;
  const unsigned minor = sig.version & 0xFFFFu;
  const std::string format =
      "The following audio plugin cannot be loaded : '%s' by '%s' (version %u.%u). All instances of this plugin "
      "will be turned into pass-through containers.";
  const int length = std::snprintf(nullptr, 0, format.c_str(), name.c_str(), maker.c_str(), major, minor);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format.c_str(), name.c_str(), maker.c_str(), major, minor);
  return text;
}

void MEApplicationServices::ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig sig) {
  const std::string text = MissingPluginMessage(sig);
  try {
    ZzMessageBox(ZzString("Error"), ZzString(text.c_str()), ZzString("OK"), ZzString(), ZzString());
  } catch (ZzException* exception) {
    // An alert that cannot be shown must not end the reading of the document.
    delete exception;
  }
}

void* MEApplicationServices::CreateProgressBarDlg(const char*) { return nullptr; }

void MEApplicationServices::SetProgressBarFraction(void*, float) {}

void MEApplicationServices::EndProgressBar(void*) {}

void MEApplicationServices::WarningMessageBox(const char* text) { ZzWarningMessageBox(text); }

void MEApplicationServices::ShowWarning(const std::string& text) { WarningMessageBox(text.c_str()); }

std::string MEApplicationServices::LocateMissingFile(const std::string&) { return {}; }

void MEApplicationServices::CreateAliasFileInProjectPackage(ZzString* aliasPath, const ZzString* target) {
  CreateAliasFileInProjectPackage(aliasPath, target, GetCurrentProjectFolderPath());
}

void MEApplicationServices::CreateAliasFileInProjectPackage(ZzString* aliasPath, const ZzString* target,
                                                            const std::string& projectFolder) {
  if (aliasPath == nullptr || target == nullptr || projectFolder.empty()) ThrowCannotImport(0);
  const std::string targetPath = AbsoluteTarget(target->getUTF8String());
  const std::string name = LastComponent(targetPath);
  if (name.empty() || name == "." || name == "..") ThrowCannotImport(0);
  char path[PATH_MAX];
  if (!ZzAppendFileNameToPath(path, sizeof path, projectFolder.c_str(), name.c_str())) ThrowCannotImport(ENAMETOOLONG);
  // A file of the package itself is linked by its path in the package, so that the link
  // still leads to it once the package is moved or copied; a file outside stays linked by
  // its absolute path, which a move of the package does not change.
  const std::string linked = VostStoredPathInPackage(targetPath, projectFolder);
  for (int attempt = 0; attempt < kMaxAlternativeNames; ++attempt) {
    if (::symlink(linked.c_str(), path) == 0) {
      struct stat st {};
      if (::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) ThrowCannotImport(errno);
      *aliasPath = ZzString(path);
      return;
    }
    if (errno != EEXIST) ThrowCannotImport(errno);
    if (!ZzGenerateAlternativePath(path, sizeof path)) ThrowCannotImport(ENAMETOOLONG);
  }
  ThrowCannotImport(EEXIST);
}

std::string MEApplicationServices::ResolveAlias(const char* aliasPath) {
  if (aliasPath == nullptr) return {};
  std::error_code error;
  const std::filesystem::path link(aliasPath);
  if (!std::filesystem::is_symlink(link, error)) return aliasPath;
  std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return {};
  if (target.is_relative()) target = link.parent_path() / target;
  return target.lexically_normal().string();
}
