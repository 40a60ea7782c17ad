#pragma once
// A scratch folder that lives exactly as long as its object: made empty, private to the
// user (mode 0700) and uniquely named inside the temporary folder, and removed with all it
// holds when the object goes, unless it was moved elsewhere first.

#include <memory>
#include <string>

// A new universally unique identifier in its 36-character text form, upper case.
std::string MIUniqueString();

class MITemporaryDirectory {
public:
  // Makes the folder inside `parent` (empty: $TMPDIR, else /tmp); null when the parent is
  // not a folder or the folder cannot be made.
  static std::unique_ptr<MITemporaryDirectory> temporaryDirectory(const std::string& parent = {});
  ~MITemporaryDirectory();
  MITemporaryDirectory(const MITemporaryDirectory&) = delete;
  MITemporaryDirectory& operator=(const MITemporaryDirectory&) = delete;

  const std::string& path() const { return fPath; }
  // Moves the folder with its content to `destination`, which must not exist yet.
  bool moveContentToPath(const std::string& destination);

private:
  explicit MITemporaryDirectory(std::string path) : fPath(std::move(path)) {}
  std::string fPath;
};
