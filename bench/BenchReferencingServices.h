#pragma once
// Application services whose preferences have imported sound files referenced where they
// are instead of copied into the document's folder, so that the import and export
// benchmarks time the work on the files and not a copy of them.
#include "Source/Vost/_ME/MEApplicationServices.h"

class ReferencingServices : public MEApplicationServices {
public:
  ReferencingServices() {
    MEApplicationPreferences preferences;
    preferences.referenceExternalFiles = true;
    SetPreferences(preferences);
  }
};
