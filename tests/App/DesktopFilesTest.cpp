// The desktop entry and the MIME description agree: the file manager recognises a "*.ZOK"
// folder as a document and starts the application with its path.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened yields an empty string, so a missing file shows up as failed
// expectations in the callers.
std::string Read(const std::string& name) {
  std::ifstream in(std::string(STROVANE_SOURCE_DIR) + "/App/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> DesktopEntry() {
  std::map<std::string, std::string> keys;
  std::istringstream lines(Read("strovane-av.desktop"));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "[Desktop Entry]");
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    // Splits at the first equals sign, so a value may hold more of them: "Exec=strovane-av %f"
    // gives "Exec" and "strovane-av %f". A repeated key keeps its last value.
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

TEST(DesktopFilesTest, TheEntryOpensAPackageOfTheTypeTheMimeDescriptionGlobs) {
  const auto entry = DesktopEntry();
  ASSERT_EQ(entry.count("Exec"), 1u);
  EXPECT_EQ(entry.at("Exec"), "strovane-av %f");
  EXPECT_EQ(entry.at("Type"), "Application");
  EXPECT_EQ(entry.at("Name"), "Strovane-AV");
  EXPECT_EQ(entry.at("Terminal"), "false");

  const std::string mime = Read("strovane-av-mime.xml");
  std::smatch type;
  // The match points into mime, which must therefore be a named string that outlives it.
  ASSERT_TRUE(std::regex_search(mime, type, std::regex("<mime-type type=\"([^\"]+)\"")));
  // The entry's list ends in a semicolon, so equality here also means it names just this one type.
  EXPECT_EQ(entry.at("MimeType"), type[1].str() + ";");
  EXPECT_NE(mime.find("<glob pattern=\"*.ZOK\""), std::string::npos);
  EXPECT_NE(mime.find("<sub-class-of type=\"inode/directory\"/>"), std::string::npos);
}

} // namespace
