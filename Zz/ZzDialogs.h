#pragma once
// Modal dialogs of the foundation: alerts and open panels. The engine links no interface
// toolkit, so the application installs a presenter that shows them; tests install one
// that records what was asked.

class ZzString;

// Shows a modal alert titled "Warning" with the text and one button "OK".
void ZzWarningMessageBox(const char* text);
