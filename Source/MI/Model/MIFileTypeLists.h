#pragma once
// Which files can be imported into a document, by file-name extension and by four-character
// type code: what the media importers declare (the movie layer's demuxers and the picture
// formats) followed by what the engine's media-file handlers declare. Each list is built on
// its first request and kept for the run. Extensions are kept lower-cased and trimmed, each
// once, and matched without regard to case; a declaration may name several extensions
// separated by commas. Types are kept in quoted form ("'MooV'"). Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class MIFileTypeLists {
public:
  // Where the lists come from; an empty source gives nothing.
  struct Sources {
    // Extension declarations of the importers, in their order ("mov,mp4,m4a").
    std::function<std::vector<std::string>()> importerExtensions;
    // Four-character type codes of the importers.
    std::function<std::vector<std::string>()> importerTypes;
    // The engine's media-file handlers, in registration order.
    std::function<std::vector<std::string>()> handlerExtensions;
    std::function<std::vector<std::string>()> handlerTypes;
  };

  explicit MIFileTypeLists(Sources sources) : fSources(std::move(sources)) {}

  // "mov" first, then what the importers declare.
  const std::vector<std::string>& quickTimeFileExtensions();
  // "'MooV'" first, then the importers' types.
  const std::vector<std::string>& quickTimeFileTypes();
  // The importers' extensions, then the handlers'.
  const std::vector<std::string>& fileExtensions();
  const std::vector<std::string>& fileTypes();
  // Every type, then every extension.
  const std::vector<std::string>& fileTypesAndExtensions();
  // The drags the timeline accepts: file names, then library elements.
  const std::vector<std::string>& pasteboardTypes();

  // Whether the path's extension is one of fileExtensions (any case).
  bool isImportableExtension(std::string_view path);

  // Adds the extensions of one declaration, split at commas, lower-cased and trimmed,
  // leaving out empty pieces and pieces the list holds.
  static void AddExtensions(std::vector<std::string>& list, std::string_view declaration);
  // "'MooV'" for "MooV"; a code of another length is not a type and gives "".
  static std::string QuotedType(std::string_view code);

private:
  struct Kept {
    bool built = false;
    std::vector<std::string> list;
  };

  Sources fSources;
  Kept fQuickTimeExtensions, fQuickTimeTypes, fExtensions, fTypes, fTypesAndExtensions, fPasteboardTypes;
};

inline constexpr char kMIFilenamesPboardType[] = "NSFilenamesPboardType";
inline constexpr char kMILibraryElementsPboardType[] = "MILibraryElementsPboardType";
