#pragma once
// A window side of a timeline view for views tested or measured without a document window:
// it answers every call with nothing (no play position, selection, menu, document or
// player; commands and imports refused). Test hosts derive from it and answer only what
// they watch.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Source/MI/Timeline/MITimelineHost.h"

namespace mi_test {

class SilentTimelineHost : public MITimelineHost {
public:
  std::optional<VostTime> readPlayPosition() override { return std::nullopt; }
  void hZoomChanged(uint32_t) override {}
  void vZoomChanged(uint32_t) override {}
  void previewHZoom(std::optional<uint32_t>) override {}
  void scrollPointChanged(MIPixelPoint) override {}
  void positionsChanged() override {}
  void selectedFrameChanged() override {}
  const MIWSSelection* selection() const override { return nullptr; }
  void addObjectToSelection(MIRepPort*) override {}
  void removeObjectFromSelection(MIRepPort*) override {}
  void clearSelection() override {}
  void selectionSetTimeSliceType() override {}
  void setSelectionStartTime(VostTime) override {}
  void setSelectionEndxTime(VostTime) override {}
  void selectionSetObjectsType() override {}
  void setTimePaletteFeedback(int, const MIMouseTracker*) override {}
  void reloadTimePalette() override {}
  QMenu* localEditMenu() override { return nullptr; }
  std::optional<std::pair<double, double>> selectionGuides() override { return std::nullopt; }
  void executeCommand(const std::string&) override {}
  bool isDocumentPlaying() const override { return false; }
  bool runCommand(MICommand*) override { return false; }
  MIDocumentModel* documentModel() override { return nullptr; }
  MIPlayerPort* player() override { return nullptr; }
  void documentEdited() override {}
  void markersChanged() override {}
  bool unwantedFiles(const std::vector<std::string>&) override { return false; }
  // Plain files are imported as they are.
  void importFilesUsingImportPanelIfNeeded(MIImportRequest request) override {
    if (request.import)
      request.import(request.files);
  }
  void modelChanged() override {}
};

}  // namespace mi_test
