#pragma once
// The menu actions of the exports: "Export Clip..." (the export panel, then the movie
// export job) and "Export Raw Audio..." (the audio export to sound files), on the current
// document and its main view's selection.

class MIDivirizDocument;
class MIUserDefaultsPort;

void MIExportClip(MIDivirizDocument* document);
void MIExportRawAudio(MIDivirizDocument* document, MIUserDefaultsPort& defaults);
