#pragma once
// The video outputs the application offers besides the DV devices found on IEEE 1394: a
// file output that writes the DV stream a camera would receive into a file. Registered
// for the life of this object, which main() keeps for the whole run.

#include <string>

#include "Platform/Capture/QTVideoOutput.h"

class MIVideoOutputs {
public:
  // The name the engine lists the file output under.
  static constexpr const char* kFileOutputName = "DV File";
  // The file output's stream file: "Strovane-AV Output.dv" in the user's movies folder
  // (the home folder when there is none).
  static std::string DefaultFileOutputPath();

  explicit MIVideoOutputs(const std::string& fileOutputPath = DefaultFileOutputPath());
  ~MIVideoOutputs();
  MIVideoOutputs(const MIVideoOutputs&) = delete;
  MIVideoOutputs& operator=(const MIVideoOutputs&) = delete;

  const std::string& GetFileOutputPath() const { return fPath; }

private:
  std::string fPath;
  QTComponent fFileOutput = nullptr;
};
