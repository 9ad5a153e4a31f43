#pragma once

class QMenu;

// The Edit menu: Undo, Redo, Cut, Copy, Paste and Select All, acting on whichever text has the
// keyboard focus, and enabled only where they would do something there. A secure field never
// gives its text away, so Cut and Copy stay disabled in it.
namespace EditCommands {

void fill(QMenu* menu);

} // namespace EditCommands
