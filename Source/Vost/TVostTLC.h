#pragma once
// The top-level container: the root of a document's tree. Its absolute start is 0 and it
// never takes part in the working-movie bracket of a move.

#include "Source/Vost/TVostContainer.h"

class TVostTLC : public TVostContainer {
public:
  TVostTLC(const char* name, TVostDoc* doc);
  explicit TVostTLC(VostArchiveHandler* handler);
  ~TVostTLC() override = default;

  VostWSObjType GetType() const override { return VostWSObjType::kTopLevelContainer; }
  bool HasFixedType() const override { return true; }
  void PosWillChange() override {}
  void PosHasChanged() override {}
};
