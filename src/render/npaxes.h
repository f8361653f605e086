// Axes of a plain table's points: lines along the data's bounds with ticks and numeric labels in the
// mapped columns' units (degrees for longitude and latitude), projected through the current camera
// and drawn as a 2D overlay like the HUD, from the table's mapping record.
#pragma once

struct NPdata;
struct NPtable;

// The world bounds the axes run along for role (x, y or z): the positions of the column's lowest and
// highest mapped value, and those values in the mapping's units. False when the role is not mapped.
bool npAxesRange(const NPtable* t, int role, float* posLo, float* posHi, double* valueLo, double* valueHi);
// Draws the axes of the legend's table (nothing in a pick pass or with "axes off"). Scene lock held;
// the projection is the scene's.
void npAxesDraw(NPdata* data);
