#pragma once
// Registers the archive constructors of the document tree's classes (containers, the
// top-level container, the mementos, the mixing model) with the archive's class table.
// Call it once before reading a document; calling it again changes nothing.
void VostRegisterDocumentModelClasses();
