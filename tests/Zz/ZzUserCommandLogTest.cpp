/*
 * Logs commands to a file in a private folder and reads the file back as lines. The fixture points
 * the process-wide log name at that file before each test and clears it afterwards. Tests that
 * concern the size limit first write a numbered log of a chosen size, so the surviving numbers
 * tell which lines were dropped. CommandOf checks the stamp of a logged line and strips it, since
 * the time itself can't be predicted.
 */
#include "Zz/ZzUserCommandLog.h"

#include "support/TestFolder.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The command of a line "USRCMD Www Mmm dd hh:mm:ss yyyy : command", or "<malformed>".
std::string CommandOf(const std::string& line) {
  const std::string prefix = "USRCMD ";
  // In the shape, A stands for an upper case letter, a for a lower case one, 9 for a digit and _
  // for a digit or the space that pads a one-digit day. Other characters must match as they are.
  const std::string stampShape = "Aaa Aaa _9 99:99:99 9999";
  const std::string separator = " : ";
  // The length test must come before the loop, which indexes the line without checking. The
  // prefix, stamp and separator take 7 + 24 + 3 characters, so a command starts at index 34.
  if (line.compare(0, prefix.size(), prefix) != 0 ||
      line.size() < prefix.size() + stampShape.size() + separator.size())
    return "<malformed>";
  for (size_t i = 0; i < stampShape.size(); ++i) {
    // The character tests of the C library are undefined for negative values, which a plain char
    // above 127 may have.
    const unsigned char c = static_cast<unsigned char>(line[prefix.size() + i]);
    const char shape = stampShape[i];
    const bool fits = (shape == 'A' && std::isupper(c)) || (shape == 'a' && std::islower(c)) ||
                      (shape == '9' && std::isdigit(c)) || (shape == '_' && (c == ' ' || std::isdigit(c))) ||
                      shape == static_cast<char>(c);
    if (!fits)
      return "<malformed>";
  }
  const size_t at = prefix.size() + stampShape.size();
  if (line.compare(at, separator.size(), separator) != 0)
    return "<malformed>";
  return line.substr(at + separator.size());
}

// A log file in a private folder, removed afterwards.
class ZzUserCommandLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(fFolder.Path().empty());
    fLog = fFolder.File("Strovane-AV.txt");
    ZzSetUserCommandsLogFileName(fLog.c_str());
  }
  void TearDown() override {
    // Clearing the name here keeps later logging away from the folder, which goes away with the
    // fixture.
    ZzSetUserCommandsLogFileName(nullptr);
  }

  std::string LogText() const {
    // A log that doesn't exist reads as empty text, and so as no lines.
    std::ifstream in(fLog, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(LogText());
    // The newline that ends the last line adds no empty entry, so the number of entries equals the
    // number of logged lines.
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  void WriteLog(const std::string& text) const {
    std::ofstream out(fLog, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // The size of one logged line of the given command.
  long LineLength(const char* command) const {
    // The length is measured by logging to a second file. That file is removed again, because
    // file_size counts the whole file and an older line would add to the next measurement.
    const std::filesystem::path probe = fFolder.File("probe.txt");
    ZzSetUserCommandsLogFileName(probe.c_str());
    LogUserCommand(command);
    ZzSetUserCommandsLogFileName(fLog.c_str());
    const auto size = static_cast<long>(std::filesystem::file_size(probe));
    std::filesystem::remove(probe);
    return size;
  }

  // Numbered lines "line 00000\n"..., the last one padded so the file has `size` bytes.
  static std::string NumberedLines(int count, long size) {
    std::string text;
    char line[32];
    for (int i = 0; i < count - 1; ++i) {
      std::snprintf(line, sizeof line, "line %05d\n", i);
      text += line;
    }
    std::snprintf(line, sizeof line, "line %05d", count - 1);
    text += line;
    // Each numbered line takes 11 bytes with its newline, so size must be at least count * 11. A
    // smaller size would wrap around in the unsigned subtraction.
    text += std::string(static_cast<size_t>(size) - text.size() - 1, 'p');
    text += '\n';
    return text;
  }

  TestFolder fFolder{"zzcmdlog"};
  std::filesystem::path fLog;
};

TEST_F(ZzUserCommandLogTest, AppendsOneStampedLinePerCommand) {
  LogUserCommand("Saved");
  LogUserCommandF("Nudge (offset = %d)", -480);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(CommandOf(lines[0]), "Saved");
  EXPECT_EQ(CommandOf(lines[1]), "Nudge (offset = -480)");
}

TEST_F(ZzUserCommandLogTest, LineBreaksInNamesCannotForgeALine) {
  // The name carries a complete, well-formed log line after its line feed. Both the line feed and
  // the carriage return must turn into "?", leaving one line.
  LogUserCommandF("Opening document %s", "/m/a\nUSRCMD Fri Jan  1 00:00:00 1999 : Deleted all\r.ZOK");
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(CommandOf(lines[0]), "Opening document /m/a?USRCMD Fri Jan  1 00:00:00 1999 : Deleted all?.ZOK");
}

TEST_F(ZzUserCommandLogTest, FormattedTextIsNeverCut) {
  const std::string longName(5000, 'n');
  LogUserCommandF("Save To %s", longName.c_str());
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" : Save To " + longName), std::string::npos);
  // LineLength includes the newline that getline has removed, hence the 1 taken off.
  EXPECT_EQ(lines[0].size(), static_cast<size_t>(LineLength("Save To ") - 1) + longName.size());
}

TEST_F(ZzUserCommandLogTest, LogOfExactlyTheLimitIsKeptAndOneBeyondLosesHundredLines) {
  const long lineLength = LineLength("Chain");
  // The size leaves room for exactly one more "Chain" line, which brings the file to the limit
  // with 201 lines.
  WriteLog(NumberedLines(200, kUserCommandsLogMaxBytes - lineLength));

  LogUserCommand("Chain");
  EXPECT_EQ(static_cast<long>(std::filesystem::file_size(fLog)), kUserCommandsLogMaxBytes);
  EXPECT_EQ(LogLines().size(), 201u);

  // This line passes the limit, so 202 lines lose the oldest hundred. Numbers 100 to 199 fill
  // indexes 0 to 99, followed by the two commands.
  LogUserCommand("Stack");
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 102u);
  EXPECT_EQ(lines[0], "line 00100");
  EXPECT_NE(lines[100].find(" : Chain"), std::string::npos);
  EXPECT_NE(lines[101].find(" : Stack"), std::string::npos);
}

TEST_F(ZzUserCommandLogTest, TrimKeepsEveryLineBeyondTheFirstHundred) {
  const int count = 12000;
  WriteLog(NumberedLines(count, count * 11L));
  LogUserCommand("Close document");
  const std::vector<std::string> lines = LogLines();
  // 12000 numbered lines plus one command, less one hundred, leave 11901: a single command drops
  // one hundred lines however large the log was.
  ASSERT_EQ(lines.size(), static_cast<size_t>(count + 1 - kUserCommandsLogTrimLines));
  EXPECT_EQ(lines.front(), "line 00100");
  EXPECT_EQ(lines[lines.size() - 2], "line 11999");
  // No temporary file is left beside the log.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
    ++files;
  EXPECT_EQ(files, 1);
}

// A block of commands leaves the log as the same commands logged one by one would: the same
// lines kept, the oldest dropped in hundreds after each line that passes the limit.
TEST_F(ZzUserCommandLogTest, ABlockOfCommandsEndsTheLogAsCommandsLoggedOneByOne) {
  struct Case {
    const char* what;
    int linesBefore;
    long bytesBefore;
    // Zero asks for a block computed from the room that is left in the log.
    int blockLines;
    long lastLineBytes = 0;  // the block's last command made this long
  };
  const Case cases[] = {
      {"small block into a small log", 10, 110, 5},
      {"block that stays exactly within the limit", 100, 1100, 0},
      {"block that passes the limit once", 200, kUserCommandsLogMaxBytes - 300, 20},
      // Only its last line passes the limit, by more than the hundred oldest lines hold.
      {"block whose last line passes the limit by far", 200, kUserCommandsLogMaxBytes - 300, 2, 3000},
      {"block of many times the limit", 50, 550, 20000},
      {"log already beyond the limit", 12000, 12000 * 11L, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> block;
    for (int i = 0; i < c.blockLines; ++i)
      block.push_back("-- clip " + std::to_string(i) + " (audio clip)");
    if (c.lastLineBytes > 0)
      block.back() = std::string(static_cast<size_t>(c.lastLineBytes), 'w');
    if (block.empty()) {
      // Fill the log up to exactly the limit with one block.
      const long lineLength = LineLength("-- x (audio clip)");
      const long room = kUserCommandsLogMaxBytes - c.bytesBefore;
      // Adds whole lines as long as the next one still fits, so the block can't pass the limit.
      for (long used = 0; used + lineLength <= room; used += lineLength)
        block.emplace_back("-- x (audio clip)");
    }

    WriteLog(NumberedLines(c.linesBefore, c.bytesBefore));
    LogUserCommands(block);
    const std::vector<std::string> together = LogLines();

    // Both runs must start from the same content, so the log is written afresh over the result of
    // the first.
    WriteLog(NumberedLines(c.linesBefore, c.bytesBefore));
    for (const std::string& command : block)
      LogUserCommand(command.c_str());
    const std::vector<std::string> oneByOne = LogLines();

    ASSERT_EQ(together.size(), oneByOne.size());
    for (size_t i = 0; i < together.size(); ++i) {
      // The two runs may carry different times, so logged lines are compared by command alone and
      // numbered lines as a whole.
      const bool logged = together[i].rfind("USRCMD ", 0) == 0;
      ASSERT_EQ(logged ? CommandOf(together[i]) : together[i],
                logged ? CommandOf(oneByOne[i]) : oneByOne[i])
          << "line " << i;
    }
    // The log may end above the limit. A last line of 3000 bytes outweighs the 1100 bytes of the
    // hundred oldest lines, and no later command follows to trim again.
    EXPECT_LE(static_cast<long>(std::filesystem::file_size(fLog)),
              std::max<long>(kUserCommandsLogMaxBytes, c.bytesBefore + 100) + c.lastLineBytes);
  }
}

TEST_F(ZzUserCommandLogTest, WithoutFileNameOrWritableFileCommandsAreOnlyPrinted) {
  ZzSetUserCommandsLogFileName(nullptr);
  EXPECT_EQ(UserCommandsLogFileName, nullptr);
  LogUserCommand("Align Left");
  EXPECT_FALSE(std::filesystem::exists(fLog));

  // The parent folder doesn't exist, so the file can't be created. The name must still be kept as
  // given.
  const std::filesystem::path missing = fFolder.File("no-such-folder/log.txt");
  ZzSetUserCommandsLogFileName(missing.c_str());
  EXPECT_STREQ(UserCommandsLogFileName, missing.c_str());
  LogUserCommand("Align Right");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
