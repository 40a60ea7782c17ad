#pragma once
// A named place of the timeline the overview palette can return to: both zoom indexes and
// the time and vertical position at the origin of the visible area. The document model
// keeps a list of them (newest first) and saves it with the document.
//
// Archived as "MIOverviewSavedView" (class 4141): the name as a string record, the vertical
// and the horizontal zoom index (UInt32 each), the horizontal origin (VostTime) and the
// vertical origin (SInt32). A document is outside input: a name that is not a string ends
// the read, and a view whose indexes lie outside the zoom tables reads as not usable
// (`hasValidZoomIndexes`), so that the model drops it instead of handing it to the zoom.

#include <cstdint>
#include <string>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MIOverviewSavedView : public VostObjCArchivable {
public:
  MIOverviewSavedView() = default;
  MIOverviewSavedView(std::string name, uint32_t vZoomLevel, uint32_t hZoomLevel, VostTime hOrigin, MIVPos vOrigin)
      : fName(std::move(name)), fVZoomLevel(vZoomLevel), fHZoomLevel(hZoomLevel), fHOrigin(hOrigin),
        fVOrigin(vOrigin) {}

  const std::string& name() const { return fName; }
  void setName(std::string name) { fName = std::move(name); }
  uint32_t vZoomLevel() const { return fVZoomLevel; }
  void setVZoomLevel(uint32_t level) { fVZoomLevel = level; }
  uint32_t hZoomLevel() const { return fHZoomLevel; }
  void setHZoomLevel(uint32_t level) { fHZoomLevel = level; }
  VostTime hOrigin() const { return fHOrigin; }
  void setHOrigin(VostTime t) { fHOrigin = t; }
  MIVPos vOrigin() const { return fVOrigin; }
  void setVOrigin(MIVPos v) { fVOrigin = v; }

  // Both indexes lie inside the zoom tables.
  bool hasValidZoomIndexes() const;
  // A new view with the same name and values.
  VostObjCPtr<MIOverviewSavedView> copy() const;
  bool sameValues(const MIOverviewSavedView& other) const;

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIOverviewSavedView"; }

private:
  std::string fName;
  uint32_t fVZoomLevel = 0;
  uint32_t fHZoomLevel = 0;
  VostTime fHOrigin = 0;
  MIVPos fVOrigin = 0;
  // The name as the last write archived it: the archive names records by address, so it
  // lives as long as the view.
  mutable VostObjCPtr<VostObjCString> fNameRecord;
};
