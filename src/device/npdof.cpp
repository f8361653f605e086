// 3D mouse callbacks (see npdof.h). Contents: targets; motion; rotation; buttons.
#include "device/npdof.h"
#include <cmath>
#include "core/npdata.h"
#include "node/npcamera.h"
#include "node/npnode.h"

namespace {

// Any mode other than these two is treated as neither camera nor edit; button 2 then resets it to
// camera.
enum { kNPdofCamera = 1, kNPdofEdit = 3 };
enum { kNPdofOrbit = 2, kNPdofFly = 5 };
enum { kNPdofCombo = 1, kNPdofMove = 2, kNPdofRotate = 3, kNPdofSize = 4, kNPdofColor = 5 };

constexpr const char* kNPdofToolLine[] = {"3Dmouse: Combo", "3Dmouse: Move", "3Dmouse: Rotate", "3Dmouse: Size",
                                          "3Dmouse: Color"};
constexpr float kNPdofRadians = 57.29578f;   // degrees per radian

float npCube(int v) { return (float)v * (float)v * (float)v; }
// Squaring loses the sign, so it is put back: -3 gives -9. npCube needs no such step because an
// odd power keeps it.
float npSquareSigned(int v) { return v < 0 ? -(float)v * (float)v : (float)v * (float)v; }

// A colour byte less trunc(v / 32), held to 0..255.
uint8_t npDofColor(uint8_t c, int v) {
  // Integer division drops the fraction toward zero, so pushes from -31 to 31 leave the byte
  // alone. 250 with v = -320 becomes 260 and is held at 255.
  int r = (int)c - v / 32;
  return (uint8_t)(r < 0 ? 0 : r > 255 ? 255 : r);
}

// Applies fn to each target of the edit path: the selection list in order when the current node is
// selected, else the current node alone; null nodes, nodes neither current nor selected, and
// cameras are skipped.
template <class F>
void npDofTargets(NPdata* data, F fn) {
  NPnodeData& nd = data->node;
  // The current node is dereferenced unchecked, so callers must test current_node first, as both
  // callbacks do.
  NPnode* cur = nd.current_node;
  bool many = cur->selected && nd.sel;
  int count = many ? nd.sel_count : 1;
  for (int i = 0; i < count; i++) {
    NPnode* n = many ? nd.sel[i] : cur;
    if (!n || (n != cur && !n->selected) || n->type == kNPnodeCamera) continue;
    fn(n);
  }
}

}  // namespace

const char* npDofToolLine(int tool) { return tool >= 1 && tool <= 5 ? kNPdofToolLine[tool - 1] : nullptr; }

// ---- Motion --------------------------------------------------------------------------------------------

void npDofMotion(int x, int y, int z) {
  NPdata* data = gData;
  if (!data) return;
  NPsceneGuard guard(data);
  const NPdof& dof = data->devices.dof;
  NPnode* cam = data->node.current_cam;
  if (dof.mode == kNPdofCamera) {
    if (!cam) return;
    // A nonzero proximity.x, not nav_mode, selects orbiting here. This branch writes only the z
    // rate, so x and y rates set while flying would persist unless cleared on the switch.
    if (cam->proximity.x != 0.0f) {
      cam->translate_rate.z = npSquareSigned(z) * 5e-6f;  // an orbiting camera: the orbit distance
    } else {
      // Cubing keeps small pushes fine and large ones fast: x = 100 gives a rate of 0.15, x = 200
      // gives 1.2. Device z drives the camera's y rate and device y its z rate.
      cam->translate_rate.x = npCube(x) * 1.5e-7f;
      cam->translate_rate.y = npCube(z) * -5e-8f;
      cam->translate_rate.z = npSquareSigned(y) * 3e-5f;
    }
    return;
  }
  if (!data->node.current_node) return;
  float dist = cam ? cam->proximity.x : 0.0f;
  // The gain grows with the root of the orbit distance, so a distance of 100 gives 0.7. Without a
  // camera or a positive distance it is 1, which keeps the nodes movable and the root defined.
  float g = dist > 0.0f ? 0.07f * std::sqrt(dist) : 1.0f;
  float m = npCube(x) * 8e-8f * g, t = npCube(z) * 5e-8f * g, w = npCube(y) * 3e-8f * g;
  // The push turned into the ground plane by the camera's heading.
  float h = (cam ? cam->rotate.y : 0.0f) / kNPdofRadians;
  // At heading 0 this gives u = m and v = -t; at 90 degrees, u = -t and v = -m.
  float u = std::cos(h) * m - std::sin(h) * t;
  float v = -std::sin(h) * m - std::cos(h) * t;
  const NPboolXYZ& axis = data->tool.axis;
  constexpr float k = 1.5e-9f;
  npDofTargets(data, [&](NPnode* n) {
    switch (dof.tool) {
      case kNPdofCombo:
      case kNPdofMove: {
        // Nodes with a branch level above 2 take the push without the camera's heading.
        bool unturned = n->branch_level > 2;
        if (axis.x) n->translate_rate.x = unturned ? m : u;
        if (axis.y) n->translate_rate.y = unturned ? t : v;
        if (axis.z) n->translate_rate.z = w;
        break;
      }
      case kNPdofSize:
        // Device y scales each enabled axis equally, 0.0015 at y = 100, while x and z pushes
        // adjust only the x and y scale.
        if (axis.x) n->scale_rate.x = npCube(y) * k + npCube(x) * k;
        if (axis.y) n->scale_rate.y = npCube(y) * k - npCube(z) * k;
        if (axis.z) n->scale_rate.z = npCube(y) * k;
        break;
      // Colour has no rate, so the step is applied once per callback: y = 64 lowers alpha by 2
      // each time. The axis switches are not consulted.
      case kNPdofColor: n->color.a = npDofColor(n->color.a, y); break;
      default: break;  // Rotate turns through npDofRotate; 0 and others change nothing
    }
  });
}

// ---- Rotation ------------------------------------------------------------------------------------------

void npDofRotate(int rx, int ry, int rz) {
  NPdata* data = gData;
  if (!data) return;
  NPsceneGuard guard(data);
  const NPdof& dof = data->devices.dof;
  if (dof.mode == kNPdofCamera) {
    NPnode* cam = data->node.current_cam;
    if (!cam) return;
    // rz is unused for the camera, so its z rotation rate stays as it was.
    cam->rotate_rate.x = npCube(rx) * 5e-8f;
    cam->rotate_rate.y = npCube(ry) * -1e-7f;
    return;
  }
  if (!data->node.current_node) return;
  npDofTargets(data, [&](NPnode* n) {
    switch (dof.tool) {
      case kNPdofCombo:
      case kNPdofRotate:
        n->rotate_rate.x = npCube(rx) * -1e-7f;
        // The last two device axes swap: rz turns the node about y and ry about z.
        n->rotate_rate.y = npCube(rz) * -1e-7f;
        n->rotate_rate.z = npCube(ry) * -1.5e-7f;
        break;
      case kNPdofColor:
        // Twisting sets red, green and blue; alpha comes from the y push in npDofMotion.
        n->color.r = npDofColor(n->color.r, rx);
        n->color.g = npDofColor(n->color.g, ry);
        n->color.b = npDofColor(n->color.b, rz);
        break;
      default: break;  // Move, Size and others: nothing
    }
  });
}

// ---- Buttons -------------------------------------------------------------------------------------------

void npDofButton(int button, int state) {
  // Printed before the filter below, so presses are logged too; the inverted state reads 1 for a
  // press and 0 for a release.
  npPrintF("button: %d  state: %d\n", button, 1 - state);
  NPdata* data = gData;
  if (!data || state != 1) return;
  NPsceneGuard guard(data);
  NPdof& dof = data->devices.dof;
  NPnode* cam = data->node.current_cam;
  if (button == 1) {
    // Only the mode changes; nav_mode and tool are kept for the next return to either mode.
    if (dof.mode == kNPdofCamera) {
      dof.mode = kNPdofEdit;
      npPostMsg("3Dmouse: Glyph", kNPmsgInfo, data);
    } else {
      dof.mode = kNPdofCamera;
    }
    return;
  }
  if (button != 2) return;
  if (dof.mode == kNPdofCamera) {
    if (dof.nav_mode == kNPdofOrbit) {
      dof.nav_mode = kNPdofFly;
      if (cam) {
        // npDofMotion picks its branch by this field, so setting nav_mode alone would leave the
        // camera orbiting.
        cam->proximity.x = 0.0f;  // the camera leaves its orbit
        cam->rotate_rate = {0.0f, 0.0f, 0.0f};
      }
      npPostMsg("3Dmouse: Camera Fly", kNPmsgConsole, data);
    } else if (dof.nav_mode == kNPdofFly) {
      dof.nav_mode = kNPdofOrbit;
      // Clears the flying rates, since the orbit branch of npDofMotion never rewrites x and y.
      if (cam) cam->translate_rate = {0.0f, 0.0f, 0.0f};
      npSetCamTarget(data);
      npPostMsg("3Dmouse: Camera Orbit", kNPmsgConsole, data);
    }
    return;
  }
  if (dof.mode == kNPdofEdit) {
    // Tool 5 wraps to 1 and 0 also steps to 1. A value such as 7 gives 8, which is reported and
    // leaves the tool unchanged.
    int next = dof.tool + 1 == 6 ? 1 : dof.tool + 1;
    if (next < 1 || next > 5) {
      npPostErr(kNPdofErrTool, "dof->tool out of range");
      return;
    }
    dof.tool = next;
    npPostMsg(npDofToolLine(next), kNPmsgConsole, data);
    return;
  }
  dof.mode = kNPdofCamera;
}
