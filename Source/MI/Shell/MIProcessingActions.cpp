/*
 * Turns a menu key and the current document's selection into a command and runs it. The enabled
 * check and the command factory both go through Supports(), so an item is enabled by the same test
 * that decides whether its command is built. The document is looked up afresh for each trigger and
 * each enabled query, not kept from the time of wiring.
 */
#include "Source/MI/Shell/MIProcessingActions.h"

#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIMergeCommand.h"
#include "Source/MI/_Commands/MIProcessingFamily.h"

namespace {

// A null document, or one without a window controller, gives a null selection, which goes on to
// the support checks as it is.
const MIWSSelection* SelectionOf(MIDivirizDocument* document) {
  MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
  return controller != nullptr ? controller->selection() : nullptr;
}

bool Supports(const std::string& key, const MIWSSelection* selection) {
  if (key == MIActionId::kRenderClip)
    return MIFreezeCommand::supportsSelection(selection);
  if (key == MIActionId::kMerge)
    return MIMergeCommand::supportsSelection(selection);
  return MIProcessingFamilySupports(key, selection);
}

void Run(MIDivirizDocument* document, const std::string& key) {
  const MIWSSelection* selection = SelectionOf(document);
  auto command = VostObjCPtr<MICommand>::Adopt(MIMakeAudioMenuCommand(key, selection));
  // Null when the selection does not suit the key: the factory tests it again at trigger time,
  // whatever the item's enabled state was.
  if (!command)
    return;
  // The dialogs run before anything is done; a No or a Cancel leaves the document alone.
  if (!command->displaySetupDialog())
    return;
  document->doCmd(command.get());
}

}  // namespace

MICommand* MIMakeAudioMenuCommand(const std::string& key, const MIWSSelection* selection) {
  if (!Supports(key, selection))
    return nullptr;
  if (key == MIActionId::kRenderClip)
    return new MIFreezeCommand(selection);
  if (key == MIActionId::kMerge)
    return new MIMergeCommand(selection);
  return MIMakeProcessingFamilyCommand(key, selection);
}

void MIWireProcessingActions(MIActionRegistry& actions, std::function<MIDivirizDocument*()> currentDocument) {
  // Both handlers copy currentDocument and key, because they are called after this function has
  // returned.
  auto wire = [&](const char* id, const std::string& key) {
    actions.setHandler(
        QString::fromLatin1(id),
        [currentDocument, key] {
          if (MIDivirizDocument* document = currentDocument())
            Run(document, key);
        },
        [currentDocument, key] { return Supports(key, SelectionOf(currentDocument())); });
  };
  for (const MIProcessingActionItem& item : kMIProcessingActionItems)
    wire(item.id, item.key);
  wire(MIActionId::kRenderClip, MIActionId::kRenderClip);
  wire(MIActionId::kMerge, MIActionId::kMerge);
}
