#pragma once
// The rules of the road that makes a new document: the six video formats of the
// properties sheet, the properties a new document gets from the sheet or from the
// preferences, the titles of the recent-document entries, the making of the package, and
// the first top-level container of a new document.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Source/Vost/Archive/VostObjCArchivable.h"

class MIDocumentModel;
class MIDocumentPort;
class MIObject;

struct MIVideoFormatEntry {
  int code;
  const char* sizeText;
  const char* rateText;
};
inline constexpr int kMIVideoFormatCount = 6;
// In the order of the format pop-up's items.
const std::array<MIVideoFormatEntry, kMIVideoFormatCount>& MIVideoFormatTable();
// The code of a pop-up item, -1 outside 0 to 5.
int MIFormatCodeForPopupItem(int item);
// The pop-up item of a code, -1 for a code that is not in the table.
int MIPopupItemForFormatCode(int code);

// The preferences the new-document road reads and writes.
class MINewDocumentPreferences {
public:
  virtual ~MINewDocumentPreferences() = default;
  virtual bool askNewDocProperties() const = 0;
  virtual void setAskNewDocProperties(bool ask) = 0;
  virtual int defaultRenderFormat() const = 0;
  virtual void setDefaultRenderFormat(int code) = 0;
  virtual int defaultSignatureNum() const = 0;
  virtual int defaultSignatureDen() const = 0;
  virtual int defaultTempo() const = 0;
};

// What the properties sheet held when the user confirmed it.
struct MINewDocumentSheet {
  int formatItem = 0;
  int tempo = 120;
  int signatureNum = 4;
  int signatureDen = 4;
  bool dontAskAgain = false;
};

struct MINewDocumentProperties {
  int formatCode = 0;
  int tempo = 120;
  int signatureNum = 4;
  int signatureDen = 4;
  bool operator==(const MINewDocumentProperties&) const = default;
};

// With the sheet on in the preferences, the sheet's values (and, when the user chose not
// to be asked again, the sheet turned off and its format stored as the default); without
// it, the preferences' format, tempo and signature.
MINewDocumentProperties MIGatherNewDocumentProperties(MINewDocumentPreferences& preferences,
                                                      const MINewDocumentSheet& sheet);

// One entry of the recent-document pop-up: its title and the path it opens.
struct MIRecentEntry {
  std::string title;
  std::string path;
  bool operator==(const MIRecentEntry&) const = default;
};
// "<name> - .../<folder>" for each path, in order; titles that would come out equal show
// the whole folder path instead, so that every entry can be told apart and opens its own
// path.
std::vector<MIRecentEntry> MIRecentDocumentEntries(const std::vector<std::string>& paths);

// The steps of making a document, given by the document's owner.
struct MINewDocumentSteps {
  // Makes and saves the document whose package is `base` + ".ZOK"; false with a reason on
  // failure. A package already at that path (the user agreed to replace it) is replaced
  // only by a complete new one, and never while it is open here or in another copy of
  // Strovane-AV: the step builds the package beside it and renames it into place, as
  // MIDivirizDocument::newDocument does, so that a failure keeps the old package as it was.
  std::function<bool(const std::string& base, std::string* reason)> create;
  // The steps show their own failures to the user; the caller only restores.
  bool reportFailures = false;
};

// Makes the new document's package at `packagePath` (ending with ".ZOK") through the steps'
// `create`, which finds whatever stands at the path (the user chose to replace it) still in
// place: only the road that builds the new package may move the old one, under its lock.
// Returns the reason of a failure; empty on success.
std::string MICreateNewDocumentPackage(const std::string& packagePath, MINewDocumentSteps& steps);

// The interface object of a new document's top-level container: 1000 high, its workspace
// container 13,230,000 frames long. The model owns it from then on.
MIObject* MIMakeNewTopLevelContainer(MIDocumentModel* model, MIDocumentPort* document);
