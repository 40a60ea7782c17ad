/*
 * Connects a document's signals to the timeline views' shared redraw functions and to one snapping
 * database, and returns the handles that undo this.
 */
#include "Source/MI/Timeline/MITimelineDocumentHooks.h"

#include "Source/MI/Model/MISnapper.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

void MITimelineDocumentConnections::disconnect() {
  // Handles left empty, as `snap` is when db was null, are accepted: disconnecting them does
  // nothing.
  QObject::disconnect(deferred);
  QObject::disconnect(flushed);
  QObject::disconnect(snap);
}

MITimelineDocumentConnections MIConnectTimelineToDocument(MIDivirizDocument* document, MISnapperDB* db) {
  MITimelineDocumentConnections c;
  if (document == nullptr)
    return c;
  c.deferred = QObject::connect(document, &MIDivirizDocument::redrawsDeferred,
                                [] { MITopLevelContainerRep::deferAllRedraws(); });
  c.flushed = QObject::connect(document, &MIDivirizDocument::redrawsFlushed,
                               [] { MITopLevelContainerRep::flushAllDeferedRedrawRects(); });
  if (db != nullptr) {
    // No receiver object is given, so destroying db does not end this connection.
    c.snap = QObject::connect(document, &MIDivirizDocument::snapDatabaseNeedsRefresh,
                              [document, db] { db->refreshWholeSnapDB(document->topLevelContainer()); });
    db->refreshWholeSnapDB(document->topLevelContainer());
  }
  return c;
}
