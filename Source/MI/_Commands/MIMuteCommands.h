#pragma once
// Which objects are heard and seen: mute and un-mute of the selected objects, the solo
// toggle, All On (every top-level object unmuted, no solo) and the DJ switch, which swaps
// the objects starting at the left locator with those starting at the right one.
//
// Mute records hold each object's own flag (not the effective mute a solo elsewhere
// imposes), in depth-first pre-order: restoring them in that order sets every container
// before its children, so a container's subtree-wide SetMuted never overrides a child's
// own flag restored after it.

#include <cstddef>
#include <string>
#include <vector>

#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/VostTime.h"

class MIDocumentPort;
class MIObject;
class MIObjectPositionCombo;
class TVostWSObj;
class VostObjCMutableArray;

// Appends the object's own mute flag, then its children's records in order.
void GetMutedStatusBeforeCommand(const MIObject* object, std::vector<long>* record);
// Restores the flags appended by GetMutedStatusBeforeCommand from `index` on, advancing it.
// Throws (a ZzException) before changing anything when the record is too short.
void SetMutedStatusAsTheyWereBeforeCommand(MIObject* object, const std::vector<long>& record, size_t& index);

// The mute record shared by the commands that change mutes: the records of a list of
// subtrees, with the solos of the document before the change.
class MIMuteRecordCommand : public MICommand {
public:
  using MICommand::MICommand;

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

protected:
  // Records the solos of the objects' document.
  void SaveSolos(TVostDoc* doc);
  void RestoreSolos(TVostDoc* doc) const;
  // Restores the subtrees' flags in order; throws, changing nothing, when the record does
  // not hold one flag per object of the subtrees.
  void RestoreFlags(const std::vector<MIObject*>& roots) const;
  static void RedisplayAll();

  std::vector<long> fObjectsStatusBeforeCommand;
  TVostWSObj* fPreviousVideoSoloObject = nullptr;
  TVostWSObj* fPreviousAudioSoloObject = nullptr;
};

// Mute (fMute true) and un-mute of the selection's top-level objects.
class MISetMuteCommand : public MIMuteRecordCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection, bool mute);

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  const std::vector<VostObjCPtr<MIObject>>& objects() const { return fObjects; }

protected:
  explicit MISetMuteCommand(bool mute) : fMute(mute) {}
  MISetMuteCommand(const MIWSSelection* selection, bool mute);

  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  bool fMute;
  std::vector<VostObjCPtr<MIObject>> fObjects;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedList;
};

class MIMuteCommand : public MISetMuteCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection) {
    return MISetMuteCommand::supportsSelection(selection, true);
  }
  MIMuteCommand() : MISetMuteCommand(true) {}
  explicit MIMuteCommand(const MIWSSelection* selection) : MISetMuteCommand(selection, true) {}
  std::string commandName() const override { return "Mute"; }
  std::string archClassName() const override { return "MIMuteCommand"; }
};

class MIUnMuteCommand : public MISetMuteCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection) {
    return MISetMuteCommand::supportsSelection(selection, false);
  }
  MIUnMuteCommand() : MISetMuteCommand(false) {}
  explicit MIUnMuteCommand(const MIWSSelection* selection) : MISetMuteCommand(selection, false) {}
  std::string commandName() const override { return "Un-Mute"; }
  std::string archClassName() const override { return "MIUnMuteCommand"; }
};

class MISoloCommand : public MICommand {
public:
  // Objects selections of exactly one object that are not only video transitions.
  static bool supportsSelection(const MIWSSelection* selection);

  MISoloCommand() = default;
  explicit MISoloCommand(const MIWSSelection* selection);
  // The object alone: no selection and no flags.
  static VostObjCPtr<MISoloCommand> withObject(MIObject* object);

  std::string commandName() const override { return "Solo"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MISoloCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  VostObjCPtr<MIObject> fObjectToSolo;
  TVostWSObj* fPreviousVideoSoloObject = nullptr;
  TVostWSObj* fPreviousAudioSoloObject = nullptr;
};

class MIAllOnCommand : public MIMuteRecordCommand {
public:
  // The document has something on its timeline.
  static bool supportsDocument(const MIDocumentPort* document);

  MIAllOnCommand() = default;
  MIAllOnCommand(const MIWSSelection* selection, MIDocumentPort* document);

  std::string commandName() const override { return "All On"; }
  std::string archClassName() const override { return "MIAllOnCommand"; }
  bool writeToArchive(VostArchiveHandler* handler) const override;
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  // The top-level children but transitions, in order.
  std::vector<MIObject*> Roots() const;
  MIDocumentPort* fDivirizDoc = nullptr;
};

class MIDJSwitchCommand : public MICommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  MIDJSwitchCommand() = default;
  explicit MIDJSwitchCommand(const MIWSSelection* selection) : MICommand(selection) {}

  // No dialog: true when at least one selected top-level object starts exactly at a locator.
  bool displaySetupDialog() override;
  std::string commandName() const override { return "DJ Switch"; }
  long moveCount() const { return static_cast<long>(fMoves.size()); }
  // How many of the moves had to enlarge their parent.
  long enlargeCount() const;

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIDJSwitchCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  // One switched object: where it was and where it goes, in its parent; with the parent's
  // enlargement judged right after this move.
  struct Move {
    VostObjCPtr<MIObject> object;
    VostTime fromStart = 0;
    VostTime toStart = 0;
    MIVPos verticalPos = 0;
    MIParentEnlargement enlargement;
  };
  static void Place(MIObject* object, VostTime start, MIVPos verticalPos);
  bool LocatorsOf(VostTime* left, VostTime* right) const;

  std::vector<Move> fMoves;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedMoves;
};
