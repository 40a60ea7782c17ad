/*
 * Answers which files may be imported by merging declared extensions and type codes into lists.
 * Each getter fills its own cache on the first call: raw strings come from a source function, go
 * through AddExtensions or QuotedType and AddOnce, and the built flag is set last. The combined
 * lists call the narrower getters, so one request may build several caches. A built list is not
 * changed again, so the returned reference stays valid as long as the object lives.
 */
#include "Source/MI/Model/MIFileTypeLists.h"

#include <algorithm>
#include <cctype>

namespace {

// Calling an unset std::function throws, so a source that was not supplied becomes an empty list
// here.
std::vector<std::string> From(const std::function<std::vector<std::string>()>& source) {
  return source ? source() : std::vector<std::string>{};
}

void AddOnce(std::vector<std::string>& list, const std::string& entry) {
  if (!entry.empty() && std::find(list.begin(), list.end(), entry) == list.end())
    list.push_back(entry);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is defined for unsigned char values and EOF; without the cast a non-ASCII byte could
  // arrive as a negative number.
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

}  // namespace

void MIFileTypeLists::AddExtensions(std::vector<std::string>& list, std::string_view declaration) {
  // Declarations longer than this are not extensions; the importers' own limit.
  if (declaration.size() > 255)
    declaration = declaration.substr(0, 255);
  // Runs once more than there are commas. For "mov, MP4,,mov" the pieces are "mov", " MP4", "" and
  // "mov", and an empty list ends up with "mov" and "mp4".
  while (true) {
    const size_t comma = declaration.find(',');
    AddOnce(list, Lower(Trim(declaration.substr(0, comma))));
    if (comma == std::string_view::npos)
      break;
    declaration.remove_prefix(comma + 1);
  }
}

std::string MIFileTypeLists::QuotedType(std::string_view code) {
  if (code.size() != 4)
    return {};
  return "'" + std::string(code) + "'";
}

const std::vector<std::string>& MIFileTypeLists::quickTimeFileExtensions() {
  if (!fQuickTimeExtensions.built) {
    fQuickTimeExtensions.list = {"mov"};
    for (const std::string& declaration : From(fSources.importerExtensions))
      AddExtensions(fQuickTimeExtensions.list, declaration);
    fQuickTimeExtensions.built = true;
  }
  return fQuickTimeExtensions.list;
}

const std::vector<std::string>& MIFileTypeLists::quickTimeFileTypes() {
  if (!fQuickTimeTypes.built) {
    fQuickTimeTypes.list = {"'MooV'"};
    for (const std::string& code : From(fSources.importerTypes))
      AddOnce(fQuickTimeTypes.list, QuotedType(code));
    fQuickTimeTypes.built = true;
  }
  return fQuickTimeTypes.list;
}

const std::vector<std::string>& MIFileTypeLists::fileExtensions() {
  if (!fExtensions.built) {
    for (const std::string& extension : quickTimeFileExtensions())
      AddOnce(fExtensions.list, extension);
    for (const std::string& declaration : From(fSources.handlerExtensions))
      AddExtensions(fExtensions.list, declaration);
    fExtensions.built = true;
  }
  return fExtensions.list;
}

const std::vector<std::string>& MIFileTypeLists::fileTypes() {
  if (!fTypes.built) {
    for (const std::string& type : quickTimeFileTypes())
      AddOnce(fTypes.list, type);
    for (const std::string& code : From(fSources.handlerTypes))
      AddOnce(fTypes.list, QuotedType(code));
    fTypes.built = true;
  }
  return fTypes.list;
}

const std::vector<std::string>& MIFileTypeLists::fileTypesAndExtensions() {
  if (!fTypesAndExtensions.built) {
    fTypesAndExtensions.list = fileTypes();
    // A reference into another cache, so growing fTypesAndExtensions.list does not disturb the
    // range being copied.
    const std::vector<std::string>& extensions = fileExtensions();
    fTypesAndExtensions.list.insert(fTypesAndExtensions.list.end(), extensions.begin(), extensions.end());
    fTypesAndExtensions.built = true;
  }
  return fTypesAndExtensions.list;
}

const std::vector<std::string>& MIFileTypeLists::pasteboardTypes() {
  if (!fPasteboardTypes.built) {
    fPasteboardTypes.list = {kMIFilenamesPboardType, kMILibraryElementsPboardType};
    fPasteboardTypes.built = true;
  }
  return fPasteboardTypes.list;
}

bool MIFileTypeLists::isImportableExtension(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  // The folder part is cut off first, so that the dot in "/old.mov/clip" is not taken for the
  // start of an extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A name whose only dot leads it, such as ".mov", has no extension. "clip." goes on with an
  // empty one, which cannot match because AddOnce keeps empty entries out of the list.
  if (dot == std::string_view::npos || dot == 0)
    return false;
  const std::string extension = Lower(name.substr(dot + 1));
  const std::vector<std::string>& list = fileExtensions();
  return std::find(list.begin(), list.end(), extension) != list.end();
}
