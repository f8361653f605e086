// Text tags and fonts.
#pragma once
struct NPdata;
void npFontsInit(NPdata* data);
