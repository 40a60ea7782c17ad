/*
 * Builds one message from the list of recovered files: a fixed introduction, a block for each
 * origin that has files, and a closing remark if a listed file is not playable. Within a block the
 * files keep their order in the input.
 */
#include "Source/MI/Shell/MIRecoveredFilesNotice.h"

namespace {

// `allPlayable`: every file of the group is one players open.
const char* GroupHeading(VostFileOrigin origin, bool allPlayable) {
  switch (origin) {
    case VostFileOrigin::kRecording:
      return allPlayable ? "Sound recordings, kept as WAVE files:" : "Sound recordings:";
    case VostFileOrigin::kCapture:
      return "DV captures:";
    case VostFileOrigin::kImport:
      return "Copies of media files made by imports that were undone or never saved (the files they came "
             "from were not touched):";
    case VostFileOrigin::kRender:
      return "Renders:";
    // Leaves the switch for the general heading below.
    case VostFileOrigin::kUnknown:
      break;
  }
  return allPlayable ? "Other media files the saved document does not use (sounds are kept as WAVE files):"
                     : "Other media files the saved document does not use:";
}

}  // namespace

std::string MIRecoveredFilesNotice(const std::vector<VostRecoveredFile>& kept, const std::string& package) {
  std::string text = "Media files that were never saved with the document were found in it (a session ended "
                     "before saving them). They were moved to the folder \"" +
                     std::string(kVostSetAsideFolder) + "\" inside \"" + package +
                     "\", where Add Media Files and other programs can open them.";
  bool anyInternal = false;
  // This list sets the order of the blocks. A new origin must be added here too, or its files
  // would be missing from the text.
  for (const VostFileOrigin origin : {VostFileOrigin::kRecording, VostFileOrigin::kCapture, VostFileOrigin::kImport,
                                      VostFileOrigin::kRender, VostFileOrigin::kUnknown}) {
    std::string lines;
    // Starts anew for each origin, while anyInternal gathers over all of them.
    bool allPlayable = true;
    for (const VostRecoveredFile& file : kept) {
      if (file.origin != origin) continue;
      lines += "\n" + file.path;
      if (!file.playable) anyInternal = true;
      if (!file.playable) allPlayable = false;
      // An unplayable "a" with the note "n" reads "a (kept as it was found: n)"; a playable one
      // reads "a (n)".
      if (!file.playable)
        lines += " (kept as it was found" + (file.note.empty() ? std::string() : ": " + file.note) + ")";
      else if (!file.note.empty())
        lines += " (" + file.note + ")";
    }
    // The heading is added after the loop because its wording depends on every file of the group.
    if (!lines.empty()) text += "\n\n" + std::string(GroupHeading(origin, allPlayable)) + lines;
  }
  if (anyInternal)
    text += "\n\nFiles kept as they were found are in this program's own form and may not open elsewhere.";
  return text;
}
