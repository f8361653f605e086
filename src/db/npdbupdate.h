// The frame loop's database step, run once per frame before the nodes are updated: a start-up load
// the settings asked for, and a requested load update with its report.
#pragma once
struct NPdata;
void npdbFrameUpdate(NPdata* data);
