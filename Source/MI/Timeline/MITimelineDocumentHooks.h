#pragma once
// What ties the timeline views to a document's command runs: while a command, undo or
// redo runs every view's invalidations wait in one rectangle, flushed once at its end, and
// the snapping database is rebuilt after it. The window that owns the database connects
// them once per document.

#include <QMetaObject>

class MIDivirizDocument;
class MISnapperDB;

// Connects the document's deferral and snapping signals; `db` must outlive the connection
// (disconnect with the returned handles, or destroy the document first). The database is
// also built now, for the document as read.
struct MITimelineDocumentConnections {
  QMetaObject::Connection deferred;
  QMetaObject::Connection flushed;
  QMetaObject::Connection snap;
  void disconnect();
};
MITimelineDocumentConnections MIConnectTimelineToDocument(MIDivirizDocument* document, MISnapperDB* db);
