// The legend of a mapped table at the right edge of the window (a colour bar with the column's name,
// its range and ticks in data units, or category swatches with their counts; a size entry), and the
// picked glyph's row below it as "column: value" lines. A 2D overlay like the HUD, drawn from the
// table's mapping record.
#pragma once

struct NPdata;
struct NPtable;

// Pixels the legend and the row panel take at the right edge of the window; 0 when neither shows.
int npLegendWidth(NPdata* data);
// Draws them (nothing in a pick pass, with "legend off", or without a mapped table). Scene lock held.
void npLegendDraw(NPdata* data);
// The table the legend shows: the current glyph's, else the last loaded; null when none.
NPtable* npLegendTable(NPdata* data);
