#pragma once
// What may be imported into a document, decided from file names, type codes and folders:
// which dropped or chosen paths a timeline takes, which of them are refused with an alert
// before anything is imported, which are documents whose media the import panel offers, and
// which files of a document the panel shows.
//
// Folder walks never follow a symbolic link to a folder and stop at a fixed depth, so a link
// cycle or a huge tree ends. The answer to a drag that is still hovering is bounded again by
// a number of entries and a time: when either runs out the drag is accepted, and the drop
// expands the folders in full (MIImportableFiles::discardUnsupportedFiles), which a caller
// runs under the progress window. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class MIFileTypeLists;

// The four-character type code of a file, read without following a symbolic link; 0 for a
// folder, a link, a missing file or a file without one.
uint32_t MIFileTypeCodeOfPath(const std::string& path);

// A document package by its extension: "diviriz" or "ZOK" exactly, or in any case.
bool MIHasDocumentExtension(std::string_view path, bool anyCase);

// The lower-cased extension of the last path component ("" for none).
std::string MILowerCaseExtension(std::string_view path);

// How far a folder walk goes.
struct MIImportWalkLimits {
  // Folders below the dropped one.
  int maxDepth = 32;
  // Entries looked at before a hovering drag is answered anyway (0: no bound).
  size_t maxEntries = 1000;
  // Time spent before a hovering drag is answered anyway (0: no bound).
  std::chrono::milliseconds maxTime{20};
};

class MIImportableFiles {
public:
  using TypeCodeReader = std::function<uint32_t(const std::string& path)>;

  explicit MIImportableFiles(MIFileTypeLists& lists, TypeCodeReader typeCode = MIFileTypeCodeOfPath);

  // A file whose extension (any case) or quoted type code is in the lists.
  bool isImportableFile(const std::string& path) const;
  // A path a drag may bring: an importable file, a document package, or a folder holding an
  // importable file or a package at any depth. With a bounded walk a folder whose walk ran
  // out of entries or time counts as importable (the drop checks it in full).
  bool canFileBeImported(const std::string& path, const MIImportWalkLimits& limits = {}) const;
  // The answer to a hovering drag: some path of the list can be imported. Bounded as a
  // whole by the limits.
  bool canAnyFileBeImported(const std::vector<std::string>& paths, const MIImportWalkLimits& limits = {}) const;

  // The importable paths of a list, in order: missing paths left out, packages (any case)
  // kept whole, folders replaced by their importable contents (names in order, at every
  // depth up to the walk's depth, symbolic links to folders skipped), importable files kept.
  // `tick` is called every few hundred entries with the count so far (it may throw to stop).
  std::vector<std::string> discardUnsupportedFiles(const std::vector<std::string>& paths,
                                                   const std::function<void(size_t)>& tick = {},
                                                   int maxDepth = MIImportWalkLimits{}.maxDepth) const;

private:
  struct Budget;
  bool walkFinds(const std::string& folder, int depth, const MIImportWalkLimits& limits, Budget& budget) const;
  void expand(const std::string& folder, int depth, int maxDepth, std::vector<std::string>& kept, size_t& visited,
              const std::function<void(size_t)>& tick) const;

  MIFileTypeLists& fLists;
  TypeCodeReader fTypeCode;
};

// Plain files and document packages of a choice, each in the order chosen. A package is a
// path with the extension "diviriz" or "ZOK" exactly, or a folder with one of them in any
// case (a folder is never imported as a file).
struct MIImportSplit {
  std::vector<std::string> files;
  std::vector<std::string> documents;
};
MIImportSplit MISplitImportPaths(const std::vector<std::string>& paths);

// Why a choice is refused before anything of it is imported.
struct MIUnwantedFiles {
  bool refused = false;
  std::string title;
  std::string message;
};
// Whether `path` is `package` or lies inside it, both made absolute and free of links.
bool MIPathIsOrLiesIn(const std::string& path, const std::string& package);
// `openPackage` is the open document's package and `displayName` its name; a path that is
// the package ("The document is already open.") or lies in it ("The file lies inside the
// document ...", titled with the file's name) refuses the whole choice at once, told by the
// first such path. Every road that brings files into the document refuses them so. Files in
// the package's folder of recovered recordings are the exception: they are the user's media.
MIUnwantedFiles MIRefuseOpenPackage(const std::vector<std::string>& paths, const std::string& openPackage,
                                    const std::string& displayName);
// The refusal above, then movies (by extension "mov", "mpg", "mpeg" in any case, or by type
// 'moov', 'mpeg', 'mpg ') with no track that can be cut into clips, refused together
// ("Unsupported file format.").
MIUnwantedFiles MIFindUnwantedFiles(const std::vector<std::string>& paths, const std::string& openPackage,
                                    const std::string& displayName,
                                    const std::function<long(const std::string&)>& countClippableTracks,
                                    const MIImportableFiles::TypeCodeReader& typeCode = MIFileTypeCodeOfPath);

// Whether the import panel offers a file of a document: never the package's own files nor
// its audio chunk files (".mtga"), nor a movie whose data starts with "UNUSED".
bool MIImportPanelShouldShowFile(const std::string& fullPath);
