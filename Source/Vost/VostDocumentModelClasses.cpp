#include "Source/Vost/VostDocumentModelClasses.h"

#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/TVideoObjectMemento.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

void VostRegisterDocumentModelClasses() {
  static const bool registered =
      VostCPPClassRegistration<TVostContainer>("TVostContainer").registered &&
      VostCPPClassRegistration<TVostTLC>("TVostTLC").registered &&
      VostCPPClassRegistration<TVostWSObjMemento>("TVostWSObjMemento").registered &&
      VostCPPClassRegistration<TVideoObjectMemento>("TVideoObjectMemento").registered &&
      VostCPPClassRegistration<MEMixingInfo>("MEMixingInfo").registered;
  (void)registered;
}
