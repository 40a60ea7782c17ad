#pragma once
// File > Open Recent: the document controller's recent packages, newest first, each opening
// its package (under the one-document rule), and "Clear Menu", which empties the list. The
// menu is rebuilt each time it opens, so it always shows the list as it is. GUI thread only.

#include <QString>

class MIActionRegistry;
class MIDocumentController;
class QMenu;

inline constexpr char kMIOpenRecentMenu[] = "menu.openRecent";
inline constexpr char kMIClearRecentTitle[] = "Clear Menu";

// Adds the submenu to the File menu, after Open...; answers it (null when the File menu is
// missing or the submenu was added before).
QMenu* MIInstallRecentDocumentsMenu(MIActionRegistry& registry, MIDocumentController& documents);

// Fills the menu from the controller's list as it stands.
void MIFillRecentDocumentsMenu(QMenu& menu, MIDocumentController& documents);
