#pragma once
// The menu actions of the exports: "Export Clip..." (the export panel, then the movie
// export job) and "Export Raw Audio..." (the audio export to sound files), on the current
// document and its main view's selection.

#include <optional>
#include <string>

class AvcBus;
class MIDivirizDocument;
class MIMovieExportJob;
class MIUserDefaultsPort;

// `cameraBus` is where the camera is looked for and driven (null: there is no camera).
void MIExportClip(MIDivirizDocument* document, AvcBus* cameraBus);
// Gives the job its camera road on `cameraBus`: the camera looked for on the bus, then the
// export played out through the first video output while the camera records, with the
// progress window ("Preparing Export", "Exporting to Camera", each with Cancel) and the
// pictures sent shown in the viewer.
void MISetCameraRoad(MIMovieExportJob& job, AvcBus* cameraBus);
// The save dialog of a file export: offers `proposed` (its folder and name); the path
// chosen, or nullopt after Cancel. Packages show as files, never as folders to enter.
std::optional<std::string> MIChooseExportTarget(const std::string& proposed);
void MIExportRawAudio(MIDivirizDocument* document, MIUserDefaultsPort& defaults);
