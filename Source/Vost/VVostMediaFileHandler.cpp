/*
 * Decides from a file's name whether a handler takes it, by comparing its extension with the list
 * the derived class supplies. It also gives handlers the file name and the application's setting
 * for external media.
 */
#include "Source/Vost/VVostMediaFileHandler.h"

#include <cstring>
#include <string>

#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Zz/ZzString.h"

std::string VVostMediaFileHandler::UpperCaseExtension(const std::string& path) {
  // The folders are cut off first, so a dot in one of them does not count: "/a.b/clip" has no
  // extension, "/a.b/clip.mov" gives "MOV".
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return extension;
}

bool VVostMediaFileHandler::CanHandleFileByLookingAtExtension(const ZzString* path) const {
  if (path == nullptr) return false;
  const std::string extension = UpperCaseExtension(path->getStdString());
  if (extension.empty() || extension.size() > kMaxExtensionBytes) return false;
  const long count = GetSupportedExtensionsCount();
  for (long i = 0; i < count; ++i) {
    const char* listed = GetSupportedExtension(i);
    // Only the file's side is upper-cased, so a listed extension with small letters would never
    // match.
    if (listed != nullptr && extension == listed) return true;
  }
  return false;
}

bool VVostMediaFileHandler::IsReferencingExternalFiles() {
  const MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
  // Without application services the answer is false.
  return services != nullptr && services->IsReferencingExternalFiles();
}

std::string VVostMediaFileHandler::LastPathComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
