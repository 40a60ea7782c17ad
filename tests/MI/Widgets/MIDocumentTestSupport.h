#pragma once
// Real documents in a temporary folder for the document and controller suites: the engine
// pieces a document needs, alerts recorded with their titles and answered from a script,
// scripted file dialogs, and a snapshot of a package's files to compare.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Vost/VostTreeTestSupport.h"
#include "Zz/ZzDialogs.h"
#include "support/TestFolder.h"

namespace mi_test {

// The engine a document is made in, as the engine suites set it up.
struct DocumentEngine : vost_test::EngineFixture {
  void TestBody() override {}
  using vost_test::EngineFixture::fServices;
};

struct Alert {
  std::string title;
  std::string message;
};

class ScriptedAlerts : public ZzDialogPresenter {
public:
  ScriptedAlerts() : fPrevious(ZzSetDialogPresenter(this)) {}
  ~ScriptedAlerts() override { ZzSetDialogPresenter(fPrevious); }

  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string&,
                         const std::string&, const std::string&) override {
    fAlerts.push_back({title, message});
    if (fAnswers.empty())
      return ZzAlertAnswer::kDefault;
    const ZzAlertAnswer answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const Alert& a : fAlerts)
      titles.push_back(a.title);
    return titles;
  }

  ZzDialogPresenter* fPrevious;
  std::vector<Alert> fAlerts;
  std::deque<ZzAlertAnswer> fAnswers;
};

class ScriptedFileDialogs : public MIDocumentFileDialogs {
public:
  std::string chooseDocumentToOpen(QWidget*) override { return fOpen; }
  std::string chooseSaveToDestination(QWidget*, const std::string& proposedName, const std::string&) override {
    fProposed = proposedName;
    return fSaveTo;
  }
  std::string chooseNewDocumentPath(QWidget*) override { return fNew; }

  std::string fOpen;
  std::string fSaveTo;
  std::string fNew;
  std::string fProposed;
};

// Every file of a folder tree with its bytes; "WorkingMaster.mov" optionally left out.
inline std::map<std::string, std::string> Snapshot(const std::string& folder, bool withWorkingMovie = true) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file())
      continue;
    const std::string relative = std::filesystem::relative(entry.path(), folder).string();
    if (!withWorkingMovie && relative == "WorkingMaster.mov")
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[relative] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DocumentTest : public QtWidgetTest {
protected:
  DocumentTest() { fController.setFileDialogs(&fDialogs); }

  std::string Package(const std::string& name = "Song") const { return fFolder.File(name + ".ZOK"); }
  std::string In(const std::string& name, const std::string& package = {}) const {
    return (package.empty() ? Package() : package) + "/" + name;
  }
  bool Has(const std::string& name, const std::string& package = {}) const {
    return std::filesystem::exists(In(name, package));
  }

  DocumentEngine fEngine;
  TestFolder fFolder{"mi-document"};
  ScriptedAlerts fAlerts;
  ScriptedFileDialogs fDialogs;
  MIDocumentController fController;
};

}  // namespace mi_test
