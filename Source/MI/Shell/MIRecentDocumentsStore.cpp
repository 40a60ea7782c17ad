/*
 * Ties the controller's recent list to one string in the user defaults. Construction decodes the
 * string, hands the list over and has it pruned, and connects to the change signal only then, so
 * that loading does not itself save through the signal. After that each change writes the whole
 * list.
 */
#include "Source/MI/Shell/MIRecentDocumentsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <variant>

#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDocumentController.h"

MIRecentDocumentsStore::MIRecentDocumentsStore(MIDocumentController& documents, MIUserDefaultsPort& defaults,
                                               QObject* parent)
    : QObject(parent), fDocuments(documents), fDefaults(defaults) {
  std::vector<std::string> stored;
  if (const std::optional<MIDefaultValue> value = fDefaults.read(kKey, MIDefaultKind::kString))
    if (const auto* text = std::get_if<std::string>(&*value)) stored = Decode(*text);
  // Encoded before the move empties the vector. The comparison below then saves only if the
  // controller's list differs from what was read.
  const std::string before = Encode(stored);
  fDocuments.setRecentDocuments(std::move(stored));
  fDocuments.updateRecentDocuments();
  if (Encode(fDocuments.recentDocuments()) != before) save();
  connect(&fDocuments, &MIDocumentController::recentDocumentsChanged, this, [this] { save(); });
}

std::vector<std::string> MIRecentDocumentsStore::Decode(const std::string& stored) {
  std::vector<std::string> paths;
  const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(stored));
  if (!json.isArray()) return paths;
  // Unusable entries are skipped one by one and the rest kept: ["/a", 3, ""] gives just "/a".
  for (const QJsonValue& entry : json.array())
    if (entry.isString() && !entry.toString().isEmpty()) paths.push_back(entry.toString().toStdString());
  return paths;
}

std::string MIRecentDocumentsStore::Encode(const std::vector<std::string>& paths) {
  QJsonArray array;
  for (const std::string& path : paths) array.append(QString::fromStdString(path));
  return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

void MIRecentDocumentsStore::save() {
  fDefaults.write(kKey, Encode(fDocuments.recentDocuments()));
  fDefaults.synchronize();
}
