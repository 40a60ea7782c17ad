#pragma once
// What the engine asks of the application: its preferences, its alerts, the link files of
// media used in place, and the broadcaster on which the engine posts its periodic
// notifications. The application makes one at launch and installs it before any document
// exists (TVostMediaEngine::SetApplicationServices); the engine never owns it.

#include <string>

#include "Source/QUEX/QUEXHostServices.h"
#include "Zz/ZzBroadcaster.h"

class ZzString;

// The preferences the engine reads; the application keeps them current.
struct MEApplicationPreferences {
  float stillClipDefaultDuration = 5.0f;
  // Seconds of a new text clip.
  float textClipDefaultDuration = 5.0f;
  // Imported media files are used where they are instead of being copied into the project.
  bool referenceExternalFiles = false;
  void* defaultTransitionDesc = nullptr;
  bool automaticTransitionParameters = true;
};

// Also the broadcaster of the engine's synchronisation tick (1976, every 50 ms, delivered
// on the engine's synchronisation thread).
class MEApplicationServices : public ZzBroadcaster, public QUEXMissingPluginReporter {
public:
  // The controller is kept for the application's own use; nothing here calls it.
  explicit MEApplicationServices(void* applicationController = nullptr);
  ~MEApplicationServices() override = default;

  void* GetApplicationController() const { return fApplicationController; }

  // Tells the user, in an alert titled "Error", that the plug-in class named by the
  // signature is not installed; the caller goes on without it.
  void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig sig) override;
  // The text of that alert.
  static std::string MissingPluginMessage(const VQUEXPluginClassSig& sig);

  // The engine shows its progress through the command's reporter: these show nothing.
  void* CreateProgressBarDlg(const char* title);
  void SetProgressBarFraction(void* dialog, float fraction);
  void EndProgressBar(void* dialog);

  // A modal alert titled "Warning" with one "OK" button.
  void WarningMessageBox(const char* text);
  virtual void ShowWarning(const std::string& text);

  const MEApplicationPreferences& GetPreferences() const { return fPreferences; }
  void SetPreferences(const MEApplicationPreferences& preferences) { fPreferences = preferences; }
  float GetStillClipDuration() const { return fPreferences.stillClipDefaultDuration; }
  bool IsReferencingExternalFiles() const { return fPreferences.referenceExternalFiles; }
  void* GetDefaultTransition() const { return fPreferences.defaultTransitionDesc; }
  bool KeepDefaultTransitionParameters() const { return !fPreferences.automaticTransitionParameters; }

  // The project folder of the application's current document; empty when there is none.
  virtual std::string GetCurrentProjectFolderPath() const { return {}; }

  // Makes a link file to the target inside a project folder (the current document's when
  // none is given), at the first free name among the target's name, then name_2, name_3
  // ... before the extension, and answers its path. The link is made in one step, so an
  // existing file is never replaced. Throws a ZzExceptionVostErr
  // (kVostErrMediaHandlerCannotImport) when no link could be made.
  void CreateAliasFileInProjectPackage(ZzString* aliasPath, const ZzString* target);
  void CreateAliasFileInProjectPackage(ZzString* aliasPath, const ZzString* target, const std::string& projectFolder);
  // The path a link file points to, made absolute against the link's folder; a path
  // that is no link is answered as it is.
  static std::string ResolveAlias(const char* aliasPath);

  // Lets the user choose one file, in an open panel with the title, in place of a file
  // that is missing. An empty answer leaves the file missing; a cancel throws a
  // ZzExceptionCancel (as a pointer), which ends the document's read.
  virtual std::string LocateMissingFile(const std::string& title);

private:
  void* fApplicationController;
  MEApplicationPreferences fPreferences;
};
