#include "Source/Vost/VostDocumentModelClasses.h"

#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoObjectMemento.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostWSObjMemento.h"

void VostRegisterDocumentModelClasses() {
  static const bool registered =
      VostCPPClassRegistration<TVostContainer>("TVostContainer").registered &&
      VostCPPClassRegistration<TVostTLC>("TVostTLC").registered &&
      VostCPPClassRegistration<TVostWSObjMemento>("TVostWSObjMemento").registered &&
      VostCPPClassRegistration<TVideoObjectMemento>("TVideoObjectMemento").registered &&
      VostCPPClassRegistration<TVideoClip>("TVideoClip").registered &&
      VostCPPClassRegistration<TVideoClipMemento>("TVideoClipMemento").registered &&
      VostCPPClassRegistration<TVostMasterMovie>("TVostMasterMovie").registered;
  (void)registered;
}
