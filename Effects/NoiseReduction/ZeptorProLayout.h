#pragma once

class QUEXPluginViewFactory;
class ZeptorProViewController;

// The two layouts of the noise-reduction editor, "MIZeptorVanilla" and "MIZeptorPro":
// the view, its five tab pages ("POP", "RUM", "HUM", "NOI", "ENH"), the controls, and
// their actions wired to the owner. Loading sets the owner's outlets and gives the view
// ownership of the owner; an unknown name builds nothing and answers false.
bool ZeptorProLoadLayout(const char* layoutName, ZeptorProViewController& owner);

// Teaches the interface layer's view factory both layouts, so that the two plug-in
// classes' CreateView answers their editor.
void ZeptorProAddLayouts(QUEXPluginViewFactory& factory);
