// Keyboard: the four GLUT keyboard callbacks, the layout-independent key codes, the key-down and
// key-up command tables and the modifier and mode rules that run before a table lookup.
#pragma once
#include "interact/npinput.h"
struct NPdata;

// Clears the 8 x 256 command tables and fills the key-press and key-release tables.
void npInitKeyboard(NPdata* data);

// The GLUT callbacks npKeyDown, npKeyUp, npKeyDownSpecial, npKeyUpSpecial are in interact/npinput.h.

// Key code of a character (A = 0, S = 1, ...), or -1 when the character has none.
int npKeyCharCode(unsigned char key);
// Key code of a GLUT special key (F1 = 122, Left = 123, ...), or -1.
int npKeySpecialCode(int key);
// Stores the GLUT modifier bits (GLUT_ACTIVE_SHIFT/CTRL/ALT) in the context.
void npKeyModifiers(int glut_modifiers, NPdata* data);
// The callback step after the modifiers are stored: console hand-over, then key to command.
// special: key is a GLUT special key, else a character. A modifier key (Shift, Ctrl, Alt) sets its
// own flag from press and release and does nothing else.
void npKeyEvent(int key, bool special, bool press, NPdata* data);
// Key to command for a key code: the modifier and mode rules, then the table lookup and dispatch.
void npKeyCommand(int code, bool press, NPdata* data);

// One binding of the key map as the user's guide lists it.
struct NPkeyDoc {
  char keys[32];       // "A", "Shift+Home", "Ctrl+C"
  const char* when;    // "" when it always applies, else the mode or tool it needs
  int command;
};
// The key map's bindings from its own tables, in their order: plain keys, Shift, Ctrl and Alt
// combinations, the camera mode's arrows and the Tag tool's keys (releases only end what a press
// started and are left out). Writes at most max rows; returns the number of bindings.
int npKeyDocRows(NPkeyDoc* rows, int max);
