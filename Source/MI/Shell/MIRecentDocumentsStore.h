#pragma once
// The recent-documents list kept across runs: read from the user defaults into the
// document controller when made (packages that no longer exist left out), and written back
// each time the list changes. Stored under "RecentDocuments" as a JSON array of package
// paths, so that any character a path holds survives; a stored value that does not read as
// such an array is an empty list.

#include <QObject>

#include <string>
#include <vector>

class MIDocumentController;
class MIUserDefaultsPort;

class MIRecentDocumentsStore final : public QObject {
public:
  static constexpr const char* kKey = "RecentDocuments";

  MIRecentDocumentsStore(MIDocumentController& documents, MIUserDefaultsPort& defaults, QObject* parent = nullptr);

  static std::vector<std::string> Decode(const std::string& stored);
  static std::string Encode(const std::vector<std::string>& paths);

private:
  void save();

  MIDocumentController& fDocuments;
  MIUserDefaultsPort& fDefaults;
};
