/*
 * Ties C++ classes to the names under which the archive's class table knows them, so that a
 * document being read can have its objects built by name. One function does this through a chain
 * of registration objects, one per line, that pair a class as template argument with its name as a
 * string. The chain is the initialiser of a function-local static, so the work happens during the
 * first call and its result is kept for the life of the program. Nothing is registered before that
 * call, which is why it has to come ahead of any reading.
 */
#include "Source/Vost/VostDocumentModelClasses.h"

#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVideoObjectMemento.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/TVostWSObjMemento.h"

void VostRegisterDocumentModelClasses() {
  // The language runs the initialiser of a local static once, even when several threads arrive
  // together; later calls find the value set and skip the chain. The operands run from top to
  // bottom, and && stops at the first one that yields false, leaving the classes below it
  // unregistered by this call. A new class therefore joins as a further operand of the same chain,
  // with the string spelled exactly like the type beside it.
  static const bool registered =
      VostCPPClassRegistration<TVostDoc>("TVostDoc").registered &&
      VostCPPClassRegistration<TVostMasterMovie>("TVostMasterMovie").registered &&
      VostCPPClassRegistration<TVostMasterMovieTrack>("TVostMasterMovieTrack").registered &&
      VostCPPClassRegistration<TVostMasterMovieTextTrack>("TVostMasterMovieTextTrack").registered &&
      VostCPPClassRegistration<TVostMasterMovieOriginalTrack>("TVostMasterMovieOriginalTrack").registered &&
      VostCPPClassRegistration<TVostMasterMovieChunk>("TVostMasterMovieChunk").registered &&
      VostCPPClassRegistration<TVostMasterMovieChunkHierarchyElement>("TVostMasterMovieChunkHierarchyElement")
          .registered &&
      VostCPPClassRegistration<TVostMasterMovieHierarchyElement>("TVostMasterMovieHierarchyElement").registered &&
      VostCPPClassRegistration<VostVideoDataFileRef>("VostVideoDataFileRef").registered &&
      VostCPPClassRegistration<MEAudioClip>("MEAudioClip").registered &&
      VostCPPClassRegistration<MEAudioClipData>("MEAudioClipData").registered &&
      VostCPPClassRegistration<MEAudioClipDataMemento>("MEAudioClipDataMemento").registered &&
      VostCPPClassRegistration<MEAudioClipMemento>("MEAudioClipMemento").registered &&
      VostCPPClassRegistration<MEDocPlayer>("MEDocPlayer").registered &&
      VostCPPClassRegistration<MEMixingInfo>("MEMixingInfo").registered &&
      VostCPPClassRegistration<MEWSObjAudioPlayer>("MEWSObjAudioPlayer").registered &&
      VostCPPClassRegistration<TVostContainer>("TVostContainer").registered &&
      VostCPPClassRegistration<TVostTLC>("TVostTLC").registered &&
      VostCPPClassRegistration<TVostWSObjMemento>("TVostWSObjMemento").registered &&
      VostCPPClassRegistration<TVideoObjectMemento>("TVideoObjectMemento").registered &&
      VostCPPClassRegistration<TVideoClip>("TVideoClip").registered &&
      VostCPPClassRegistration<TVideoClipMemento>("TVideoClipMemento").registered &&
      VostCPPClassRegistration<TVostTextClip>("TVostTextClip").registered &&
      VostCPPClassRegistration<TVostTextClipMemento>("TVostTextClipMemento").registered &&
      VostCPPClassRegistration<TVideoEffect>("TVideoEffect").registered &&
      VostCPPClassRegistration<TVideoEffectMemento>("TVideoEffectMemento").registered &&
      VostCPPClassRegistration<TVideoXFadeEffect>("TVideoXFadeEffect").registered &&
      VostCPPClassRegistration<TVideoXFadeEffectDesc>("TVideoXFadeEffectDesc").registered &&
      VostCPPClassRegistration<TVostMasterMovie>("TVostMasterMovie").registered;
  (void)registered;
}
