// Camera step, orbit and orbit target.
#include "node/npcamera.h"
#include <cmath>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptopo.h"

static constexpr float kNPradPerDeg = 1.0f / 57.29578f;

// Tilt 0 looks straight down (z = -1), 90 at the horizon and 180 straight up. At the horizon,
// heading 0 looks along +y and heading 90 along +x.
NPfloatXYZS npCameraViewDir(NPfloatXYZ r) {
  float t = r.x * kNPradPerDeg, h = r.y * kNPradPerDeg;
  float c = cosf(1.5707963f - t);
  return {sinf(h) * c, cosf(h) * c, -sinf(1.5707963f - t), r.z};
}

void npCameraClampAngles(NPfloatXYZ* r) {
  if (r->x < 0.0f) r->x = 0.0f;
  if (r->x > 180.0f) r->x = 180.0f;
  if (r->y > 360.0f) r->y -= 360.0f;
  if (r->y < 0.0f) r->y += 360.0f;
  if (r->z > 180.0f) r->z -= 360.0f;
  if (r->z < -180.0f) r->z += 360.0f;
}

// Mouse-driven motion of the current node's camera by cam_mode.
static void npCameraMouse(NPnode* cam, NPdata* data) {
  float dx = data->mouse.average.x, dy = data->mouse.average.y;
  NPcameraState& cs = data->win.cam;
  switch (data->mouse.cam_mode) {
    case kNPcamLook:
      cam->rotate.x -= dy * 0.085f;
      cam->rotate.y += dx * 0.2f;
      break;
    case kNPcamFly: {
      cam->rotate.y += dx * 0.0015f;
      // The speed is kept between frames, so the camera flies on while the mouse rests.
      cs.fly_speed -= dy * 0.002f;
      // Fly steps along the heading: sin/cos of the heading in radians.
      float h = cam->rotate.y * kNPradPerDeg;
      cam->translate.x += sinf(h) * cs.fly_speed;
      cam->translate.y += cosf(h) * cs.fly_speed;
      break;
    }
    case kNPcamXY:
      cam->rotate.x -= dy * 0.2f;
      cam->rotate.y += dx * 0.2f;
      break;
    // Only the heading turns here; npCameraOrbit uses the vertical motion to change the distance.
    case kNPcamZoom:
      cam->rotate.y += dx * 0.2f;
      break;
    default:
      break;
  }
}

void npCameraOrbit(NPnode* cam, NPdata* data) {
  data = npData(data);
  NPcameraState& cs = data->win.cam;
  NPnode* target = data->mouse.pick_mode == 2 ? data->node.current_grid : data->node.current_glyph;
  // Read again at each step, so the orbit follows a node that moves. A held target, or having no
  // node, leaves the last point in place.
  if (target && !cs.orbit_fixed) cs.orbit_target = target->world;
  float d = cam->proximity.x;
  if (data->mouse.cam_mode == kNPcamZoom) {
    d *= 1.0f + data->mouse.average.y * 0.005f;
    cam->proximity.x = d;
  }
  // The eye is the target minus the view direction times d, so the camera faces the target. Tilt 0
  // puts it d above; tilt 90 with heading 0 puts it level, at y - d.
  float t = cam->rotate.x, h = cam->rotate.y * kNPradPerDeg;
  float ct = cosf((t - 90.0f) * kNPradPerDeg);
  NPfloatXYZ eye = {cs.orbit_target.x - sinf(h) * d * ct, cs.orbit_target.y - cosf(h) * d * ct,
                    cs.orbit_target.z + sinf((90.0f + t) * kNPradPerDeg) * d};
  if (cs.orbit_smooth) {
    double delta = data->run.time_delta;
    // Glide: faster at low frame rates; no motion before the first frame time exists.
    float v = delta > 0.0 ? (float)(65.0 / (1.0 / delta + 5.0) * 0.05) : 0.0f;
    NPfloatXYZ p = cam->translate;
    float dx = eye.x - p.x, dy = eye.y - p.y, dz = eye.z - p.z;
    // Within a hundredth of a pixel or so the glide ends on the orbit point itself: otherwise float
    // rounding keeps the eye creeping by a few units in the last place, and the view never rests.
    float near = 1e-5f * fabsf(d) + 1e-6f;
    if (dx * dx + dy * dy + dz * dz > near * near) {
      eye.x = p.x * (1.0f - v) + eye.x * v;
      eye.y = p.y * (1.0f - v) + eye.y * v;
      eye.z = p.z * (1.0f - v) + eye.z * v;
    }
  }
  cam->translate = eye;
}

void npCameraUpdate(NPnode* cam, NPdata* data) {
  data = npData(data);
  if (!cam || !data) return;
  bool is_current_cam = cam == data->node.current_cam;
  // Mouse motion comes before the orbit step, so the eye is placed with this frame's angles.
  if (cam == data->node.current_node) npCameraMouse(cam, data);
  if (is_current_cam && cam->proximity.x != 0.0f && data->mouse.cam_mode != kNPcamFly) npCameraOrbit(cam, data);

  cam->rotate.x += cam->rotate_rate.x;
  cam->rotate.y += cam->rotate_rate.y;
  cam->rotate.z += cam->rotate_rate.z;
  npCameraClampAngles(&cam->rotate);
  cam->rotate_vec = npCameraViewDir(cam->rotate);

  cam->scale.x += cam->scale_rate.x;
  cam->scale.y += cam->scale_rate.y;
  cam->scale.z += cam->scale_rate.z;

  float h = cam->rotate.y * kNPradPerDeg;
  float s = sinf(h), c = cosf(h);
  const NPfloatXYZ& r = cam->translate_rate;
  // Turns the rates from camera axes to world axes: y moves along the heading, x to its right. At
  // heading 90, a y rate moves the eye along +x.
  cam->translate_vec = {r.y * s + r.x * c, r.y * c - r.x * s, r.z * 0.5f};

  if (is_current_cam && cam->proximity.x != 0.0f) {
    // Orbiting: the rates steer the orbit instead of moving the eye; the distance never flips sign.
    if (r.z > 0.0f || cam->proximity.x > -r.z) cam->proximity.x *= 1.0f + r.z * 0.2f;
    // These angles change after rotate_vec was set; eye and direction both take them up in the
    // next update.
    cam->rotate.x = cam->rotate.x - r.y * 4.0f;
    cam->rotate.y = cam->rotate.y - r.x * 5.0f;
  } else {
    cam->translate.x += cam->translate_vec.x;
    cam->translate.y += cam->translate_vec.y;
    cam->translate.z += cam->translate_vec.z;
  }
  // The limits come last, so they also hold for an eye placed by the orbit. npSetupType clears the
  // low trigger for cameras, so a new camera has no floor.
  if (cam->trigger_lo.z && cam->translate.z < cam->set_lo.z) cam->translate.z = cam->set_lo.z;
  if (cam->trigger_hi.z && cam->translate.z > cam->set_hi.z) cam->translate.z = cam->set_hi.z;
}

void npSetCamTarget(NPdata* data) {
  data = npData(data);
  NPnode* n = data->node.current_node;
  NPnode* cam = data->node.current_cam;
  if (!n || !cam) return;
  NPfloatXYZ t = n->world;
  // The lift grows with the node's own scale: at scale.z 2, such a pin is aimed at 10 higher and a
  // rod 20 higher.
  if (n->branch_level == 1) {
    if (n->np_topo_id == kNPtopoPin && (n->np_geometry_id == 16 || n->np_geometry_id == 17))
      t.z += n->scale.z * 5.0f;
    else if (npTopoIsRod(n->np_topo_id))
      t.z += n->scale.z * 10.0f;
  }
  data->win.cam.orbit_target = t;
  data->win.cam.orbit_fixed = false;
  // Distance 0 means the camera is not orbiting. One that already orbits keeps its distance and
  // glides over to the new target.
  if (cam->proximity.x == 0.0f) {
    float dx = cam->translate.x - t.x, dy = cam->translate.y - t.y, dz = cam->translate.z - t.z;
    cam->proximity.x = sqrtf(dx * dx + dy * dy + dz * dz);
  }
  data->win.cam.orbit_smooth = true;
}

void npCameraHoldView(NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  if (!cam || cam != data->node.camera || cam->proximity.x == 0.0f) return;
  NPfloatXYZS dir = npCameraViewDir(cam->rotate);
  float d = cam->proximity.x;
  NPcameraState& cs = data->win.cam;
  // The target lies d ahead of the eye, so the next orbit step finds the same eye and the view
  // does not jump. An eye at z 316.16 looking straight down with d 316.16 gets the origin.
  cs.orbit_target = {cam->translate.x + dir.x * d, cam->translate.y + dir.y * d, cam->translate.z + dir.z * d};
  // Without this flag, npCameraOrbit would replace the point with the selected node's position.
  cs.orbit_fixed = true;
  cs.orbit_smooth = true;
}

void npCameraSettle(NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  if (!cam || cam->type != kNPnodeCamera || cam->proximity.x == 0.0f || data->mouse.cam_mode == kNPcamFly) return;
  NPcameraState& cs = data->win.cam;
  bool smooth = cs.orbit_smooth;
  // With smoothing off, npCameraOrbit stores the orbit position itself; the flag is then put back,
  // so later frames still glide.
  cs.orbit_smooth = false;
  npCameraOrbit(cam, data);
  cs.orbit_smooth = smooth;
  // The last update may have steered the angles after it set rotate_vec, so the direction is
  // worked out again to match the new eye.
  cam->rotate_vec = npCameraViewDir(cam->rotate);
}

void npCameraWheel(int step, NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  // Step +1 takes distance 100 to 80, step -1 to 120. A distance of 0 stays 0, so the wheel cannot
  // start an orbit.
  if (cam) cam->proximity.x *= 1.0f - step * 0.2f;
}

void npCameraSetAspect(int width, int height, NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  // data holds a different record for each node type, so the type is checked before the cast.
  if (height <= 0 || !cam || cam->type != kNPnodeCamera || !cam->data) return;
  static_cast<NPcamera*>(cam->data)->aspect_ratio = (float)width / (float)height;
}
