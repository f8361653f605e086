// Text tags and fonts. Sections: font table, finding font files, creating the font set, GL
// resource initialisation, tag text and measuring, size factor, drawing.
#include "render/nptag.h"
#include <FTGL/ftgl.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>
#include "core/npdata.h"
#include "data/nppreset.h"
#include "media/npimage.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "node/npcamera.h"
#include "render/npdraw.h"
#include "render/npgeometry.h"
#include "render/nplabel.h"
#include "render/nphud.h"

// FTGL declares its C interface inside namespace FTGL when compiled as C++.
using namespace FTGL;

namespace {

// ---- Font table -----------------------------------------------------------------------------------
// The font set by tag font index. `file` is the Windows TrueType name; `linux_files` are
// metric-compatible (or look-alike) files of the installed font packages, tried in order, each as
// "family folder/file name". DejaVu Sans Mono and Liberation Mono are 0.6 em wide where Consolas is
// 0.55 em: at face size 33 they keep the HUD's fixed label boxes as wide as the text.
struct NPfontDesc {
  const char* file;
  bool bold, italic;
  const char* linux_files[4];
  unsigned int linux_face;  // face size for the Linux files, so their advance matches the original's
};

constexpr NPfontDesc kNPfontTable[kNPfontMax] = {
    {"arial", false, false, {"liberation/LiberationSans-Regular.ttf", "dejavu/DejaVuSans.ttf"}, kNPfontFaceSize},
    {"arialbd", true, false, {"liberation/LiberationSans-Bold.ttf", "dejavu/DejaVuSans-Bold.ttf"}, kNPfontFaceSize},
    {"ariali", false, true, {"liberation/LiberationSans-Italic.ttf", "dejavu/DejaVuSans-Oblique.ttf"}, kNPfontFaceSize},
    {"arialbi", true, true, {"liberation/LiberationSans-BoldItalic.ttf", "dejavu/DejaVuSans-BoldOblique.ttf"}, kNPfontFaceSize},
    {"comic", false, false, {"comic-neue/ComicNeue-Regular.ttf", "comic-neue/ComicNeue-Regular.otf"}, kNPfontFaceSize},
    {"comicbd", true, false, {"comic-neue/ComicNeue-Bold.ttf", "comic-neue/ComicNeue-Bold.otf"}, kNPfontFaceSize},
    {"comici", false, true, {"comic-neue/ComicNeue-Italic.ttf", "comic-neue/ComicNeue-Italic.otf"}, kNPfontFaceSize},
    {"comicz", true, true, {"comic-neue/ComicNeue-BoldItalic.ttf", "comic-neue/ComicNeue-BoldItalic.otf"}, kNPfontFaceSize},
    {"consola", false, false, {"dejavu/DejaVuSansMono.ttf", "liberation/LiberationMono-Regular.ttf"}, 33},
    {"consolab", true, false, {"dejavu/DejaVuSansMono-Bold.ttf", "liberation/LiberationMono-Bold.ttf"}, 33},
    {"consolai", false, true, {"dejavu/DejaVuSansMono-Oblique.ttf", "liberation/LiberationMono-Italic.ttf"}, 33},
    {"consolaz", true, true, {"dejavu/DejaVuSansMono-BoldOblique.ttf", "liberation/LiberationMono-BoldItalic.ttf"}, 33},
    {"cour", false, false, {"liberation/LiberationMono-Regular.ttf"}, kNPfontFaceSize},
    {"courbd", true, false, {"liberation/LiberationMono-Bold.ttf"}, kNPfontFaceSize},
    {"couri", false, true, {"liberation/LiberationMono-Italic.ttf"}, kNPfontFaceSize},
    {"courbi", true, true, {"liberation/LiberationMono-BoldItalic.ttf"}, kNPfontFaceSize},
    {"times", false, false, {"liberation/LiberationSerif-Regular.ttf"}, kNPfontFaceSize},
    {"timesbd", true, false, {"liberation/LiberationSerif-Bold.ttf"}, kNPfontFaceSize},
    {"timesi", false, true, {"liberation/LiberationSerif-Italic.ttf"}, kNPfontFaceSize},
    {"timesbi", true, true, {"liberation/LiberationSerif-BoldItalic.ttf"}, kNPfontFaceSize},
    {"impact", true, false,
     {"liberation/LiberationSansNarrow-Bold.ttf", "liberation/LiberationSans-Bold.ttf", "dejavu/DejaVuSans-Bold.ttf"},
     kNPfontFaceSize},
};

// System folders holding font family folders (searched after the font folder setting).
constexpr const char* kNPfontSystemDirs[] = {"/usr/share/fonts/truetype", "/usr/share/fonts/opentype",
                                             "/usr/share/fonts/TTF", "/usr/share/fonts/OTF",
                                             "/usr/local/share/fonts"};

// Error and warning numbers of this file.
enum {
  kNPerrFontCreate = 2952, kNPerrFontCharMap = 2954, kNPerrFontSize = 2955, kNPwarnFontMissing = 2956,
  kNPerrFontNone = 2957, kNPerrTagNull = 2987, kNPerrTagNoText = 2991, kNPerrTagGrow = 2993,
  kNPerrTagURL = 2995, kNPerrTagList = 7000
};

constexpr int kNPtagToolTag = 13;     // the Tag tool: malformed anchors are not reported while editing
constexpr int kNPnodeHudType = kNPnodeHUD;

int npClampFont(int index) { return index < 0 ? 0 : (index >= kNPfontMax ? kNPfontMax - 1 : index); }

bool npIsFile(const char* path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Joins dir and name into path; false when it does not fit (never a silently cut path).
bool npJoin(char* path, size_t size, const char* dir, const char* name) {
  size_t n = strlen(dir);
  const char* sep = (n > 0 && dir[n - 1] == '/') ? "" : "/";
  int w = snprintf(path, size, "%s%s%s", dir, sep, name);
  return w > 0 && static_cast<size_t>(w) < size;
}

// Tries dir/family/file and dir/file for one "family/file" entry.
bool npFindIn(const char* dir, const char* entry, char* path, size_t size) {
  if (npJoin(path, size, dir, entry) && npIsFile(path)) return true;
  const char* base = strrchr(entry, '/');
  base = base ? base + 1 : entry;
  return npJoin(path, size, dir, base) && npIsFile(path);
}

uint32_t npHashText(const char* text, int length) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < length; i++) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

// Number of bytes of a well-formed UTF-8 sequence at s (at most n bytes available), or 0 for a
// malformed, overlong, surrogate or out-of-range one (FTGL crashes on code points above U+10FFFF).
int npUtf8Length(const unsigned char* s, int n) {
  unsigned c = s[0];
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  if (len == 1) return 1;
  uint32_t cp = c & (0x7Fu >> len);
  for (int i = 1; i < len; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3Fu);
  }
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool npIsUtf8(const char* text, int length) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < length;) {
    if (s[i] < 0x80) { i++; continue; }
    int n = npUtf8Length(s + i, length - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Makes the display buffer hold at least n + 1 bytes; false after posting 2993.
bool npTagDisplayReserve(NPtagDraw* tag, int n) {
  if (tag->display && tag->display_capacity > n) return true;
  int cap = n + 1 < 64 ? 64 : n + 1;
  void* p = npRealloc(tag->display, static_cast<size_t>(cap), kNPerrTagGrow);
  if (!p) return false;
  tag->display = static_cast<char*>(p);
  tag->display_capacity = cap;
  return true;
}

// Stores text[0..n) as the display text; bytes that are not well-formed UTF-8 become '?', so the
// font library never reads past the text. Returns false when the buffer cannot grow.
bool npTagSetDisplay(NPtagDraw* tag, const char* text, int n) {
  if (!npTagDisplayReserve(tag, n)) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < n;) {
    int len = s[i] < 0x80 ? 1 : npUtf8Length(s + i, n - i);
    if (len == 0) {
      tag->display[i++] = '?';
      continue;
    }
    memcpy(tag->display + i, text + i, static_cast<size_t>(len));
    i += len;
  }
  tag->display[n] = '\0';
  tag->display_length = n;
  return true;
}

}  // namespace

// ---- Finding font files ---------------------------------------------------------------------------

const char* npFontName(int index) { return kNPfontTable[npClampFont(index)].file; }

bool npFontFind(int index, char* path, size_t size, NPdata* data, unsigned int* face) {
  data = npData(data);
  if (face) *face = kNPfontFaceSize;
  const NPfontDesc& f = kNPfontTable[npClampFont(index)];
  const char* dir = data->tags.font_dir;
  if (!dir[0]) {
    const char* env = getenv("TAVU_FONT_DIR");
    dir = env ? env : "";
  }
  if (dir[0]) {
    char name[64];
    snprintf(name, sizeof name, "%s.ttf", f.file);
    if (npJoin(path, size, dir, name) && npIsFile(path)) return true;
    if (face) *face = f.linux_face;
    for (const char* e : f.linux_files)
      if (e && npFindIn(dir, e, path, size)) return true;
  }
  if (face) *face = f.linux_face;
  for (const char* e : f.linux_files) {
    if (!e || data->tags.font_dir_only) continue;
    for (const char* sys : kNPfontSystemDirs)
      if (npFindIn(sys, e, path, size)) return true;
  }
  if (size) path[0] = '\0';
  return false;
}

// ---- Creating the font set --------------------------------------------------------------------------

void* npFontHandle(int index, NPdata* data) {
  data = npData(data);
  return data->tags.fonts[npClampFont(index)].handle;
}

void npFontsFree(NPdata* data) {
  data = npData(data);
  NPtagData& t = data->tags;
  t.fonts_ready = false;
  for (NPfont& f : t.fonts) {
    if (f.handle && !f.alias) ftglDestroyFont(static_cast<FTGLfont*>(f.handle));
    f.handle = nullptr;
    f.alias = false;
    f.path[0] = '\0';
  }
}

int npFontsCreate(NPdata* data) {
  data = npData(data);
  NPtagData& t = data->tags;
  npFontsFree(data);
  int loaded = 0;
  bool missing[kNPfontMax] = {};
  // Texture fonts upload glyphs as they are measured, which needs a GL context; without one (tests,
  // tools) buffer fonts measure through FreeType alone.
  bool buffered = t.font_buffered || glXGetCurrentContext() == nullptr;
  for (int i = 0; i < kNPfontMax; i++) {
    NPfont& f = t.fonts[i];
    char path[kNPmaxPath];
    unsigned int face = kNPfontFaceSize;
    if (!npFontFind(i, path, sizeof path, data, &face)) {
      missing[i] = true;
      continue;
    }
    FTGLfont* font = buffered ? ftglCreateBufferFont(path) : ftglCreateTextureFont(path);
    if (!font) {
      npPostErr(kNPerrFontCreate, "ftgl");
      continue;
    }
    if (ftglSetFontCharMap(font, ft_encoding_unicode) != 1) {
      ftglDestroyFont(font);
      npPostErr(kNPerrFontCharMap, "ftgl");
      continue;
    }
    if (ftglSetFontFaceSize(font, face, 72) != 1) {
      ftglDestroyFont(font);
      npPostErr(kNPerrFontSize, "ftgl");
      continue;
    }
    f.handle = font;
    snprintf(f.path, sizeof f.path, "%s", path);
    loaded++;
  }
  // Fonts without a file borrow font 0 (or, when font 0 is missing too, the first font loaded).
  int fallback = -1;
  for (int i = 0; i < kNPfontMax && fallback < 0; i++)
    if (t.fonts[i].handle) fallback = i;
  if (fallback < 0) {
    npPostErr(kNPerrFontNone, "no TrueType font found: text is not drawn");
    t.font_error_posted = true;
  } else {
    for (int i = 0; i < kNPfontMax; i++) {
      if (!missing[i]) continue;
      t.fonts[i].handle = t.fonts[fallback].handle;
      t.fonts[i].alias = true;
      snprintf(t.fonts[i].path, sizeof t.fonts[i].path, "%s", t.fonts[fallback].path);
      npPostMsgF(kNPmsgWarn, data, "warn %d - font not found: %s, using %s", kNPwarnFontMissing,
                 kNPfontTable[i].file, kNPfontTable[fallback].file);
    }
  }
  t.font_thread = std::this_thread::get_id();
  t.fonts_ready = true;
  return loaded;
}

// ---- GL resource initialisation ---------------------------------------------------------------------

void npFontsInit(NPdata* data) {
  data = npData(data);
  data->win.pick_pass = 0;
  npGeometryListsBuild(data);
  // Textures take the first texture names (stored texture ids depend on it), then the models of
  // the models folder take the first geometry ids after the built-in shapes.
  npLoadTextures(data);
  npLoadDirTree(0, data, data->file.model_path, "*.*");
  npHudItemsInit(data);
  npPostMsg("\ninit FreeType\n", kNPmsgWindow, data);
  npFontsCreate(data);
}

// ---- Tag text and measuring --------------------------------------------------------------------------

int npTagSetText(NPtagDraw* tag, const char* text, NPdata* data) {
  if (!tag || !text) return npPostErrType(kNPerrTagNull, "tag", 0);
  data = npData(data);
  size_t n = strnlen(text, kNPtagTitleMax);
  bool same = tag->title_length == static_cast<int32_t>(n) && memcmp(tag->title, text, n) == 0 &&
              tag->title[n] == '\0';
  if (tag->id == 0) tag->id = ++data->tags.tag_id_counter;
  if (same && tag->measured) return 0;
  if (!same) {
    memmove(tag->title, text, n);
    tag->title[n] = '\0';
    tag->title_length = static_cast<int32_t>(n);
  }
  npTagMeasure(tag, data);
  return 0;
}

const char* npTagText(const NPtagDraw* tag) {
  if (!tag) return "";
  return tag->display ? tag->display : tag->title;
}

void npTagMeasure(NPtagDraw* tag, NPdata* data) {
  data = npData(data);
  if (!tag) {
    npPostErrType(kNPerrTagNoText, "tag", 0);
    return;
  }
  tag->title[kNPtagTitleMax] = '\0';
  int n = static_cast<int>(strnlen(tag->title, kNPtagTitleMax));
  tag->title_length = n;
  const char* title = tag->title;

  // The displayed text: the whole title, or the label of an anchor <a href="url">label</a>.
  const char* text = title;
  int len = n;
  if (n > 0 && title[0] == '<') {
    const char* q = nullptr;
    bool anchor = n >= 11 && strncmp(title, "<a href=\"", 9) == 0;
    if (anchor) {
      q = static_cast<const char*>(memchr(title + 9, '"', static_cast<size_t>(n - 9)));
      anchor = q != nullptr;
    }
    if (!anchor) {
      if (data->mouse.tool != kNPtagToolTag) npPostErrText(kNPerrTagURL, "malformed tag URL:", title);
    } else {
      int start = static_cast<int>(q - title) + 2;
      if (start > n) start = n;
      const char* end = static_cast<const char*>(memchr(title + start, '<', static_cast<size_t>(n - start)));
      text = title + start;
      len = end ? static_cast<int>(end - text) : n - start;
    }
  }
  if (text != title || !npIsUtf8(title, n)) {
    if (!npTagSetDisplay(tag, text, len)) return;  // 2993 posted; the tag stays unmeasured
  } else {
    free(tag->display);
    tag->display = nullptr;
    tag->display_capacity = 0;
    tag->display_length = n;
  }

  int font_index = npClampFont(tag->font_index);
  auto* font = static_cast<FTGLfont*>(data->tags.fonts[font_index].handle);
  // Texture fonts upload glyphs into GL textures while measuring: only the thread that owns the
  // fonts measures; a title set on another thread (a loader) is measured when it is first drawn.
  if (!data->tags.fonts_ready || std::this_thread::get_id() != data->tags.font_thread) return;
  if (font && !tag->fixed_box) {
    float b[6] = {0, 0, 0, 0, 0, 0};
    // The font library counts its length in decoded characters, not bytes: a byte count on UTF-8
    // text walks past the terminator, so the text is measured up to its terminator instead.
    ftglGetFontBBox(font, npTagText(tag), -1, b);
    memcpy(tag->bounds, b, sizeof b);
    tag->box_width = b[3] - b[0] + 10.0f;
    tag->box_height = b[4] - b[1] + 10.0f;
  }
  tag->measured_hash = npHashText(tag->title, n);
  tag->measured_font = static_cast<int16_t>(tag->font_index);
  tag->measured = 1;
}

void npTagMeasureIfChanged(NPtagDraw* tag, NPdata* data) {
  if (!tag) return;
  data = npData(data);
  if (!data->tags.fonts_ready || std::this_thread::get_id() != data->tags.font_thread) return;
  int n = static_cast<int>(strnlen(tag->title, kNPtagTitleMax));
  if (tag->measured && tag->measured_font == tag->font_index && tag->title_length == n &&
      tag->measured_hash == npHashText(tag->title, n))
    return;
  npTagMeasure(tag, data);
}

// ---- Size factor ----------------------------------------------------------------------------------

namespace {

// World radius of a node's glyph: its largest scale times those of the glyphs it sits on (a child
// is drawn in its parent's frame; the grid under a root only spaces the roots).
float npTagWorldRadius(const NPnode* n) {
  float r = 1.0f;
  for (const NPnode* p = n; p && p->type == kNPnodeGlyph; p = p->parent)
    r *= std::fmax(std::fabs(p->scale.x), std::fmax(std::fabs(p->scale.y), std::fabs(p->scale.z)));
  return r;
}

// Pixels per world unit at distance 1 for camera c (its field of view; 35 degrees when it has none)
// in a window `height` pixels high.
float npTagFocal(const NPcamera* c, int height) {
  float fov = c && c->fov > 0.0f && c->fov < 180.0f ? c->fov : 35.0f;
  return 0.5f * static_cast<float>(height) / std::tan(fov * 0.5f * 0.017453293f);
}

// The camera's figures a tag size needs, taken once for a whole list of tags.
struct NPtagSizer {
  const NPnode* cam;
  int mode;
  float s;        // the camera's scale.z (1 when not positive)
  float focal;    // pixels per world unit at distance 1
  float focus;    // the camera's orbit distance, 0 when it flies free

  explicit NPtagSizer(NPdata* data) : cam(data->node.current_cam) {
    const auto* c = cam && cam->type == kNPnodeCamera ? static_cast<const NPcamera*>(cam->data) : nullptr;
    focal = npTagFocal(c, data->win.height);
    mode = cam ? cam->tag_mode : kNPtagViewHide;
    s = cam && cam->scale.z > 0.0f ? cam->scale.z : 1.0f;
    focus = cam && cam->proximity.x > 0.0f ? cam->proximity.x : 0.0f;
  }

  float Distance(const NPnode* node) const {
    float dx = cam->translate.x - node->world.x;
    float dy = cam->translate.y - node->world.y;
    float dz = cam->translate.z - node->world.z;
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return d == 0.0f ? 0.001f : d;
  }

  // The radius of a scene node's glyph in pixels.
  float GlyphPixels(const NPnode* node) const { return npTagWorldRadius(node) * focal / Distance(node); }

  // The size factor of a scene node's tag (font units to pixels).
  float Factor(const NPnode* node) const {
    float d = Distance(node);
    return FactorOf(npTagWorldRadius(node) * focal / d, d);
  }

  // The same from the glyph's radius in pixels and its distance from the camera.
  float FactorOf(float glyph, float d) const {
    float em = kNPtagFixedPixels * s;
    switch (mode) {
      case kNPtagViewFixed: break;
      case kNPtagViewGlyph: em = std::fmin(2.0f * glyph * s, kNPtagGlyphPixelsMax); break;
      case kNPtagViewDistance:
        // Relative to the point the camera looks at: labels there are a little larger than fixed
        // ones, nearer labels grow and further ones shrink.
        em = std::fmin(kNPtagDistancePixels * s * std::sqrt((focus > 0.0f ? focus : d) / d), kNPtagDistancePixelsMax);
        break;
      default: return 1.0f;
    }
    return std::fmax(em, kNPtagMinPixels) / static_cast<float>(kNPfontFaceSize);
  }
};

}  // namespace

float npTagGlyphPixels(const NPnode* node, NPdata* data) {
  data = npData(data);
  NPtagSizer sizer(data);
  if (!sizer.cam || !node) return 0.0f;
  return sizer.GlyphPixels(node);
}

void npTagViewForPoints(NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  if (!cam || cam->tag_mode != kNPtagViewDistance) return;
  cam->tag_mode = kNPtagViewFixed;
  npSceneTouch(data);
}

bool npTagSizeFactor(const NPnode* node, float* factor, NPdata* data) {
  data = npData(data);
  *factor = 1.0f;
  NPtagSizer sizer(data);
  if (!sizer.cam) {
    npPrintF("npftglInit2: current camera is undefined\n");
    return false;
  }
  if (!node || node->type == kNPnodeHudType) return true;
  *factor = sizer.Factor(node);
  return true;
}

// ---- Drawing -----------------------------------------------------------------------------------------

namespace {

// A scene label's text colour: the node's colour moved most of the way to white, so it reads on the
// dark box whatever the node's colour.
NPubyteRGBA npLabelTextColor(const NPubyteRGBA& c) {
  auto light = [](uint8_t v) { return static_cast<uint8_t>(v + (255 - v) * 0.7f); };
  return {light(c.r), light(c.g), light(c.b), 240};
}

// Box, border and text of one tag at the current matrix, scaled by `scale`. Scene labels (`label`)
// get a dark box of at least kNPlabelBoxAlpha and light text, so they read on any glyph and on
// black or white backgrounds; HUD items keep the colours their owner gave them.
constexpr uint8_t kNPlabelBoxAlpha = 190;

void npTagDrawBody(NPnode* node, NPtagDraw* t, float scale, bool label, NPdata* data) {
  bool pick = data->win.pick_pass != 0;
  if (pick)
    glColor4ub(node->pick_color[0], node->pick_color[1], node->pick_color[2], 255);
  else if (label)
    glColor4ub(t->box_color.r / 4, t->box_color.g / 4, t->box_color.b / 4,
               t->box_color.a > kNPlabelBoxAlpha ? t->box_color.a : kNPlabelBoxAlpha);
  else
    glColor4ub(t->box_color.r, t->box_color.g, t->box_color.b, t->box_color.a);
  glScalef(scale, scale, scale);
  const float* b = t->bounds;
  npGLRect(b[0] - 5.0f, b[1] - 5.0f, b[3] + 5.0f, b[4] + 5.0f, GL_QUADS);
  if (pick) return;
  const NPubyteRGBA& c = node->color;
  if (t->box_mode == 1) {
    glColor4ub(c.r, c.g, c.b, 185);
    npGLRect(b[0] - 2.0f, b[1] - 2.0f, b[3] + 2.0f, b[4] + 2.0f, GL_LINE_LOOP);
    glColor4ub(255, 255, 255, label ? 240 : 180);
  } else if (label) {
    NPubyteRGBA text = npLabelTextColor(c);
    glColor4ub(text.r, text.g, text.b, text.a);
  } else {
    glColor4ub(c.r, c.g, c.b, 185);
  }
  auto* font = static_cast<FTGLfont*>(npFontHandle(t->font_index, data));
  if (!font) {
    if (!data->tags.font_error_posted) {
      data->tags.font_error_posted = true;
      npPostErr(kNPerrFontNone, "no TrueType font found: text is not drawn");
    }
    return;
  }
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  ftglRenderFont(font, npTagText(t), FTGL::RENDER_FRONT);
}

// The areas labels keep clear: the HUD item column, the strip reserved at the right edge and the
// names at the axes' ends (out holds kNPlabelBlockedMax).
constexpr int kNPlabelBlockedMax = 5;
int npLabelBlocked(NPlabelRect* out, NPdata* data) {
  int n = 0;
  float right = 0.0f, bottom = 0.0f;
  float w = static_cast<float>(data->win.width), h = static_cast<float>(data->win.height);
  if (npHudColumnArea(&right, &bottom, data)) out[n++] = {0.0f, bottom, right, h};
  if (data->win.fit_reserve_right > 0) out[n++] = {w - static_cast<float>(data->win.fit_reserve_right), 0.0f, w, h};
  for (int i = 0; i < data->win.axes_name_count && i < 3; i++) {
    const float* b = data->win.axes_names[i];
    out[n++] = {b[0], b[1], b[2], b[3]};
  }
  return n;
}

constexpr float kNPlabelBesideMax = 24.0f;  // pixels a label moves right to clear its glyph

// Scratch of the label layout, kept between frames.
struct NPlabelFrame {
  std::vector<NPlabelItem> items;
  std::vector<float> scale;
  std::vector<int> order;
  std::vector<int> source;   // the candidate (screen_info entry) of each item
};

NPlabelFrame& npLabelFrame() {
  thread_local NPlabelFrame f;
  return f;
}

}  // namespace

void npTagDraw(NPnode* node, NPdata* data) {
  data = npData(data);
  if (!node || !node->tag) return;
  npTagMeasureIfChanged(node->tag, data);
  glPushMatrix();
  npTagDrawBody(node, node->tag, node->tag->tag_scale, false, data);
  glPopMatrix();
}

namespace {

// Max-heap by depth over the candidates: the farthest on top.
void npCandidateSiftDown(NPtagCandidate* h, int n, int i) {
  for (;;) {
    int l = 2 * i + 1, r = l + 1, m = i;
    if (l < n && h[l].depth > h[m].depth) m = l;
    if (r < n && h[r].depth > h[m].depth) m = r;
    if (m == i) return;
    std::swap(h[i], h[m]);
    i = m;
  }
}

}  // namespace

void npTagCandidateAdd(NPnode* n, NPdata* data) {
  data = npData(data);
  NPtagData& t = data->tags;
  if (!t.screen_list || !n) return;
  if (!t.screen_info) {
    t.screen_info = static_cast<NPtagCandidate*>(npCalloc(kNPscreenTagMax, sizeof(NPtagCandidate), kNPerrTagList));
    if (!t.screen_info) return;
  }
  if (t.screen_count == 0 || t.screen_info_count != t.screen_count) {
    t.screen_heap = false;
    t.screen_info_count = t.screen_count = 0;  // a fresh frame (or a list filled some other way)
  }
  // The glyph's size on the screen from its depth: the window depth gives the distance along the
  // view, which is what perspective divides by.
  NPtagCandidate c{n, n->tag, n->screen.x, n->screen.y, n->screen.z, 0.0f, 0.0f, n->type == kNPnodeHudType};
  if (!c.hud) {
    const NPnode* cam = data->node.current_cam;
    const auto* k = cam && cam->type == kNPnodeCamera ? static_cast<const NPcamera*>(cam->data) : nullptr;
    if (k && k->clip_far > k->clip_near && k->clip_near > 0.0f && data->win.height > 0) {
      float zn = 2.0f * n->screen.z - 1.0f;
      float eye = 2.0f * k->clip_near * k->clip_far / (k->clip_far + k->clip_near - zn * (k->clip_far - k->clip_near));
      float focal = npTagFocal(k, data->win.height);
      c.glyph = eye > 0.0f ? npTagWorldRadius(n) * focal / eye : 0.0f;
      // The distance along the ray through the anchor's pixel.
      float rx = (n->screen.x - 0.5f * static_cast<float>(data->win.width)) / focal;
      float ry = (n->screen.y - 0.5f * static_cast<float>(data->win.height)) / focal;
      c.distance = eye * std::sqrt(1.0f + rx * rx + ry * ry);
    }
  }
  if (t.screen_count < kNPscreenTagMax) {
    t.screen_info[t.screen_count] = c;
    t.screen_list[t.screen_count++] = n;
    t.screen_info_count = t.screen_count;
    return;
  }
  // Full: the candidates become a heap with the farthest on top, which a nearer node replaces.
  if (!t.screen_heap) {
    for (int i = kNPscreenTagMax / 2 - 1; i >= 0; i--) npCandidateSiftDown(t.screen_info, kNPscreenTagMax, i);
    t.screen_heap = true;
  }
  if (!(c.depth < t.screen_info[0].depth)) return;
  t.screen_info[0] = c;
  npCandidateSiftDown(t.screen_info, kNPscreenTagMax, 0);
}

namespace {

struct NPlabelMeasureCtx {
  NPdata* data;
  const NPtagSizer* sizer;
  NPlabelFrame* frame;
  bool taken;                     // the list came with its candidates' figures
  const std::vector<int>& source;  // candidate of each item
};

// The box of one label, measured when the layout reaches it: the tag's bounds (measured again when
// its title changed) at its size for the tag view mode.
void npLabelMeasure(NPlabelItem* it, int index, void* ctx) {
  auto* c = static_cast<NPlabelMeasureCtx*>(ctx);
  const NPtagCandidate* k0 = c->taken ? &c->data->tags.screen_info[c->source[static_cast<size_t>(index)]] : nullptr;
  auto* node = static_cast<NPnode*>(c->data->tags.screen_list[index]);
  NPtagDraw* tag = k0 ? k0->tag : node->tag;
  npTagMeasureIfChanged(tag, c->data);
  float e = 1.0f;
  if (k0) e = k0->hud ? 1.0f : c->sizer->FactorOf(k0->glyph, k0->distance);
  else if (node->type != kNPnodeHudType) e = c->sizer->Factor(node);
  float k = tag->tag_scale * e;
  const float* b = tag->bounds;
  it->x0 = (b[0] - 5.0f) * k;
  it->y0 = (b[1] - 5.0f) * k;
  it->x1 = (b[3] + 5.0f) * k;
  it->y1 = (b[4] + 5.0f) * k;
  c->frame->scale[static_cast<size_t>(index)] = k;
}

// Fetches the lines of a tag that measuring reads, ahead of its turn.
void npLabelAhead(int index, void* ctx) {
  auto* c = static_cast<NPlabelMeasureCtx*>(ctx);
  const NPtagDraw* tag = c->taken ? c->data->tags.screen_info[c->source[static_cast<size_t>(index)]].tag
                                  : static_cast<const NPnode*>(c->data->tags.screen_list[index])->tag;
  __builtin_prefetch(tag->title);
  __builtin_prefetch(&tag->tag_scale);
  __builtin_prefetch(&tag->bounds[5]);
  __builtin_prefetch(&tag->measured_hash);
}

}  // namespace

int npTagsLayout(NPdata* data) {
  data = npData(data);
  NPtagData& t = data->tags;
  const NPnode* cam = data->node.current_cam;
  int count = t.screen_count < kNPscreenTagMax ? t.screen_count : kNPscreenTagMax;
  if (!t.screen_list || count <= 0 || !cam || cam->tag_mode == kNPtagViewHide) return 0;
  NPlabelFrame& f = npLabelFrame();
  NPtagSizer sizer(data);
  f.items.resize(static_cast<size_t>(count));
  f.scale.resize(static_cast<size_t>(count));
  f.order.resize(static_cast<size_t>(count));
  f.source.resize(static_cast<size_t>(count));
  // The candidates the scene drawing took (with their figures), or a list filled directly.
  bool taken = t.screen_info && t.screen_info_count == t.screen_count;
  int n = 0;
  for (int i = 0; i < count; i++) {
    // The candidate's own figures spare reading the node (scattered in memory) until it is measured.
    const NPtagCandidate* c = taken ? &t.screen_info[i] : nullptr;
    auto* node = static_cast<NPnode*>(c ? c->node : t.screen_list[i]);
    if (!node || !(c ? c->tag : node->tag)) continue;
    // HUD nodes first; then the glyph's size on the screen, which grows as it comes nearer.
    bool hud = c ? c->hud : node->type == kNPnodeHudType;
    float glyph = hud ? 0.0f : c ? c->glyph : sizer.GlyphPixels(node);
    NPlabelItem& it = f.items[static_cast<size_t>(n)];
    // A label starts just right of its glyph rather than over it.
    it.x = (c ? c->x : node->screen.x) + (glyph < kNPlabelBesideMax ? glyph : kNPlabelBesideMax);
    it.y = c ? c->y : node->screen.y;
    it.x0 = it.y0 = it.x1 = it.y1 = 0.0f;
    it.key = hud ? 1e30f : glyph;
    it.depth = c ? c->depth : node->screen.z;
    f.scale[static_cast<size_t>(n)] = 0.0f;
    f.source[static_cast<size_t>(n)] = i;
    t.screen_list[n++] = node;  // tagless entries are dropped, so items and the list stay aligned
  }
  NPlabelRect blocked[kNPlabelBlockedMax];
  int nb = npLabelBlocked(blocked, data);
  NPlabelMeasureCtx ctx{data, &sizer, &f, taken, f.source};
  return npLabelLayout(f.items.data(), n, blocked, nb, data->win.width, data->win.height, kNPscreenTagMax,
                       f.order.data(), npLabelMeasure, &ctx, npLabelAhead);
}

void npTagsDraw(NPdata* data) {
  data = npData(data);
  NPtagData& t = data->tags;
  const NPnode* cam = data->node.current_cam;
  int count = t.screen_count;
  if (!t.screen_list || count <= 0) {
    t.screen_count = 0;
    return;
  }
  if (!cam) {
    t.screen_count = 0;
    npPrintF("npftglInit2: current camera is undefined\n");
    return;
  }
  int shown = npTagsLayout(data);
  t.screen_count = 0;
  if (shown <= 0) return;
  NPlabelFrame& f = npLabelFrame();
  glPushMatrix();
  glTranslatef(-0.5f * static_cast<float>(data->win.width), -0.5f * static_cast<float>(data->win.height), 0.0f);
  // Lowest priority first, so that were two boxes to touch the winner is drawn on top.
  for (int j = shown - 1; j >= 0; j--) {
    int i = f.order[static_cast<size_t>(j)];
    auto* node = static_cast<NPnode*>(t.screen_list[i]);
    const NPlabelItem& it = f.items[static_cast<size_t>(i)];
    glPushMatrix();
    // Screen x, y are window pixels; the depth is not a distance in the HUD view and is left out.
    glTranslatef(it.x + it.dx, it.y + it.dy, 0.0f);
    npTagDrawBody(node, node->tag, f.scale[static_cast<size_t>(i)], node->type != kNPnodeHudType, data);
    glPopMatrix();
  }
  glPopMatrix();
}

const NPlabelItem* npTagsLaidOut(int* count) {
  NPlabelFrame& f = npLabelFrame();
  if (count) *count = static_cast<int>(f.items.size());
  return f.items.data();
}
