// Keyboard map: key codes, the key-press and key-release command tables, the callbacks and the
// modifier and mode rules. Contents: key code tables; command tables; callbacks; key to command.
#include "interact/npkey.h"
#include <GL/freeglut.h>
#include <cstdio>
#include "console/npconsolekey.h"
#include "core/npdata.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "interact/npmouse.h"

namespace {

// ---- Key code tables -------------------------------------------------------------------------------

// Physical key codes (numbered like Apple's virtual key codes) used by the rules below.
enum {
  kNPkeyA = 0, kNPkeyS = 1, kNPkeyD = 2, kNPkeyF = 3, kNPkeyH = 4, kNPkeyG = 5, kNPkeyZ = 6, kNPkeyX = 7,
  kNPkeyC = 8, kNPkeyV = 9, kNPkeyB = 11, kNPkeyQ = 12, kNPkeyW = 13, kNPkeyE = 14, kNPkeyR = 15,
  kNPkeyY = 16, kNPkeyT = 17, kNPkey1 = 18, kNPkey2 = 19, kNPkey3 = 20, kNPkey4 = 21, kNPkey6 = 22,
  kNPkey5 = 23, kNPkeyEqual = 24, kNPkey9 = 25, kNPkey7 = 26, kNPkeyMinus = 27, kNPkey8 = 28,
  kNPkey0 = 29, kNPkeyRightBracket = 30, kNPkeyO = 31, kNPkeyU = 32, kNPkeyLeftBracket = 33, kNPkeyI = 34,
  kNPkeyP = 35, kNPkeyEnter = 36, kNPkeyL = 37, kNPkeyJ = 38, kNPkeyQuote = 39, kNPkeyK = 40,
  kNPkeySemicolon = 41, kNPkeyBackslash = 42, kNPkeyComma = 43, kNPkeySlash = 44, kNPkeyN = 45,
  kNPkeyM = 46, kNPkeyPeriod = 47, kNPkeyTab = 48, kNPkeySpace = 49, kNPkeyGrave = 50, kNPkeyDelete = 51,
  kNPkeyBackspace = 52, kNPkeyEscape = 53,
  kNPkeyF5 = 96, kNPkeyF6 = 97, kNPkeyF7 = 98, kNPkeyF3 = 99, kNPkeyF8 = 100, kNPkeyHome = 115,
  kNPkeyPageUp = 116, kNPkeyF4 = 118, kNPkeyEnd = 119, kNPkeyF2 = 120, kNPkeyPageDown = 121,
  kNPkeyF1 = 122, kNPkeyLeft = 123, kNPkeyRight = 124, kNPkeyDown = 125, kNPkeyUp = 126,
};

struct NPkeyChars {
  const char* chars;  // the characters of one physical key
  int code;
};
// Letters are listed once in lower case; upper case and Ctrl control characters follow them.
constexpr NPkeyChars kNPkeyCharTable[] = {
    {"a", kNPkeyA}, {"s", kNPkeyS}, {"d", kNPkeyD}, {"f", kNPkeyF}, {"h", kNPkeyH}, {"g", kNPkeyG},
    {"z", kNPkeyZ}, {"x", kNPkeyX}, {"c", kNPkeyC}, {"v", kNPkeyV}, {"b", kNPkeyB}, {"q", kNPkeyQ},
    {"w", kNPkeyW}, {"e", kNPkeyE}, {"r", kNPkeyR}, {"y", kNPkeyY}, {"t", kNPkeyT}, {"1!", kNPkey1},
    {"2@", kNPkey2}, {"3#", kNPkey3}, {"4$", kNPkey4}, {"6^", kNPkey6}, {"5%", kNPkey5}, {"=+", kNPkeyEqual},
    {"9(", kNPkey9}, {"7&", kNPkey7}, {"-_", kNPkeyMinus}, {"8*", kNPkey8}, {"0)", kNPkey0},
    {"]}", kNPkeyRightBracket}, {"o", kNPkeyO}, {"u", kNPkeyU}, {"[{", kNPkeyLeftBracket}, {"i", kNPkeyI},
    {"p", kNPkeyP}, {"\r", kNPkeyEnter}, {"l", kNPkeyL}, {"j", kNPkeyJ}, {"'\"", kNPkeyQuote},
    {"k", kNPkeyK}, {";:", kNPkeySemicolon}, {"\\|", kNPkeyBackslash}, {",<", kNPkeyComma},
    {"/?", kNPkeySlash}, {"n", kNPkeyN}, {"m", kNPkeyM}, {".>", kNPkeyPeriod}, {"\t", kNPkeyTab},
    {" ", kNPkeySpace}, {"`~", kNPkeyGrave}, {"\x7f", kNPkeyDelete}, {"\b", kNPkeyBackspace},
    {"\x1b", kNPkeyEscape},
};

struct NPkeyCodeMap {
  int code[256];
};

constexpr NPkeyCodeMap npBuildCharCodes() {
  NPkeyCodeMap m{};
  for (int& c : m.code) c = -1;
  for (const NPkeyChars& k : kNPkeyCharTable) {
    for (const char* p = k.chars; *p; p++) {
      unsigned char ch = (unsigned char)*p;
      m.code[ch] = k.code;
      if (ch >= 'a' && ch <= 'z') {
        m.code[ch - 'a' + 'A'] = k.code;
        int ctrl = ch - 'a' + 1;  // Ctrl+letter; 8, 9 and 13 stay Backspace, Tab and Enter
        if (ctrl != 8 && ctrl != 9 && ctrl != 13) m.code[ctrl] = k.code;
      }
    }
  }
  return m;
}
constexpr NPkeyCodeMap kNPcharCodes = npBuildCharCodes();

struct NPkeySpecial {
  int glut_key;
  int code;
};
constexpr NPkeySpecial kNPkeySpecialTable[] = {
    {GLUT_KEY_F1, kNPkeyF1},       {GLUT_KEY_F2, kNPkeyF2},       {GLUT_KEY_F3, kNPkeyF3},
    {GLUT_KEY_F4, kNPkeyF4},       {GLUT_KEY_F5, kNPkeyF5},       {GLUT_KEY_F6, kNPkeyF6},
    {GLUT_KEY_F7, kNPkeyF7},       {GLUT_KEY_F8, kNPkeyF8},       {GLUT_KEY_LEFT, kNPkeyLeft},
    {GLUT_KEY_UP, kNPkeyUp},       {GLUT_KEY_RIGHT, kNPkeyRight}, {GLUT_KEY_DOWN, kNPkeyDown},
    {GLUT_KEY_PAGE_UP, kNPkeyPageUp}, {GLUT_KEY_PAGE_DOWN, kNPkeyPageDown}, {GLUT_KEY_HOME, kNPkeyHome},
    {GLUT_KEY_END, kNPkeyEnd},
};

// ---- Command tables ----------------------------------------------------------------------------------

struct NPkeyBinding {
  int code;
  int command;
};
constexpr NPkeyBinding kNPkeyPressTable[] = {
    {kNPkeyA, kNPcmdMoveXMinus},        {kNPkeyS, kNPcmdMoveYMinus},       {kNPkeyD, kNPcmdMoveXPlus},
    {kNPkeyF, kNPcmdFreeze},            {kNPkeyH, kNPcmdHide},             {kNPkeyG, kNPcmdGridMode},
    {kNPkeyZ, kNPcmdScaleRate},         {kNPkeyX, kNPcmdAxes},             {kNPkeyC, kNPcmdCameraMode},
    {kNPkeyV, kNPcmdTextureNext},       {kNPkeyB, kNPcmdBackground},       {kNPkeyQ, kNPcmdMoveZMinus},
    {kNPkeyW, kNPcmdMoveYPlus},         {kNPkeyE, kNPcmdMoveZPlus},        {kNPkeyR, kNPcmdRateMode},
    {kNPkeyY, kNPcmdSegments},          {kNPkeyT, kNPcmdTagEdit},          {kNPkey1, kNPcmdPreset1},
    {kNPkey2, kNPcmdPreset2},           {kNPkey3, kNPcmdPreset3},          {kNPkey6, kNPcmdGitViz},
    {kNPkey5, kNPcmdFileViz},           {kNPkeyEqual, kNPcmdColorNext},    {kNPkey9, kNPcmdAlphaDown},
    {kNPkey7, kNPcmdPaletteTest},       {kNPkeyMinus, kNPcmdColorPrev},    {kNPkey8, kNPcmdAlphaMode},
    {kNPkey0, kNPcmdAlphaUp},           {kNPkeyRightBracket, kNPcmdSetUpperLimit},
    {kNPkeyO, kNPcmdGeometryNext},      {kNPkeyU, kNPcmdOpenURL},          {kNPkeyLeftBracket, kNPcmdSetLowerLimit},
    {kNPkeyI, kNPcmdRatio},             {kNPkeyP, kNPcmdChannelPause},     {kNPkeyEnter, kNPcmdConsole},
    {kNPkeyL, kNPcmdOpenFile},          {kNPkeyJ, kNPcmdTopoNext},         {kNPkeyQuote, kNPcmdSelectChildren},
    {kNPkeyK, kNPcmdSaveScene},         {kNPkeySemicolon, kNPcmdDBUpdate}, {kNPkeyBackslash, kNPcmdSubsample},
    {kNPkeyComma, kNPcmdChannelSlower}, {kNPkeySlash, kNPcmdDBMenu},       {kNPkeyN, kNPcmdNew},
    {kNPkeyM, kNPcmdHUDLevel},          {kNPkeyPeriod, kNPcmdChannelFaster}, {kNPkeyTab, kNPcmdGlyphMode},
    {kNPkeySpace, kNPcmdHighlight},     {kNPkeyGrave, kNPcmdSelectAll},    {kNPkeyDelete, kNPcmdDelete},
    {kNPkeyBackspace, kNPcmdDelete},    {kNPkeyEscape, kNPcmdFullscreen},  {kNPkeyF4, kNPcmdScreenshot},
    {kNPkeyLeft, kNPcmdNodeLeft},       {kNPkeyRight, kNPcmdNodeRight},    {kNPkeyDown, kNPcmdNodeUp},
    {kNPkeyUp, kNPcmdNodeDown},         {kNPkeyHome, kNPcmdViewAll},
};
// Releases: the stop twins of the rate keys, and the arrow releases.
constexpr NPkeyBinding kNPkeyReleaseTable[] = {
    {kNPkeyA, kNPcmdMoveXMinusStop}, {kNPkeyS, kNPcmdMoveYMinusStop}, {kNPkeyD, kNPcmdMoveXPlusStop},
    {kNPkeyZ, kNPcmdScaleRateStop},  {kNPkeyQ, kNPcmdMoveZMinusStop}, {kNPkeyW, kNPcmdMoveYPlusStop},
    {kNPkeyE, kNPcmdMoveZPlusStop},  {kNPkeyLeft, kNPcmdNodeLeftStop}, {kNPkeyRight, kNPcmdNodeRightStop},
    {kNPkeyDown, kNPcmdNodeUpStop},  {kNPkeyUp, kNPcmdNodeDownStop},
};

// Shift combinations (presses only); other keys with Shift run their plain command, which may read
// Shift itself.
constexpr NPkeyBinding kNPkeyShiftTable[] = {
    {kNPkeyHome, kNPcmdViewSelected},
};

// Ctrl combinations (presses only).
constexpr NPkeyBinding kNPkeyCtrlTable[] = {
    {kNPkeyA, kNPcmdSelectAll}, {kNPkeyX, kNPcmdCut},   {kNPkeyC, kNPcmdCopy},
    {kNPkeyV, kNPcmdPaste},     {kNPkeyS, kNPcmdCtrlS}, {kNPkeyL, kNPcmdCtrlL},
};

// Alt combinations (presses only); Alt+Z leaves grid mode to the plain table.
constexpr NPkeyBinding kNPkeyAltTable[] = {
    {kNPkeyZ, kNPcmdTagViewMode}, {kNPkeyComma, kNPcmdChannelPrev}, {kNPkeyPeriod, kNPcmdChannelNext},
};

// The Tag tool in glyph mode (presses only): the command, with Shift, with Alt (0: the plain one).
struct NPkeyTagBinding {
  int code, command, shift, alt;
};
constexpr NPkeyTagBinding kNPkeyTagTable[] = {
    {kNPkeyF, kNPcmdTagFontNext, kNPcmdTagFontPrev, 0}, {kNPkeyH, kNPcmdTagMode, 0, kNPcmdTagHideAll},
    {kNPkeyZ, kNPcmdTagGrow, kNPcmdTagShrink, 0},       {kNPkeyB, kNPcmdTagBox, 0, 0},
    {kNPkeyT, kNPcmdTagEdit, 0, 0},
};

// Camera pick mode: the arrows turn and tilt the camera (press, release).
struct NPkeyCamArrow {
  int code, press, release;
};
constexpr NPkeyCamArrow kNPkeyCamArrows[] = {
    {kNPkeyLeft, kNPcmdSpinYMinus, kNPcmdSpinYMinusStop},
    {kNPkeyRight, kNPcmdSpinYPlus, kNPcmdSpinYPlusStop},
    {kNPkeyDown, kNPcmdSpinXPlus, kNPcmdSpinXPlusStop},
    {kNPkeyUp, kNPcmdSpinXMinus, kNPcmdSpinXMinusStop},
};

// Names of the keys whose characters do not name them, for the user's guide.
struct NPkeyName {
  int code;
  const char* name;
};
constexpr NPkeyName kNPkeyNames[] = {
    {kNPkeyEnter, "Enter"}, {kNPkeyTab, "Tab"}, {kNPkeySpace, "Space"}, {kNPkeyDelete, "Delete"},
    {kNPkeyBackspace, "Backspace"}, {kNPkeyEscape, "Esc"}, {kNPkeyF1, "F1"}, {kNPkeyF2, "F2"},
    {kNPkeyF3, "F3"}, {kNPkeyF4, "F4"}, {kNPkeyF5, "F5"}, {kNPkeyF6, "F6"}, {kNPkeyF7, "F7"},
    {kNPkeyF8, "F8"}, {kNPkeyLeft, "Left"}, {kNPkeyRight, "Right"}, {kNPkeyUp, "Up"},
    {kNPkeyDown, "Down"}, {kNPkeyHome, "Home"}, {kNPkeyEnd, "End"}, {kNPkeyPageUp, "Page Up"},
    {kNPkeyPageDown, "Page Down"},
};

// The name of a key code: its entry above, else its first character (letters in upper case).
void npKeyName(int code, const char* prefix, char* out, size_t size) {
  for (const NPkeyName& k : kNPkeyNames) {
    if (k.code == code) {
      snprintf(out, size, "%s%s", prefix, k.name);
      return;
    }
  }
  for (const NPkeyChars& k : kNPkeyCharTable) {
    if (k.code == code) {
      char c = k.chars[0];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      snprintf(out, size, "%s%c", prefix, c);
      return;
    }
  }
  snprintf(out, size, "%s%d", prefix, code);
}

template <size_t N>
int npLookup(const NPkeyBinding (&t)[N], int code) {
  for (const NPkeyBinding& b : t)
    if (b.code == code) return b.command;
  return 0;
}

bool npIsArrow(int code) { return code >= kNPkeyLeft && code <= kNPkeyUp; }

// A modifier key on its own (freeglut reports Shift, Ctrl and Alt as special keys). The modifier
// bits of its event still show the state before it, so pressing Shift would leave the flag clear
// and releasing it would leave it set; the key itself decides the flag instead. Returns true for a
// modifier key, which has no command.
bool npModifierKey(int key, bool press, NPdata* data) {
  NPkeyData& k = data->key;
  switch (key) {
    case GLUT_KEY_SHIFT_L:
    case GLUT_KEY_SHIFT_R: k.shift = press; return true;
    case GLUT_KEY_CTRL_L:
    case GLUT_KEY_CTRL_R: k.ctrl = press; return true;
    case GLUT_KEY_ALT_L:
    case GLUT_KEY_ALT_R: k.alt = press; return true;
    default: return false;
  }
}

}  // namespace

// ---- Callbacks ---------------------------------------------------------------------------------------

void npInitKeyboard(NPdata* data) {
  data = npData(data);
  NPkeyData& k = data->key;
  for (auto& table : k.table)
    for (int& c : table) c = 0;
  for (const NPkeyBinding& b : kNPkeyPressTable) k.table[kNPkeyTablePress][b.code] = b.command;
  for (const NPkeyBinding& b : kNPkeyReleaseTable) k.table[kNPkeyTableRelease][b.code] = b.command;
}

int npKeyCharCode(unsigned char key) { return kNPcharCodes.code[key]; }

int npKeySpecialCode(int key) {
  for (const NPkeySpecial& s : kNPkeySpecialTable)
    if (s.glut_key == key) return s.code;
  return -1;
}

void npKeyModifiers(int m, NPdata* data) {
  data = npData(data);
  data->key.shift = (m & GLUT_ACTIVE_SHIFT) != 0;
  data->key.ctrl = (m & GLUT_ACTIVE_CTRL) != 0;
  data->key.alt = (m & GLUT_ACTIVE_ALT) != 0;
}

void npKeyEvent(int key, bool special, bool press, NPdata* data) {
  data = npData(data);
  if (!data) return;
  if (special && npModifierKey(key, press, data)) return;
  if (data->console.mode != 0) {
    if (!press) return;
    if (!special) {
      npConsoleKey((unsigned char)key, kNPconsoleKeyChar, data);
    } else {
      int code = npKeySpecialCode(key);
      if (npIsArrow(code)) npConsoleKey(code, kNPconsoleKeyEdit, data);
    }
    return;
  }
  int code = special ? npKeySpecialCode(key) : npKeyCharCode((unsigned char)key);
  if (code < 0) return;
  npKeyCommand(code, press, data);
}

void npKeyCommand(int code, bool press, NPdata* data) {
  data = npData(data);
  if (!data || code < 0 || code > 255) return;
  NPkeyData& k = data->key;
  // A release stops what its press started, whatever modifier or mode changed while it was held.
  // The stop runs with the modifiers of its press (Alt turns moves into spins), Ctrl released.
  int& owed = k.held_release[code];
  if (!press && owed) {
    int stop = owed;
    owed = 0;
    bool shift = k.shift, ctrl = k.ctrl, alt = k.alt;
    k.shift = (k.held_mods[code] & 1) != 0;
    k.alt = (k.held_mods[code] & 2) != 0;
    k.ctrl = false;
    npCommandDispatch(stop, data);
    k.shift = shift;
    k.ctrl = ctrl;
    k.alt = alt;
    return;
  }
  if (press) {
    owed = 0;
    k.held_mods[code] = static_cast<uint8_t>((k.shift ? 1 : 0) | (k.alt ? 2 : 0));
  }
  const NPmouseData& m = data->mouse;
  if (k.alt && press && !(code == kNPkeyZ && m.pick_mode == 2)) {
    int cmd = npLookup(kNPkeyAltTable, code);
    if (cmd) {
      npCommandDispatch(cmd, data);
      return;
    }
  }
  if (m.tool == kNPtoolTag && m.pick_mode == 3 && press) {
    for (const NPkeyTagBinding& t : kNPkeyTagTable) {
      if (t.code != code) continue;
      int cmd = (k.alt && t.alt) ? t.alt : (k.shift && t.shift) ? t.shift : t.command;
      npCommandDispatch(cmd, data);
      return;
    }
  }
  if (data->console.mode != 0) return;  // a command above may have opened the console
  if (k.ctrl) {
    int cmd = press ? npLookup(kNPkeyCtrlTable, code) : 0;
    if (cmd) npCommandDispatch(cmd, data);
    return;
  }
  if (m.pick_mode == 1 && npIsArrow(code)) {
    for (const NPkeyCamArrow& a : kNPkeyCamArrows) {
      if (a.code != code) continue;
      if (press) owed = a.release;
      npCommandDispatch(press ? a.press : a.release, data);
    }
    return;
  }
  if (k.shift && press) {
    int cmd = npLookup(kNPkeyShiftTable, code);
    if (cmd) {
      npCommandDispatch(cmd, data);
      return;
    }
  }
  int cmd = k.table[press ? kNPkeyTablePress : kNPkeyTableRelease][code];
  if (press && cmd) owed = k.table[kNPkeyTableRelease][code];
  if (cmd) npCommandDispatch(cmd, data);
}

int npKeyDocRows(NPkeyDoc* rows, int max) {
  int n = 0;
  auto add = [&](int code, const char* prefix, const char* when, int command) {
    if (rows && n < max) {
      npKeyName(code, prefix, rows[n].keys, sizeof rows[n].keys);
      rows[n].when = when;
      rows[n].command = command;
    }
    n++;
  };
  for (const NPkeyBinding& b : kNPkeyPressTable) add(b.code, "", "", b.command);
  for (const NPkeyBinding& b : kNPkeyShiftTable) add(b.code, "Shift+", "", b.command);
  for (const NPkeyBinding& b : kNPkeyCtrlTable) add(b.code, "Ctrl+", "", b.command);
  for (const NPkeyBinding& b : kNPkeyAltTable) add(b.code, "Alt+", b.code == kNPkeyZ ? "not in grid mode" : "", b.command);
  for (const NPkeyCamArrow& a : kNPkeyCamArrows) add(a.code, "", "camera mode", a.press);
  for (const NPkeyTagBinding& t : kNPkeyTagTable) {
    add(t.code, "", "Tag Style tool, glyph mode", t.command);
    if (t.shift) add(t.code, "Shift+", "Tag Style tool, glyph mode", t.shift);
    if (t.alt) add(t.code, "Alt+", "Tag Style tool, glyph mode", t.alt);
  }
  return n;
}

void npKeyDown(unsigned char key, int, int) {
  npKeyModifiers(glutGetModifiers(), gData);
  npKeyEvent(key, false, true, gData);
}

void npKeyUp(unsigned char key, int, int) {
  npKeyModifiers(glutGetModifiers(), gData);
  npKeyEvent(key, false, false, gData);
}

void npKeyDownSpecial(int key, int, int) {
  npKeyModifiers(glutGetModifiers(), gData);
  npKeyEvent(key, true, true, gData);
}

void npKeyUpSpecial(int key, int, int) {
  npKeyModifiers(glutGetModifiers(), gData);
  npKeyEvent(key, true, false, gData);
}
