#pragma once
// The two undoable edits of the document's markers: create or delete the marker at a time,
// and move a marker from one time to another. A marker is only a time, so undoing a
// deletion appends a new marker at that time (list indexes are not stable across these
// commands). Neither holds a selection, so undoing one leaves the selection alone.

#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/VostTime.h"

class MIDocumentModel;

class MICreateDeleteMarkerCommand : public MICommand {
public:
  MICreateDeleteMarkerCommand() = default;
  // Creates when the document has no marker at exactly `t`, deletes the one there otherwise;
  // decided once, here.
  MICreateDeleteMarkerCommand(MIDocumentModel* document, VostTime t);
  // Always creates, even where a marker already stands: a gesture that makes a marker never
  // takes one away.
  static MICreateDeleteMarkerCommand* makeCreate(MIDocumentModel* document, VostTime t);

  bool isCreate() const { return fCreate; }
  VostTime time() const { return fVostTime; }

  std::string commandName() const override { return fCreate ? "Create Marker" : "Delete Marker"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MICreateDeleteMarkerCommand"; }

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  void create();
  void destroy();

  // Not retained: the document outlives its commands.
  MIDocumentModel* fDocument = nullptr;
  VostTime fVostTime = 0;
  bool fCreate = true;
};

class MIMoveMarkerCommand : public MICommand {
public:
  MIMoveMarkerCommand() = default;
  MIMoveMarkerCommand(MIDocumentModel* document, VostTime from, VostTime to);

  std::string commandName() const override { return "Move Marker"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIMoveMarkerCommand"; }

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  void move(VostTime from, VostTime to);

  MIDocumentModel* fDocument = nullptr;
  VostTime fInitialVostTime = 0;
  VostTime fFinalVostTime = 0;
};

// The index of the first marker at exactly `t`, or -1.
long MIMarkerIndexAtTime(const MIDocumentModel* document, VostTime t);
