/*
 * Adds, removes and moves markers through the document, undoing each edit with its opposite. The
 * commands keep times rather than indexes and look the index up at the moment of each edit, since
 * the list may have changed in between. When there is no document or no marker at the wanted time,
 * the edit does nothing, yet doIt still reports it as done. A command read from an archive has no
 * document, so running it changes no markers.
 */
#include "Source/MI/_Commands/MIMarkerCommands.h"

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"

namespace {

// Markers are drawn on the rulers and timelines of every window of the document.
void UpdateWindows() {
  // Without application services there are no windows to redraw, and the marker edit stands all
  // the same.
  if (MIAppServices* app = MIAppServices::Get())
    app->redrawAllMainWindows();
}

// The document is not an archived object: its place in a record is always nil.
bool ReadNilDocument(VostArchiveHandler* handler) {
  if (handler->ReadObjCObject() != nullptr)
    handler->FailRead("a marker command names a document record");
  return !handler->HasReadFailed();
}

}  // namespace

long MIMarkerIndexAtTime(const MIDocumentModel* document, VostTime t) {
  if (document == nullptr)
    return -1;
  // The match is exact, with no tolerance, and the first of several equal markers wins: with 10,
  // 20, 20 a search for 20 gives 1.
  for (long i = 0; i < document->getMarkerCount(); ++i)
    if (document->getMarker(i) == t)
      return i;
  return -1;
}

// --- create or delete

MICreateDeleteMarkerCommand::MICreateDeleteMarkerCommand(MIDocumentModel* document, VostTime t)
    : fDocument(document), fVostTime(t), fCreate(MIMarkerIndexAtTime(document, t) < 0) {}

MICreateDeleteMarkerCommand* MICreateDeleteMarkerCommand::makeCreate(MIDocumentModel* document, VostTime t) {
  auto* command = new MICreateDeleteMarkerCommand(document, t);
  // The constructor picks deletion when a marker already stands at this time, so its choice is
  // overwritten.
  command->fCreate = true;
  return command;
}

void MICreateDeleteMarkerCommand::create() {
  if (fDocument == nullptr)
    return;
  fDocument->addMarkerAtTime(fVostTime);
  UpdateWindows();
}

void MICreateDeleteMarkerCommand::destroy() {
  // Where two markers share the time, the first goes and the other stays; as they are equal,
  // undoing a create over an existing marker still leaves one there.
  const long index = MIMarkerIndexAtTime(fDocument, fVostTime);
  if (index < 0)
    return;
  fDocument->removeMarker(index);
  UpdateWindows();
}

long MICreateDeleteMarkerCommand::doIt() {
  if (fCreate)
    create();
  else
    destroy();
  return kMICommandDone;
}

void MICreateDeleteMarkerCommand::undoIt() {
  // The choice stored in fCreate is not made again on undo or redo, so both follow the original
  // edit whatever markers exist by then.
  if (fCreate)
    destroy();
  else
    create();
}

VostObjCArchivable* MICreateDeleteMarkerCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr || !ReadNilDocument(handler))
    return nullptr;
  fDocument = nullptr;
  fVostTime = handler->ReadVostTime();
  fCreate = handler->ReadBOOL() != 0;
  return handler->HasReadFailed() ? nullptr : this;
}

bool MICreateDeleteMarkerCommand::writeToArchive(VostArchiveHandler* handler) const {
  const signed char create = fCreate ? 1 : 0;
  // The null keeps the document's place in the record, which ReadNilDocument expects ahead of the
  // time.
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(nullptr) &&
         handler->WriteVostTime(fVostTime) && handler->WriteBOOL(create);
}

// --- move

MIMoveMarkerCommand::MIMoveMarkerCommand(MIDocumentModel* document, VostTime from, VostTime to)
    : fDocument(document), fInitialVostTime(from), fFinalVostTime(to) {}

void MIMoveMarkerCommand::move(VostTime from, VostTime to) {
  // Undo searches for the final time, so if another marker stands there too, the first of them is
  // moved back.
  const long index = MIMarkerIndexAtTime(fDocument, from);
  if (index < 0)
    return;
  fDocument->moveMarker(index, to);
  UpdateWindows();
}

long MIMoveMarkerCommand::doIt() {
  move(fInitialVostTime, fFinalVostTime);
  return kMICommandDone;
}

void MIMoveMarkerCommand::undoIt() { move(fFinalVostTime, fInitialVostTime); }

VostObjCArchivable* MIMoveMarkerCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr || !ReadNilDocument(handler))
    return nullptr;
  fDocument = nullptr;
  // The initial time comes first, then the final one, as they are written; swapping them would
  // turn the move around.
  fInitialVostTime = handler->ReadVostTime();
  fFinalVostTime = handler->ReadVostTime();
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIMoveMarkerCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(nullptr) &&
         handler->WriteVostTime(fInitialVostTime) && handler->WriteVostTime(fFinalVostTime);
}
