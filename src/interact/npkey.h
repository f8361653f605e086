// Keyboard map: layout-independent key codes and the key-to-command tables.
#pragma once
struct NPdata;
void npInitKeyboard(NPdata* data);
