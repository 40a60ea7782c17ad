#pragma once
// How audio reaches the outputs. MIMixerCommand carries one change made in the mixer (a
// fader, a pan, a name, a lock, a mute, a solo or the real output a virtual output feeds):
// it applies the change at once, while the control moves, is run once through
// executeInDoc, and never reaches the undo stack. MIChangeVAOCommand routes the selected
// top-level objects to another virtual output, undoably.

#include <cstdint>
#include <string>
#include <vector>

#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEVAORouting.h"

class MIDocumentModel;
class MIObject;
class TVostDoc;
class VostObjCMutableArray;

// The kinds of mixer change. The numbers overlap the engine's notifications
// (MIEngineNotification) but mean something else; the two never convert into each other.
enum class MIMixerCommandKind : int32_t {
  kNone = 1973,
  kStereoRAOForStereoVAO = 1974,
  kStereoRAOForMonoVAO = 1975,
  kMonoRAOForMonoVAO = 1976,
  kMonoVAOFaderValue = 1977,
  kStereoVAOFaderValue = 1978,
  kStereoRAOFaderValue = 1979,
  kMonoVAOPanning = 1980,
  kStereoVAOPanning = 1981,
  kMonoVAOName = 1982,
  kStereoVAOName = 1983,
  kStereoRAOName = 1984,
  kStereoVAOLock = 1985,
  kStereoRAOLock = 1986,
  kMonoVAOMute = 1987,
  kStereoVAOMute = 1988,
  kStereoRAOMute = 1989,
  kSoloedMonoVAO = 1990,
  kSoloedStereoVAO = 1991,
  kSoloedStereoRAO = 1992,
};

class MIMixerCommand : public MICommand {
public:
  MIMixerCommand() = default;
  explicit MIMixerCommand(TVostDoc* doc);

  MIMixerCommandKind type() const { return fType; }
  TVostDoc* document() const { return fDoc; }

  // Each setter fixes the kind on the first call and applies its change; later calls
  // apply again only for faders and pans of the same kind. An index outside the mixing
  // model's outputs is ignored (the kind stays unset), as is a setter of another kind.
  void setStereoRAOForStereoVAO(long vao, long rao);
  void setStereoRAOForMonoVAO(long vao, long rao);
  void setMonoRAOForMonoVAO(long vao, long rao);
  void setMonoVAOFaderValue(long vao, float value);
  void setStereoVAOFaderValue(long vao, float value, bool left);
  void setStereoRAOFaderValue(long rao, float value, bool left);
  void setMonoVAOPanning(long vao, float pan);
  void setStereoVAOPanning(long vao, float pan);
  void setMonoVAOName(long vao, const char* name);
  void setStereoVAOName(long vao, const char* name);
  void setStereoRAOName(long rao, const char* name);
  void setStereoVAOLock(long vao, bool locked);
  void setStereoRAOLock(long rao, bool locked);
  void setMonoVAOMute(long vao, bool muted);
  void setStereoVAOMute(long vao, bool muted);
  void setStereoRAOMute(long rao, bool muted);
  void setSoloedMonoVAO(long vao);
  void setSoloedStereoVAO(long vao);
  void setSoloedStereoRAO(long rao);

  // Marks the command done; it goes through no runner and on no stack. The model is not used.
  long executeInDoc(MIDocumentModel* ignored);

  // What the first setter saved (for the mixer's log and for tests).
  const MEVAOInfo& originalVAOInfo() const { return fOriginalVAOInfo; }
  const MERAOInfo& originalRAOInfo() const { return fOriginalRAOInfo; }
  int32_t modifiedVAOIndex() const { return fModifiedVAOIndex; }
  int32_t modifiedRAOIndex() const { return fModifiedRAOIndex; }
  int32_t originallySoloedMonoVAO() const { return fOriginallySoloedMonoVAO; }
  int32_t originallySoloedStereoVAO() const { return fOriginallySoloedStereoVAO; }
  int32_t originallySoloedStereoRAO() const { return fOriginallySoloedStereoRAO; }

  std::string commandName() const override { return "Mixer"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIMixerCommand"; }

protected:
  long doIt() override { return kMICommandDone; }
  // The change was made live: there is nothing to undo or redo.
  void undoIt() override {}
  void redoIt() override {}

private:
  enum class Target { kMonoVAO, kStereoVAO, kRAO, kSolo };
  // Decides whether a setter of `kind` applies now, saving what the first call must save.
  bool Admit(MIMixerCommandKind kind, Target target, long index);
  MEMixingInfo* Mixing() const;

  MIMixerCommandKind fType = MIMixerCommandKind::kNone;
  MEVAOInfo fOriginalVAOInfo{};
  int32_t fModifiedVAOIndex = -1;
  MERAOInfo fOriginalRAOInfo{};
  int32_t fModifiedRAOIndex = -1;
  TVostDoc* fDoc = nullptr;
  int32_t fOriginallySoloedMonoVAO = -1;
  int32_t fOriginallySoloedStereoVAO = -1;
  int32_t fOriginallySoloedStereoRAO = -1;
};

class MIChangeVAOCommand : public MICommand {
public:
  static constexpr int32_t kNotChosen = -3;
  static constexpr int32_t kCancelled = -2;

  // Objects selections whose members are all top-level objects of a routed kind (unknown,
  // container, audio processor, audio clip, video effect).
  static bool supportsSelection(const MIWSSelection* selection);

  MIChangeVAOCommand() = default;
  explicit MIChangeVAOCommand(const MIWSSelection* selection);

  void setNewVAORouting(const MEVAORouting& routing) { fNewVAORouting = routing; }
  const MEVAORouting& newVAORouting() const { return fNewVAORouting; }
  // Asks for the virtual output through the user services; false when cancelled.
  bool displaySetupDialog() override;
  std::string commandName() const override { return "Change Internal Audio Routing"; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIChangeVAOCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  // Throws, changing nothing, when the saved routings do not match the objects (a
  // damaged record).
  void undoIt() override;
  void redoIt() override;

  MEVAORouting fNewVAORouting{kNotChosen, false};
  std::vector<VostObjCPtr<MIObject>> fModifiedMIObjs;
  std::vector<MEVAORouting> fModifiedWSObjsVAORouting;

private:
  static void Route(MIObject* object, const MEVAORouting& routing);
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedList;
};

// Registers the mixer, routing, mute, solo, collapse and rename commands with the
// application's archive handler; idempotent.
void MIRegisterMixerCommandClasses();

// The ids after the class table of the two archived commands the table does not name.
inline constexpr uint32_t kMIMixerCommandClassID = 0x1100;
inline constexpr uint32_t kMIDJSwitchCommandClassID = 0x1101;
