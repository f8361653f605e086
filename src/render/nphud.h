// HUD items and on-screen text.
#pragma once
struct NPdata;
void npHudToolLineUpdate(NPdata* data);
