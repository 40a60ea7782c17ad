/*
 * Supplies the choices and steps around making a document: its format, its properties, the recent
 * titles, the package and the first container. A pop-up position becomes a format code through one
 * table, which is also searched the other way. Preferences and package making are reached through
 * what the caller passes in, so no settings store or package is touched directly here.
 */
#include "Source/MI/Model/MINewDocument.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"

namespace fs = std::filesystem;

// The row is the pop-up item and differs from the code: item 1 is code 4, item 2 is code 1. The
// preferences store codes, so rows must follow the pop-up's order and each code must stay with its
// format.
const std::array<MIVideoFormatEntry, kMIVideoFormatCount>& MIVideoFormatTable() {
  static constexpr std::array<MIVideoFormatEntry, kMIVideoFormatCount> kTable = {{
      {0, "720 x 576 pixels", "25 fps"},
      {4, "720 x 576 pixels", "25 fps"},
      {1, "720 x 480 pixels", "29.97 fps"},
      {5, "720 x 480 pixels", "29.97 fps"},
      {3, "160 x 120 pixels", "24 fps"},
      {2, "320 x 240 pixels", "30 fps"},
  }};
  return kTable;
}

int MIFormatCodeForPopupItem(int item) {
  if (item < 0 || item >= kMIVideoFormatCount)
    return -1;
  return MIVideoFormatTable()[static_cast<size_t>(item)].code;
}

int MIPopupItemForFormatCode(int code) {
  for (int item = 0; item < kMIVideoFormatCount; ++item)
    if (MIVideoFormatTable()[static_cast<size_t>(item)].code == code)
      return item;
  return -1;
}

MINewDocumentProperties MIGatherNewDocumentProperties(MINewDocumentPreferences& preferences,
                                                      const MINewDocumentSheet& sheet) {
  MINewDocumentProperties properties;
  if (preferences.askNewDocProperties()) {
    properties.signatureNum = sheet.signatureNum;
    properties.signatureDen = sheet.signatureDen;
    properties.tempo = sheet.tempo;
    properties.formatCode = MIFormatCodeForPopupItem(sheet.formatItem);
    // An item outside the table gives -1; the stored default replaces it before it can reach the
    // document or be written back below.
    if (properties.formatCode < 0)
      properties.formatCode = preferences.defaultRenderFormat();
    // Only the format is written back. The sheet's tempo and signature serve this document alone,
    // and later ones take the preferences' own values.
    if (sheet.dontAskAgain) {
      preferences.setAskNewDocProperties(false);
      preferences.setDefaultRenderFormat(properties.formatCode);
    }
    return properties;
  }
  properties.signatureNum = preferences.defaultSignatureNum();
  properties.signatureDen = preferences.defaultSignatureDen();
  properties.tempo = preferences.defaultTempo();
  properties.formatCode = preferences.defaultRenderFormat();
  return properties;
}

namespace {

// For /work/films/Demo.ZOK this gives "Demo - .../films".
std::string ShortTitle(const fs::path& path) {
  return path.stem().string() + " - .../" + path.parent_path().filename().string();
}

std::string LongTitle(const fs::path& path) {
  return path.stem().string() + " - " + path.parent_path().string();
}

}  // namespace

std::vector<MIRecentEntry> MIRecentDocumentEntries(const std::vector<std::string>& paths) {
  // Counting comes before any title is built, so every member of a clash gets the long form, the
  // first one included. A path listed twice clashes with itself as well.
  std::map<std::string, int> uses;
  for (const std::string& path : paths)
    ++uses[ShortTitle(path)];
  std::vector<MIRecentEntry> entries;
  entries.reserve(paths.size());
  for (const std::string& path : paths) {
    const std::string shortTitle = ShortTitle(path);
    entries.push_back({uses[shortTitle] > 1 ? LongTitle(path) : shortTitle, path});
  }
  return entries;
}

std::string MICreateNewDocumentPackage(const std::string& packagePath, MINewDocumentSteps& steps) {
  std::string base = packagePath;
  // The comparison is case-sensitive: Demo.ZOK becomes Demo, while Demo.zok is passed on
  // unchanged.
  if (fs::path(packagePath).extension() == ".ZOK")
    base.resize(base.size() - 4);
  std::string reason;
  // `create` must be set, since calling an empty std::function throws. An empty return means
  // success, so a failure without a reason needs a text of its own.
  if (!steps.create(base, &reason))
    return reason.empty() ? "The document could not be made." : reason;
  return {};
}

MIObject* MIMakeNewTopLevelContainer(MIDocumentModel* model, MIDocumentPort* document) {
  TVostDoc* doc = model->vostDocument();
  TVostTLC* tlc = doc == nullptr ? nullptr : doc->GetTLC();
  if (tlc == nullptr)
    return nullptr;
  doc->LockWrite();
  tlc->_SetLength(kTLCMinimalDuration);
  doc->UnlockWrite();
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(tlc));
  object->setDivirizDoc(document);
  object->setHeight(kTLCMinimalHeight);
  model->setTopLevelContainer(object.get());
  // The local reference ends on return, so the raw pointer stays good only because the model took
  // the object just before.
  return object.get();
}
