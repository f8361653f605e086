// Console line editor: laying the input line into the console ring (and, in tag edit mode, into the
// current node's tag). Declared for the frame loop; an empty
// placeholder in npconsoleedit.cpp until the line editor lands.
#pragma once
struct NPdata;
struct NPconsoleData;
void npConsoleDraw(NPconsoleData* console, NPdata* data);
