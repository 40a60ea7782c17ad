/*
 * Copies, compares and archives one saved place of the timeline. Reading and writing handle the
 * same five values in the same order, after the base class's own part, so a change on one side
 * needs its match on the other. Zoom indexes are taken from the archive as they stand; whether
 * they fit the tables is a separate question, put through hasValidZoomIndexes.
 */
#include "Source/MI/Model/MIOverviewSavedView.h"

#include "Source/MI/Model/MITimelineScale.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"

bool MIOverviewSavedView::hasValidZoomIndexes() const {
  // Indexes count from 0, so one equal to the table size is already outside; both are unsigned, so
  // no lower bound needs a test.
  return fHZoomLevel < kMINbHZoomIndices && fVZoomLevel < kMINbVZoomIndices;
}

VostObjCPtr<MIOverviewSavedView> MIOverviewSavedView::copy() const {
  return VostObjCPtr<MIOverviewSavedView>::Adopt(
      new MIOverviewSavedView(fName, fVZoomLevel, fHZoomLevel, fHOrigin, fVOrigin));
}

// fNameRecord is left out of the comparison: it only backs the last write and says nothing about
// the place itself.
bool MIOverviewSavedView::sameValues(const MIOverviewSavedView& other) const {
  return fName == other.fName && fVZoomLevel == other.fVZoomLevel && fHZoomLevel == other.fHZoomLevel &&
         fHOrigin == other.fHOrigin && fVOrigin == other.fVOrigin;
}

VostObjCArchivable* MIOverviewSavedView::initFromArchive(VostArchiveHandler* handler) {
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  // The string class is asked for, so that any other record ends the read here.
  auto* name = dynamic_cast<VostObjCString*>(handler->ReadObjCObject("NSString"));
  // The name is dereferenced right after this test, so the code relies on FailRead not returning.
  if (name == nullptr)
    handler->FailRead("a saved view has no name");
  fName = name->text();
  fVZoomLevel = static_cast<uint32_t>(handler->ReadUInt32());
  fHZoomLevel = static_cast<uint32_t>(handler->ReadUInt32());
  fHOrigin = handler->ReadVostTime();
  fVOrigin = static_cast<MIVPos>(handler->ReadSInt32());
  return this;
}

bool MIOverviewSavedView::writeToArchive(VostArchiveHandler* handler) const {
  if (!VostObjCArchivable::writeToArchive(handler))
    return false;
  // The name record must outlive the write: the archive names objects by address.
  fNameRecord = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(fName));
  const unsigned long v = fVZoomLevel;
  const unsigned long h = fHZoomLevel;
  const long vOrigin = fVOrigin;
  // The chain stops at the first write that fails, and the fields after it are not attempted.
  return handler->WriteObjCObject(fNameRecord.get()) && handler->WriteUInt32(v) && handler->WriteUInt32(h) &&
         handler->WriteVostTime(fHOrigin) && handler->WriteSInt32(vOrigin);
}
