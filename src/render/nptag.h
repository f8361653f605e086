// Text tags and fonts: the 21-font set (TrueType files found among the installed fonts), the GL
// resource initialisation, setting and measuring tag text (HTML-anchor titles show their label),
// the tag size rules of the camera's tag view mode, and drawing tags in the HUD view. Measuring and
// drawing run on the main thread (or under the scene lock); font files are read once at start-up.
#pragma once
#include <cstddef>
#include <cstdint>

struct NPdata;
struct NPnode;
struct NPtagDraw;
struct NPlabelItem;

// Tag view modes (the current camera's tag_mode).
enum { kNPtagViewHide = 0, kNPtagViewFixed = 1, kNPtagViewGlyph = 2, kNPtagViewDistance = 3 };

constexpr int kNPfontFaceSize = 36;        // face size of every font, at 72 dpi

// GL resource initialisation (start-up, and again after leaving game mode): clears the pick pass flag,
// builds the geometry lists, gives the HUD items their look, posts "\ninit FreeType\n" and (re)creates
// the font set, then sets the fonts-ready flag. Needs a current GL context.
void npFontsInit(NPdata* data);
// Creates the 21 fonts (replacing an earlier set) on the calling thread, which must own the GL
// context: texture fonts (glyphs cached in textures; buffer fonts when font_buffered is set, which
// draw each string into a texture of their own and slow down by two orders with a thousand tags).
// A font whose file is not found uses the font 0 fallback with a warning; with no font at all the
// set stays empty and one error is posted. Returns the number of fonts loaded from their own files.
int npFontsCreate(NPdata* data);
// Destroys the font set and lowers the fonts-ready flag.
void npFontsFree(NPdata* data);
// The TrueType file for font index (0..20): the font folder setting first (the Windows name, then the
// Linux equivalents), then the system font folders. Writes the path and returns true when found;
// face (when not null) receives the face size to use with that file.
bool npFontFind(int index, char* path, size_t size, NPdata* data, unsigned int* face = nullptr);
// The font handle (FTGLfont*) for a tag font index, clamped to 0..20; null when none is loaded.
void* npFontHandle(int index, NPdata* data);
// The table's file name (Windows name without extension) of a font index, clamped to 0..20.
const char* npFontName(int index);

// Copies at most kNPtagTitleMax characters of text into the tag's title, gives the tag the next tag
// id when it has none, and measures it unless the text is unchanged. Returns 0, or 2987 for a null
// tag or text.
int npTagSetText(NPtagDraw* tag, const char* text, NPdata* data);
// Recomputes the displayed text (the anchor label of an "<a href=" title; a malformed one posts 2995
// unless the Tag tool is active and is shown whole) and, with the fonts ready, the bounds and box
// size. HUD labels (fixed_box) keep the bounds their owner set.
void npTagMeasure(NPtagDraw* tag, NPdata* data);
// Measures the tag when its title or font changed since it was last measured (cheap otherwise).
void npTagMeasureIfChanged(NPtagDraw* tag, NPdata* data);
// The text that is drawn for the tag (the anchor label or the title).
const char* npTagText(const NPtagDraw* tag);

// Label sizes on the screen, as the font's face size in pixels (capitals are 0.72 of it high).
// Fixed Size draws every label at kNPtagFixedPixels (times the camera's scale.z); Glyph Scale makes
// the face as high as the glyph's diameter on the screen; Distance Scale kNPtagDistancePixels at the
// camera's orbit distance, larger nearer and smaller further (by the square root of the distance
// ratio). Glyph and distance sizes stay between kNPtagMinPixels and their maximum.
constexpr float kNPtagFixedPixels = 17.0f;
constexpr float kNPtagMinPixels = 13.0f;
constexpr float kNPtagGlyphPixelsMax = 96.0f;
constexpr float kNPtagDistancePixels = 22.0f;
constexpr float kNPtagDistancePixelsMax = 64.0f;

// Size factor of a node's tag for the current camera's tag view mode (the scale from font units to
// pixels): 1 for HUD items and unknown modes; the sizes above for modes 1, 2 and 3. Returns false
// (and prints the "camera is undefined" line) when there is no current camera.
bool npTagSizeFactor(const NPnode* node, float* factor, NPdata* data);
// A table of points was framed: a current camera still in its start-up tag view mode (Distance
// Scale) changes to Fixed Size, so the labels are all of one readable size.
void npTagViewForPoints(NPdata* data);
// Radius in pixels of a node's glyph on the screen, from its scales and its distance to the current
// camera (0 without a camera).
float npTagGlyphPixels(const NPnode* node, NPdata* data);

// Draws one node's tag at the current matrix (HUD items, the frame rate): box, border and text, or in
// the pick pass the box in the node's pick colour.
void npTagDraw(NPnode* node, NPdata* data);
// Draws the tags of the screen tag list in the HUD view (one unit one pixel, origin at the window
// centre) and empties the list. Nothing is drawn while the current camera's tag view mode is 0.
// Scene labels are laid out first (render/nplabel.h): no two overlap, the larger and nearer glyphs
// win, none is drawn over the HUD column or the reserved right edge, each is moved inside the window;
// they are drawn as light text on a dark box.
void npTagsDraw(NPdata* data);
// Puts node n (on the screen this frame) on the screen tag list. While the list has room it is
// appended; a full list (kNPscreenTagMax) keeps the nearest nodes: n replaces the farthest entry
// when it is nearer (by window depth), so however many glyphs are in view the nearer ones get the
// chance of a label.
void npTagCandidateAdd(NPnode* n, NPdata* data);
// Lays out the screen tag list as npTagsDraw does (without drawing or emptying it); returns how
// many labels are shown. The list keeps the nodes with a tag, in the order of npTagsLaidOut.
int npTagsLayout(NPdata* data);
// The items of the last layout (one per entry of the screen tag list then): anchor, box, shown flag
// and shift. Valid until the next layout on this thread.
const NPlabelItem* npTagsLaidOut(int* count);
