#include "Source/Vost/TVostMasterMovie.h"

void TVostMasterMovie::AddSubMovie(TVideoObject*) {}

void TVostMasterMovie::RemoveSubMovie(TVideoObject*) {}
