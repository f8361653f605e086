// The kept scene image and the frame budget of a changing view.
//
// The display call's draw keeps the image of the 3D scene (glyphs, grids, links, highlights and the
// tags the scene draw listed) in a texture. A frame in which nothing that image shows has changed
// draws that texture instead of the scene, and only the overlay over it (frame rate, HUD items,
// time slider, console, selection rectangle, and whatever else is drawn over the scene). The image
// is stale, and the scene is drawn again, when:
// - the scene-change count moved (node.scene_edits: every section taken with npSceneLock, and every
//   npSceneTouch; commands, edits, loads, picks, remote control and playback all count there), or
// - the frame's update stepped a node that moves (node.motion_frames), or
// - the camera view, the projection or the viewport differ (the window's size and place on the
//   screen included), or a region-selection box is shown.
// Whatever changes what the scene shows therefore only has to count as a scene change.
//
// While the view keeps changing and the last full scene took longer than the frame budget
// (keep.budget, 50 ms), a reduced scene is drawn instead: a stable share of the glyphs (by id, the
// share fitted to the budget), every glyph large on the screen, small glyphs as points. Once nothing
// has changed for keep.rest_frames frames the full scene is drawn and kept again.
//
// Picks, screenshots, the --shot frame and the stereo path draw the full scene into the back buffer
// and never touch the kept texture. Main thread, GL context current, scene lock held.
#pragma once
struct NPdata;

constexpr double kNPkeepBudget = 0.050;  // seconds a frame may take while the view changes
constexpr int kNPkeepRestFrames = 3;     // still frames before the full scene follows a reduced one

// Sets the defaults (budget, rest frames); start-up.
void npKeepInit(NPdata* data);
// The scene part of the display call's mono frame, after the camera look-at: the kept image, or the
// full or reduced scene with its tags (then kept). Records what it drew in keep.last and keep.frames.
void npKeepDraw(NPdata* data);
// Marks the kept image stale (the next display frame draws the scene).
void npKeepDrop(NPdata* data);
