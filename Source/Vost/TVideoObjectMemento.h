#pragma once
// The snapshot of a video object: the workspace object's, plus its working movie, its
// muted-for-solo flag and its two trims.

#include "Source/Vost/TVostWSObjMemento.h"

class TVostMasterMovie;

class TVideoObjectMemento : public TVostWSObjMemento {
public:
  TVideoObjectMemento() = default;
  explicit TVideoObjectMemento(VostArchiveHandler* handler);
  ~TVideoObjectMemento() override = default;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  TVostMasterMovie* fMasterMovie = nullptr;
  bool fIsMutedForSolo = false;
  VostTime fStartTrim = 0;
  VostTime fEndTrim = 0;
};
