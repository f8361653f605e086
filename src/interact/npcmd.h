// Command constants: the one vocabulary of user actions (keys, mouse, HUD, console, OSC, flags),
// with the table of their names. Constant data only.
#pragma once

enum {
  // File, dataset and service commands.
  kNPcmdOpenDialog = 1000, kNPcmdOpenFile = 1001, kNPcmdSaveDialogA = 1002, kNPcmdSaveScene = 1003,
  kNPcmdSaveDialogB = 1004, kNPcmdCtrlL = 1005, kNPcmdCtrlS = 1006, kNPcmdChannelFile = 1007,
  kNPcmdSaveDialogC = 1008, kNPcmdPreset1 = 1009, kNPcmdPreset2 = 1010, kNPcmdPreset3 = 1011,
  kNPcmdScreenshot = 1012, kNPcmdCoderViz = 1013, kNPcmdFileViz = 1014, kNPcmdGitViz = 1015,
  kNPcmdWebViz = 1016, kNPcmdOpenURL = 1017, kNPcmdConsole = 1018, kNPcmdDBMenu = 1019,
  kNPcmdDBUpdate = 1020,

  // View, node and attribute commands.
  kNPcmdHUDLevel = 4242, kNPcmdTagViewMode = 4243, kNPcmdTagBox = 4244, kNPcmdTagFontNext = 4245,
  kNPcmdTagFontPrev = 4246, kNPcmdTagGrow = 4247, kNPcmdTagShrink = 4248, kNPcmdTagHide = 4249,
  kNPcmdTagShow = 4250, kNPcmdTagMode = 4251, kNPcmdTagHideAll = 4252, kNPcmdNew = 4253,
  kNPcmdDelete = 4254, kNPcmdCut = 4255, kNPcmdCopy = 4256, kNPcmdPaste = 4257,
  kNPcmdNodeUp = 4258, kNPcmdNodeUpStop = 4259, kNPcmdNodeDown = 4260, kNPcmdNodeDownStop = 4261,
  kNPcmdNodeRight = 4262, kNPcmdNodeRightStop = 4263, kNPcmdNodeLeft = 4264, kNPcmdNodeLeftStop = 4265,
  kNPcmdCameraMode = 4267, kNPcmdGridMode = 4268, kNPcmdGlyphMode = 4269, kNPcmdTagEdit = 4270,
  kNPcmdSelect = 4272, kNPcmdDeselect = 4273, kNPcmdSelectToggle = 4274, kNPcmdSelectChildren = 4275,
  kNPcmdSelectAll = 4276, kNPcmdSelectNone = 4277, kNPcmdSelectBranchAll = 4279,
  kNPcmdSelectBranchTips = 4280, kNPcmdSelectBranchNone = 4281, kNPcmdSelectLeafAll = 4282,
  kNPcmdSelectLeafTips = 4283, kNPcmdSelectLeafNone = 4284, kNPcmdHighlight = 4290, kNPcmdAxes = 4291,
  kNPcmdMoveXPlus = 4292, kNPcmdMoveXPlusStop = 4293, kNPcmdMoveXMinus = 4294,
  kNPcmdMoveXMinusStop = 4295, kNPcmdMoveYPlus = 4296, kNPcmdMoveYPlusStop = 4297,
  kNPcmdMoveYMinus = 4298, kNPcmdMoveYMinusStop = 4299, kNPcmdMoveZPlus = 4300,
  kNPcmdMoveZPlusStop = 4301, kNPcmdMoveZMinus = 4302, kNPcmdMoveZMinusStop = 4303,
  kNPcmdSpinYMinus = 4304, kNPcmdSpinYMinusStop = 4305, kNPcmdSpinYPlus = 4306,
  kNPcmdSpinYPlusStop = 4307, kNPcmdSpinXPlus = 4308, kNPcmdSpinXPlusStop = 4309,
  kNPcmdSpinXMinus = 4310, kNPcmdSpinXMinusStop = 4311, kNPcmdSpinZMinus = 4312,
  kNPcmdSpinZMinusStop = 4313, kNPcmdSpinZPlus = 4314, kNPcmdSpinZPlusStop = 4315,
  kNPcmdScaleRate = 4316, kNPcmdScaleRateStop = 4317, kNPcmdDisplayFlag = 4318,
  kNPcmdBackground = 4319, kNPcmdChannelPause = 4320, kNPcmdChannelFaster = 4321,
  kNPcmdChannelSlower = 4322, kNPcmdChannelPrev = 4323, kNPcmdChannelNext = 4324,
  kNPcmdNormalize = 4326, kNPcmdShadeModel = 4327, kNPcmdAlphaMode = 4328, kNPcmdColorNext = 4329,
  kNPcmdColorPrev = 4330, kNPcmdAlphaUp = 4334, kNPcmdAlphaDown = 4335, kNPcmdTextureNext = 4340,
  kNPcmdTexturePrev = 4341, kNPcmdFreeze = 4342, kNPcmdHide = 4343, kNPcmdUnhideAll = 4344,
  kNPcmdHideLevel = 4345, kNPcmdPointSize = 4348, kNPcmdLineWidth = 4349, kNPcmdSegments = 4350,
  kNPcmdShader = 4351, kNPcmdGeometryNext = 4352, kNPcmdGeometryPrev = 4353, kNPcmdTopoNext = 4354,
  kNPcmdTopoPrev = 4355, kNPcmdClearLimits = 4357, kNPcmdSetLowerLimit = 4358,
  kNPcmdLowerLimitOff = 4359, kNPcmdSetUpperLimit = 4360, kNPcmdUpperLimitOff = 4361,
  kNPcmdFullscreen = 4362, kNPcmdRatio = 4363, kNPcmdToolNext = 4364, kNPcmdToolPrev = 4365,
  kNPcmdSubsample = 4366, kNPcmdPaletteTest = 4371, kNPcmdStressTest = 4372, kNPcmdRateMode = 4374,

  // Fitting the view: every drawn data root, or the selection.
  kNPcmdViewAll = 4380, kNPcmdViewSelected = 4381,
};

// One named command constant.
struct NPcmdName {
  int command;
  const char* name;
};
extern const NPcmdName kNPcmdNames[];
extern const int kNPcmdNameCount;

// Name of a command constant ("kNPcmdNew"), or null when it has none.
const char* npCommandName(int command);
// Command constant of a name, or 0 when no constant has it.
int npCommandByName(const char* name);
// What the command does, in the user's words (interact/npcmdhelp.cpp), or null for the commands no
// key or tool gives.
const char* npCommandHelp(int command);
