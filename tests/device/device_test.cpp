// Stereo display and 3D mouse without a window: the runtime binding (library missing, lacking its
// entry point, present), start-up with each step's error, shutdown, the error texts, per-frame
// tracking with the stylus buttons acting as the mouse and stepping the pick mode with the LED
// colour; and the 3D-mouse callbacks driven as tables.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "common/npfixture.h"
#include "common/nptest.h"
#include "core/npdata.h"
#include "device/npdof.h"
#include "device/npzsbind.h"
#include "device/npzspace.h"
#include "device/zs_fixture.h"
#include "node/npnode.h"
#include "node/npnodeops.h"

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A context whose log queues for the console, with the test runtime loaded and scripted.
class Stereo : public NPcontextTest {
 protected:
  // The base fixture goes first because it provides d. The two start flags and the 800 by 600
  // window size are then set by hand, as no window exists to supply them, and the tracking tests
  // compare against exactly those sizes.
  void SetUp() override {
    NPcontextTest::SetUp();
    d->start.commands_accepted = true;
    d->start.display_ready = true;
    d->win.width = 800;
    d->win.height = 600;
    ASSERT_TRUE(zs.Open()) << dlerror();
  }
  void TearDown() override {
    // Stereo is shut down while the scripted runtime is still open, because shutdown calls into it
    // to turn the LED off and end the session. Closing the runtime first would leave those calls
    // without a library. In a test that never went active this call does nothing.
    Log([&] { npZsShutdown(d); });
    zs.Close();
    NPcontextTest::TearDown();
  }
  // Runs start-up inside the log capture and returns its code. A failure to bind or initialise the
  // runtime comes back as the runtime's own code, while a failure in a later step comes back as
  // the err number, such as 8801. Pass out to compare the console text as well.
  int Init(std::string* out = nullptr) {
    int r = 0;
    std::string o = Log([&] { r = npZsInit(d); });
    if (out) *out = o;
    return r;
  }
  // Runs one frame of tracking and returns what it printed, so an empty string means a quiet
  // frame. The default identity view makes camera space and world space coincide.
  std::string Track(const NPzsMat& view = NPzsMat::Identity()) {
    return Log([&] { npZsTrack(view.m, d); });
  }
  NPzsScript zs;
};

// ---- Binding ----------------------------------------------------------------------------------------

TEST_F(Stereo, MissingRuntimeOrEntryPointLeavesMonoAndPostsNothing) {
  std::string empty = npTestTempDir("zs_empty");
  // A string of kNPzsPathMax characters leaves no room for the terminating null in a buffer of
  // that size, and that counts as a runtime that was not found.
  std::string too_long(kNPzsPathMax, 'a');
  struct Case {
    const char* what;
    const char* dir;  // null: the setting is not set
    int code;
  } cases[] = {
      {"no setting", nullptr, kNPzsRuntimeNotFound},
      {"folder without the library", empty.c_str(), kNPzsRuntimeNotFound},
      {"path beyond its buffer", too_long.c_str(), kNPzsRuntimeNotFound},
      {"library without the entry point", TAVU_ZSNOENTRY_DIR, kNPzsSymbolNotFound},
  };
  for (const Case& c : cases) {
    if (c.dir) setenv(kNPzsDirSetting, c.dir, 1);
    else unsetenv(kNPzsDirSetting);
    std::string out;
    EXPECT_EQ(Init(&out), c.code) << c.what;
    EXPECT_EQ(out, "") << c.what;
    // These failures are silent in both channels, console and posted lines, so a machine without
    // the stereo runtime starts up with no error shown.
    EXPECT_TRUE(npTestPosted(d).empty()) << c.what;
    EXPECT_FALSE(d->stereo.active) << c.what;
    EXPECT_EQ(d->stereo.zs, nullptr) << c.what;
    EXPECT_EQ(d->stereo.library, nullptr) << c.what;
    // Nothing to shut down: shutdown stays quiet too.
    EXPECT_EQ(Log([&] { npZsShutdown(d); }), "") << c.what;
  }
  // The fixture did open the scripted runtime, so a count of zero shows that no row fell back to
  // it when its own folder gave nothing.
  EXPECT_EQ(zs.count(kNPzsInitialize), 0);
}

TEST(StereoText, RuntimeCodesAndBufferRules) {
  // The array index is the runtime code, so the order of the texts matters: entry 12 must be
  // "Target Not Found". The longest texts have 20 characters and fit the 32-byte buffer with their
  // null.
  const char* texts[kNPzsCodeCount] = {
      "Okay", "Not Implemented", "Not Initialized", "Already Initialized", "Invalid Parameter",
      "Invalid Context", "Invalid Handle", "Runtime Incompatible", "Runtime Not Found", "Symbol Not Found",
      "Display Not Found", "Device Not Found", "Target Not Found", "Capability Not Found", "Buffer Too Small"};
  char b[32];
  for (int code = 0; code < kNPzsCodeCount; code++) {
    EXPECT_EQ(npZsErrorText(code, b, sizeof b), kNPzsOk) << code;
    EXPECT_STREQ(b, texts[code]);
  }
  // A null buffer is an invalid parameter, whereas a zero or negative size is a buffer that is too
  // small. The size is signed, so -1 must not be taken for a huge length.
  EXPECT_EQ(npZsErrorText(0, nullptr, 32), kNPzsInvalidParameter);
  EXPECT_EQ(npZsErrorText(0, b, 0), kNPzsBufferTooSmall);
  EXPECT_EQ(npZsErrorText(0, b, -1), kNPzsBufferTooSmall);
  EXPECT_EQ(npZsErrorText(12, b, 16), kNPzsBufferTooSmall);  // "Target Not Found" needs 17 bytes
  EXPECT_EQ(npZsErrorText(12, b, 17), kNPzsOk);
  // The codes run from 0 to 14, so 15 is the first one past the end and -1 the first one before
  // the start.
  EXPECT_EQ(npZsErrorText(15, b, sizeof b), kNPzsInvalidParameter);
  EXPECT_EQ(npZsErrorText(-1, b, sizeof b), kNPzsInvalidParameter);
}

// ---- Start-up and shutdown ---------------------------------------------------------------------------

TEST_F(Stereo, StartUpFindsStylusAndDisplayAndShutsDown) {
  // A negative Y checks that the display position is kept and printed as a signed number.
  zs.display(1920, -40);
  std::string out;
  ASSERT_EQ(Init(&out), 0) << out;
  EXPECT_EQ(out,
            "\nzSpace Initializing...\nZS Stereo Buffer\nZS Viewport\nZS Frustrum\nZS Found Stylus\n"
            "ZS Found Display\nZS Display Position X: 1920  Y: -40\n");
  EXPECT_TRUE(npTestPosted(d).empty());
  ASSERT_TRUE(d->stereo.active);
  const NPzSpace* s = d->stereo.zs;
  EXPECT_TRUE(s->context && s->display && s->stereo_buffer && s->viewport && s->frustum && s->stylus);
  EXPECT_EQ(s->display_x, 1920);
  EXPECT_EQ(s->display_y, -40);
  EXPECT_EQ(zs.arg_int(kNPzsStylusLed, 1), 1);      // LED on
  EXPECT_EQ(zs.arg_int(kNPzsStylusFeature, 1), 1);  // the second feature on
  EXPECT_EQ(zs.arg_int(kNPzsFindStylus, 1), 1);
  EXPECT_EQ(zs.arg_int(kNPzsCreateBuffer, 1), 0);
  // The second call returns 0 as well, so the return value alone can't tell a fresh start from a
  // repeated one. The count of initialise calls, still 1, does.
  EXPECT_EQ(Init(), 0);  // a second start-up while active changes nothing
  EXPECT_EQ(zs.count(kNPzsInitialize), 1);

  EXPECT_EQ(Log([&] { npZsShutdown(d); }), "ZS shutdown\n");
  EXPECT_EQ(zs.arg_int(kNPzsStylusLed, 1), 0);  // LED off
  EXPECT_FALSE(d->stereo.active);
  EXPECT_EQ(d->stereo.zs, nullptr);
  EXPECT_FALSE(zs.initialized());
  EXPECT_EQ(Log([&] { npZsShutdown(d); }), "");  // only once
}

TEST_F(Stereo, EachStartUpStepPostsItsErrorAndLeavesMono) {
  // Each row makes one runtime function fail and expects start-up to return err, print and post
  // the matching line, and undo what it had set up. The rows follow the order of the steps. Code
  // 77 has no text in the runtime's table, so its message falls back to the number.
  struct Case {
    int function, code, err;
    const char* line;
    // This pins where in the sequence the step sits. The LED, feature and display rows share "ZS
    // Found Stylus" because a successful LED or feature call prints nothing.
    const char* last_print;  // the last line printed before the failure
  } cases[] = {
      {kNPzsCreateBuffer, kNPzsNotImplemented, 8801, "err 8801 - ZS msg: Not Implemented", "zSpace Initializing..."},
      {kNPzsCreateViewport, kNPzsInvalidContext, 8802, "err 8802 - ZS msg: Invalid Context", "ZS Stereo Buffer"},
      {kNPzsFrustum, kNPzsInvalidHandle, 8803, "err 8803 - ZS msg: Invalid Handle", "ZS Viewport"},
      {kNPzsFindStylus, kNPzsTargetNotFound, 8804, "err 8804 - ZS msg: Target Not Found", "ZS Frustrum"},
      {kNPzsStylusLed, kNPzsCapabilityNotFound, 8805, "err 8805 - ZS msg: Capability Not Found", "ZS Found Stylus"},
      {kNPzsStylusFeature, kNPzsNotImplemented, 8806, "err 8806 - ZS msg: Not Implemented", "ZS Found Stylus"},
      {kNPzsFindDisplay, kNPzsDisplayNotFound, 8807, "err 8807 - ZS msg: Display Not Found", "ZS Found Stylus"},
      {kNPzsDisplayPosition, kNPzsDeviceNotFound, 8808, "err 8808 - ZS msg: Device Not Found", "ZS Found Display"},
      {kNPzsFindStylus, 77, 8804, "err 8804 - ZS msg: unknown code 77", "ZS Frustrum"},
  };
  for (const Case& c : cases) {
    // Clears the failure scripted by the previous row. Otherwise start-up would stop at that
    // earlier step and never reach the one under test.
    zs.reset();
    zs.fail(c.function, c.code);
    std::string out;
    EXPECT_EQ(Init(&out), c.err) << c.line;
    EXPECT_TRUE(Has(out, std::string(c.last_print) + "\n" + c.line + "\n")) << out;
    std::vector<std::string> posted = npTestPosted(d);
    // The assertion also guards posted[0] below, which would read past the end of an empty list.
    ASSERT_EQ(posted.size(), 1u) << c.line;
    EXPECT_EQ(posted[0], c.line);
    EXPECT_FALSE(d->stereo.active) << c.line;
    EXPECT_EQ(d->stereo.zs, nullptr) << c.line;
    EXPECT_FALSE(zs.initialized()) << c.line;  // the runtime was shut down again
    // Mono from here on: the frame steps do nothing and shutdown says nothing.
    EXPECT_EQ(Track(), "") << c.line;
    EXPECT_EQ(Log([&] { npZsShutdown(d); }), "") << c.line;
  }
}

TEST_F(Stereo, FailingInitialisationIsSilent) {
  zs.fail(kNPzsInitialize, kNPzsRuntimeIncompatible);
  std::string out;
  // Unlike the later steps, a failing initialise hands back the raw runtime code with no err
  // number, and neither prints nor posts a line.
  EXPECT_EQ(Init(&out), kNPzsRuntimeIncompatible);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(npTestPosted(d).empty());
  EXPECT_FALSE(d->stereo.active);
}

TEST_F(Stereo, ShutdownFailuresAreReported) {
  ASSERT_EQ(Init(), 0);
  // Both failures are scripted at once to show that a failing LED call doesn't cut shutdown short:
  // the runtime shutdown is still tried and reports its own error, and stereo ends up inactive in
  // spite of both.
  zs.fail(kNPzsStylusLed, kNPzsInvalidHandle);
  zs.fail(kNPzsShutdown, kNPzsNotInitialized);
  EXPECT_EQ(Log([&] { npZsShutdown(d); }), "err 8810 - ZS failed to disable LED\nerr 8811 - ZS msg: Not Initialized\n");
  std::vector<std::string> posted = npTestPosted(d);
  ASSERT_EQ(posted.size(), 1u);  // the LED line is printed only
  EXPECT_EQ(posted[0], "err 8811 - ZS msg: Not Initialized");
  EXPECT_FALSE(d->stereo.active);
}

// ---- Tracking --------------------------------------------------------------------------------------

TEST_F(Stereo, TrackingFollowsTheWindowAndPlacesTheStylusInTheWorld) {
  ASSERT_EQ(Init(), 0);
  // The position changes after start-up, so the viewport calls can only see 64 and 48 if tracking
  // reads the window again in its frame.
  d->win.position_x = 64;
  d->win.position_y = 48;
  // All the matrices here are pure translations, so the expected stylus origin is a plain sum per
  // axis. Elements 12, 13 and 14 hold the x, y and z translation.
  NPzsMat pose = NPzsMat::Translate(0.1f, 0.2f, 0.3f);
  zs.matrix(kNPzsTestPose, pose.m);
  zs.matrix(kNPzsTestSpace, NPzsMat::Translate(0, 0, -1).m);  // camera space sits 1 unit back
  EXPECT_EQ(Track(NPzsMat::Translate(5, 0, 0)), "");
  EXPECT_EQ(zs.arg_int(kNPzsViewportPosition, 1), 64);
  EXPECT_EQ(zs.arg_int(kNPzsViewportPosition, 2), 48);
  EXPECT_EQ(zs.arg_int(kNPzsViewportSize, 1), 800);
  EXPECT_EQ(zs.arg_int(kNPzsViewportSize, 2), 600);
  EXPECT_EQ(zs.arg_int(kNPzsTransform, 1), 0);
  EXPECT_EQ(zs.arg_int(kNPzsTransform, 2), 3);
  const NPzSpace* s = d->stereo.zs;
  EXPECT_FLOAT_EQ(s->camera_view.m[12], 5.0f);
  // The inverse of a translation by 5 is a translation by -5, and that is what takes the stylus
  // from camera space into the world.
  EXPECT_FLOAT_EQ(s->camera_view_inv.m[12], -5.0f);
  // world = view^-1 * space * pose: the pose's origin at (0.1 - 5, 0.2, 0.3 - 1).
  EXPECT_FLOAT_EQ(s->stylus_world.m[12], -4.9f);
  EXPECT_FLOAT_EQ(s->stylus_world.m[13], 0.2f);
  EXPECT_FLOAT_EQ(s->stylus_world.m[14], -0.7f);
  EXPECT_GT(s->pose.time, 0.0);
}

TEST_F(Stereo, EachTrackingStepStopsTheFrameAtItsFailure) {
  ASSERT_EQ(Init(), 0);
  // The rows follow the order of the calls in a frame. A failing step ends the frame, so the LED
  // colour, which comes last, is called only in the row where it is itself the failing call.
  struct Case {
    int function;
    const char* line;  // "" for a silent failure
    int led_calls;     // LED colour calls the frame made
  } cases[] = {
      {kNPzsViewportPosition, "err 8812 - ZS msg: Invalid Handle", 0},
      {kNPzsViewportSize, "err 8813 - ZS msg: Invalid Handle", 0},
      {kNPzsUpdate, "", 0},
      {kNPzsStylusPose, "err 8815 - ZS msg: Invalid Handle", 0},
      {kNPzsTransform, "err 8816 - ZS msg: Invalid Handle", 0},
      {kNPzsStylusButton, "err 8824 - ZS msg: Invalid Handle", 0},
      {kNPzsStylusLedColor, "err 8823 - ZS msg: Invalid Handle", 1},
  };
  for (const Case& c : cases) {
    zs.fail(c.function, kNPzsInvalidHandle);
    // The call count keeps growing over the rows, so each row compares the difference made by its
    // own frame.
    int before = zs.count(kNPzsStylusLedColor);
    std::string out = Track();
    EXPECT_EQ(out, *c.line ? std::string(c.line) + "\n" : "") << c.function;
    EXPECT_EQ(zs.count(kNPzsStylusLedColor) - before, c.led_calls) << c.function;
    EXPECT_TRUE(d->stereo.active) << c.function;  // frame failures leave stereo on
    // Setting the code back to 0, the success code, lifts this failure so that the next row's
    // frame can get as far as its own step.
    zs.fail(c.function, 0);
  }
  npTestPosted(d);
}

TEST_F(Stereo, ModeButtonStepsThePickModeRoundWithTheLedColour) {
  ASSERT_EQ(Init(), 0);
  NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  npSelectNode(g, d);
  // The steps below assume this start: from 3 the button goes to 4, then wraps to 1, and on
  // through 2 back to 3. With another starting mode each row would be off by one or more.
  ASSERT_EQ(d->mouse.pick_mode, 3);
  struct Step {
    int pick_mode;
    float r, g, b;
    const char* posted;  // a line the step posts
  } steps[] = {
      {4, 1, 1, 1, "tool: Combo"},
      {1, 1, 0, 0, "tool: Combo"},
      {2, 1, 1, 0, "mode: Grid"},
      {3, 0, 1, 1, "tool: Combo"},
  };
  // One frame with the button up comes first, so the first press in the loop is a change from
  // released to pressed.
  Track();
  for (const Step& s : steps) {
    zs.button(2, 1);
    Track();
    EXPECT_EQ(d->mouse.pick_mode, s.pick_mode);
    EXPECT_FLOAT_EQ(zs.arg_float(kNPzsStylusLedColor, 1), s.r) << s.pick_mode;
    EXPECT_FLOAT_EQ(zs.arg_float(kNPzsStylusLedColor, 2), s.g) << s.pick_mode;
    EXPECT_FLOAT_EQ(zs.arg_float(kNPzsStylusLedColor, 3), s.b) << s.pick_mode;
    std::vector<std::string> posted = npTestPosted(d);
    bool found = false;
    // A step may post other lines as well, for example when it selects another node, so the
    // expected text is searched for instead of being compared with the whole list.
    for (const auto& l : posted) found |= l == s.posted;
    EXPECT_TRUE(found) << s.posted;
    // Two of the modes also move the selection: mode 1 makes the current camera the current node,
    // and mode 2 a grid node.
    if (s.pick_mode == 1) {
      EXPECT_EQ(d->node.current_node, d->node.current_cam);
    } else if (s.pick_mode == 2) {
      EXPECT_EQ(d->node.current_node->type, kNPnodeGrid);
    }
    // Held down, the button steps nothing more; released, nothing either.
    Track();
    EXPECT_EQ(d->mouse.pick_mode, s.pick_mode);
    zs.button(2, 0);
    Track();
    EXPECT_EQ(d->mouse.pick_mode, s.pick_mode);
  }
}

TEST_F(Stereo, StylusButtonsActAsTheMouseAtTheBeamEnd) {
  ASSERT_EQ(Init(), 0);
  NPzSpace* s = d->stereo.zs;
  // Index 1 is the beam end used as the stylus point. Beam y counts up from the bottom while mouse
  // y counts down from the top, so 450 in a 600 high window becomes 600 - 450 = 150.
  s->beam_x[1] = 300;
  s->beam_y[1] = 450;  // from the bottom: 150 from the top
  s->beam_x[0] = 10;   // the left eye's end is not the stylus point
  NPmouseData& m = d->mouse;
  struct Step {
    int left, right;  // stylus buttons 0 and 1
    uint8_t left_down, right_down;
    int pick_pass;    // a press asks the stereo frame for a pick
  } steps[] = {
      {1, 0, 1, 0, 1},  // press: left button down at the stylus point
      {1, 0, 1, 0, 0},  // held: a drag
      {1, 1, 1, 1, 0},  // right pressed while left is down: no new pick
      {0, 1, 0, 1, 0},
      {0, 0, 0, 0, 0},
      {0, 1, 0, 1, 1},  // right alone picks
      {0, 0, 0, 0, 0},
  };
  for (const Step& st : steps) {
    // Cleared before each frame, so a 1 afterwards can only be a pick requested by this frame and
    // not one left over from an earlier press.
    d->win.pick_pass = 0;
    zs.button(0, st.left);
    zs.button(1, st.right);
    // left_down still holds the previous frame's state here, so the pressing frame stays at 300
    // and only the two held frames move, to 303 and then 306. Without this movement there would be
    // no drag for the delta check after the loop.
    if (st.left && m.left_down) s->beam_x[1] += 3;  // the stylus moves while held
    Log([&] { npZsTrack(NPzsMat::Identity().m, d); });
    EXPECT_EQ(m.left_down, st.left_down);
    EXPECT_EQ(m.right_down, st.right_down);
    EXPECT_EQ(d->win.pick_pass, st.pick_pass);
    // The mouse follows the beam end in each frame, with or without a button down.
    EXPECT_EQ(m.x, s->beam_x[1]);
    EXPECT_EQ(m.y, 150);
    if (st.pick_pass) {
      EXPECT_EQ(m.stereo_pick_x, s->beam_x[1]);
      // The pick point keeps the beam's own bottom-up y, 450, although the mouse y of the same
      // frame is 150. Mixing the two up would pick at the mirrored height.
      EXPECT_EQ(m.stereo_pick_y, 450);
    }
  }
  EXPECT_GT(m.delta.x, 0.0f);  // the held button dragged
  npTestPosted(d);
}

// ---- 3D mouse ------------------------------------------------------------------------------------------

class Dof : public NPcontextTest {
 protected:
  void SetUp() override {
    NPcontextTest::SetUp();
    d->start.display_ready = true;
    cam = d->node.current_cam;
    // A zero distance and heading keep the camera from scaling or turning the node rates, so a
    // test that needs either effect sets it itself.
    cam->proximity = {0, 0, 0};
    cam->rotate = {0, 0, 0};
    cam->translate_rate = cam->rotate_rate = {0, 0, 0};
    a = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    b = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    npSelectNode(a, d);
    // Drains the lines posted while the nodes were created and selected. The button tests count
    // posted lines exactly and would otherwise see these as well.
    npTestPosted(d);
  }
  NPnode* cam = nullptr;
  NPnode* a = nullptr;  // the current node
  NPnode* b = nullptr;
};

constexpr float kMark = 7.0f;  // a rate no callback writes: left as it was

// One row of the motion table: setup changes the freshly reset state, call drives the callbacks,
// and check returns an empty string on success or a list of the values that differ. Returning text
// lets a failing row name the components that were wrong.
struct DofCase {
  const char* what;
  std::function<void(NPdata*, NPnode* cam, NPnode* a, NPnode* b)> setup;
  std::function<void()> call;
  std::function<std::string(NPdata*, NPnode* cam, NPnode* a, NPnode* b)> check;
};

std::string Near(const char* what, float got, float want) {
  // The allowed difference is relative for values above 1 and about 1e-6 for smaller ones. A
  // wanted rate of 8e-5 is therefore matched to roughly 1.3 percent. Keep this in mind when adding
  // rows with very small rates.
  if (std::fabs(got - want) <= 1e-6f * std::fmax(1.0f, std::fabs(want)) + 1e-9f) return "";
  return std::string(what) + " " + std::to_string(got) + " != " + std::to_string(want) + "; ";
}
std::string NearXYZ(const char* what, NPfloatXYZ got, NPfloatXYZ want) {
  std::string w(what);
  return Near((w + ".x").c_str(), got.x, want.x) + Near((w + ".y").c_str(), got.y, want.y) +
         Near((w + ".z").c_str(), got.z, want.z);
}
// Replaces all three fields at once. Judging by the rows below, mode 1 is the camera, 2 the grid
// and 3 editing; nav 2 orbits and 5 flies; tool picks what editing does.
void Mode(NPdata* d, int mode, int nav, int tool) { d->devices.dof = {mode, nav, tool}; }
// Marks all three rates with a value that is not zero, so a component that was left alone can be
// told from one that was written as zero.
void Mark(NPnode* n) { n->translate_rate = n->rotate_rate = n->scale_rate = {kMark, kMark, kMark}; }

TEST_F(Dof, MotionAndRotationTable) {
  const NPfloatXYZ mark = {kMark, kMark, kMark};
  const DofCase cases[] = {
      {"mode 0 moves nothing",
       [](NPdata*, NPnode* c, NPnode* a, NPnode*) { Mark(a); Mark(c); },
       [] { npDofMotion(100, 200, 300); npDofRotate(100, 200, 300); },
       [&](NPdata*, NPnode* c, NPnode* a, NPnode*) {
         return NearXYZ("a.t", a->translate_rate, mark) + NearXYZ("a.r", a->rotate_rate, mark) +
                NearXYZ("cam.t", c->translate_rate, mark) + NearXYZ("cam.r", c->rotate_rate, mark);
       }},
      {"edit mode with tool 0 moves nothing",
       [](NPdata* d, NPnode*, NPnode* a, NPnode*) { Mode(d, 3, 0, 0); Mark(a); },
       [] { npDofMotion(100, 200, 300); npDofRotate(100, 200, 300); },
       [&](NPdata*, NPnode*, NPnode* a, NPnode*) {
         return NearXYZ("t", a->translate_rate, mark) + NearXYZ("r", a->rotate_rate, mark) +
                NearXYZ("s", a->scale_rate, mark);
       }},
      {"orbiting camera takes only the distance rate",
       [](NPdata* d, NPnode* c, NPnode*, NPnode*) { Mode(d, 1, 2, 0); c->proximity.x = 50; Mark(c); },
       [] { npDofMotion(10, 20, -30); },
       [](NPdata*, NPnode* c, NPnode*, NPnode*) {
         // The rate is the signed square of the push: -30 gives -900, times 5e-6 is -0.0045. The x
         // and y pushes are dropped, because while orbiting the camera's z rate drives the
         // distance.
         return NearXYZ("cam.t", c->translate_rate, {kMark, kMark, -900 * 5e-6f});
       }},
      {"free camera takes all three",
       [](NPdata* d, NPnode* c, NPnode*, NPnode*) { Mode(d, 1, 5, 0); Mark(c); },
       [] { npDofMotion(10, -20, -30); },
       [](NPdata*, NPnode* c, NPnode*, NPnode*) {
         // The device's y and z change places: the camera's y rate comes from the cube of z,
         // (-30)^3 = -27000, and its z rate from the signed square of y, -400. The x rate is the
         // cube of x, 10^3 = 1000.
         return NearXYZ("cam.t", c->translate_rate, {1000 * 1.5e-7f, -27000 * -5e-8f, -400 * 3e-5f});
       }},
      {"camera turns by rx and ry",
       [](NPdata* d, NPnode* c, NPnode* a, NPnode*) { Mode(d, 1, 2, 1); Mark(c); Mark(a); },
       [] { npDofRotate(10, -20, 99); },
       [&](NPdata*, NPnode* c, NPnode* a, NPnode*) {
         // Turning uses cubes, so small twists stay gentle: 10 gives 1000 and -20 gives -8000. The
         // third angle, 99, is ignored, and the current node isn't turned along with the camera.
         return NearXYZ("cam.r", c->rotate_rate, {1000 * 5e-8f, -8000 * -1e-7f, kMark}) +
                NearXYZ("a.r", a->rotate_rate, mark);
       }},
      {"level 3 moves unturned, level 1 along the camera heading",
       [](NPdata* d, NPnode* c, NPnode* a, NPnode* b) {
         Mode(d, 3, 0, 2);
         // At a heading of 90 degrees a push along x has cos 90 = 0 left on x and goes entirely
         // into y as -8e-5. The level 3 node, under the same push, keeps the plain 8e-5 on x.
         c->rotate.y = 90;
         a->branch_level = 3;
         b->branch_level = 1;
         a->selected = b->selected = 1;
         d->node.sel[0] = a;
         d->node.sel[1] = b;
         d->node.sel_count = 2;
       },
       [] { npDofMotion(10, 0, 0); },
       [](NPdata*, NPnode*, NPnode* a, NPnode* b) {
         return NearXYZ("level 3", a->translate_rate, {8e-5f, 0, 0}) +
                NearXYZ("level 1", b->translate_rate, {std::cos(90 / 57.29578f) * 8e-5f, -8e-5f, 0});
       }},
      {"an orbiting camera's distance speeds nodes up",
       [](NPdata* d, NPnode* c, NPnode* a, NPnode*) { Mode(d, 3, 0, 1); c->proximity.x = 100; a->branch_level = 3; },
       [] { npDofMotion(10, 0, -10); },
       [](NPdata*, NPnode*, NPnode* a, NPnode*) {
         // A camera distance of 100 multiplies the rates by 0.7. The y rate is negative because it
         // comes from the device's z, pushed to -10.
         return NearXYZ("t", a->translate_rate, {8e-5f * 0.7f, -5e-5f * 0.7f, 0});
       }},
      {"selected camera and unselected non-current nodes are skipped",
       [](NPdata* d, NPnode* c, NPnode* a, NPnode* b) {
         Mode(d, 3, 0, 2);
         a->branch_level = 3;
         a->selected = 1;
         c->selected = 1;
         b->selected = 0;
         Mark(c);
         Mark(b);
         d->node.sel[0] = c;
         // b is in the selection list but has its selected flag cleared and isn't the current
         // node, so being listed is not enough to be moved.
         d->node.sel[1] = b;
         d->node.sel[2] = a;
         // The list may hold a null entry within sel_count, and the walk has to step over it
         // without reading it.
         d->node.sel[3] = nullptr;
         d->node.sel_count = 4;
       },
       [] { npDofMotion(10, 0, 0); },
       [&](NPdata*, NPnode* c, NPnode* a, NPnode* b) {
         return NearXYZ("cam", c->translate_rate, mark) + NearXYZ("b", b->translate_rate, mark) +
                NearXYZ("a", a->translate_rate, {8e-5f, 0, 0});
       }},
      {"X flag off: Move keeps x and writes y and z",
       [](NPdata* d, NPnode*, NPnode* a, NPnode*) { Mode(d, 3, 0, 2); a->branch_level = 3; Mark(a); d->tool.axis.x = false; },
       [] { npDofMotion(10, 10, 10); },
       [](NPdata*, NPnode*, NPnode* a, NPnode*) {
         // The flags gate the node's axes, not the device's. With the same push of 10 on all
         // three, y gets 5e-5 from the device's z and z gets 3e-5 from its y.
         return NearXYZ("t", a->translate_rate, {kMark, 5e-5f, 3e-5f});
       }},
      {"Size scales by the cubes, gated by the axis flags",
       [](NPdata* d, NPnode*, NPnode* a, NPnode*) { Mode(d, 3, 0, 4); Mark(a); d->tool.axis.z = false; },
       [] { npDofMotion(10, 20, 30); },
       [&](NPdata*, NPnode*, NPnode* a, NPnode*) {
         // The cubes are 1000, 8000 and 27000. The x scale takes x plus y, 9000, and the y scale
         // takes y minus z, -19000. The z scale keeps its mark because its flag is off.
         return NearXYZ("s", a->scale_rate, {9000 * 1.5e-9f, -19000 * 1.5e-9f, kMark}) +
                NearXYZ("t", a->translate_rate, mark);
       }},
      {"Rotate turns by the device, Move does not",
       [](NPdata* d, NPnode*, NPnode* a, NPnode* b) {
         Mode(d, 3, 0, 3);
         Mark(a);
         Mark(b);
         d->tool.axis = {false, false, false};  // not consulted for rotation
       },
       [] { npDofRotate(10, 20, 30); npDofMotion(10, 20, 30); },
       [&](NPdata*, NPnode*, NPnode* a, NPnode*) {
         // The node's y rate comes from rz, 30^3 = 27000, and its z rate from ry, 20^3 = 8000. The
         // minus signs belong to the factors, so a positive twist gives a negative rate.
         return NearXYZ("r", a->rotate_rate, {1000 * -1e-7f, 27000 * -1e-7f, 8000 * -1.5e-7f}) +
                NearXYZ("t", a->translate_rate, mark);
       }},
      {"Move ignores rotation",
       [](NPdata* d, NPnode*, NPnode* a, NPnode*) { Mode(d, 3, 0, 2); Mark(a); },
       [] { npDofRotate(10, 20, 30); },
       [&](NPdata*, NPnode*, NPnode* a, NPnode*) { return NearXYZ("r", a->rotate_rate, mark); }},
      {"no current node: the edit path does nothing",
       [](NPdata* d, NPnode*, NPnode* a, NPnode*) { Mode(d, 3, 0, 1); Mark(a); d->node.current_node = nullptr; },
       [] { npDofMotion(10, 20, 30); npDofRotate(10, 20, 30); },
       [&](NPdata*, NPnode*, NPnode* a, NPnode*) { return NearXYZ("t", a->translate_rate, mark); }},
  };
  for (const DofCase& c : cases) {
    // Each row starts from the same state, so rows can be added or reordered freely. With
    // sel_count at 0, editing falls to the current node, a, without its selected flag being set.
    d->devices.dof = {};
    d->tool.axis = {true, true, true};
    d->node.sel_count = 0;
    for (NPnode* n : {cam, a, b}) {
      n->translate_rate = n->rotate_rate = n->scale_rate = {0, 0, 0};
      n->selected = 0;
      // The camera is at level 0 and both nodes at level 1, so a row that needs a rate unaffected
      // by the camera's heading raises the level to 3 itself.
      n->branch_level = n == cam ? 0 : 1;
    }
    cam->proximity = {0, 0, 0};
    cam->rotate = {0, 0, 0};
    d->node.current_node = a;
    c.setup(d, cam, a, b);
    c.call();
    EXPECT_EQ(c.check(d, cam, a, b), "") << c.what;
  }
}

TEST_F(Dof, ColourToolClampsEachChannel) {
  // A channel changes by the input divided by 32, cut toward zero, with the sign reversed. In the
  // last row 64 takes 2 from red, 100 to 98; -320 adds 10 to green, 250 to 260, held at 255; and
  // 200 takes 6 from blue, 5 to -1, held at 0. Motion along y drives alpha and the three rotations
  // drive the colours.
  struct Case {
    NPubyteRGBA before;
    int x, y, z, rx, ry, rz;
    NPubyteRGBA after;
  } cases[] = {
      {{0, 0, 0, 10}, 0, 500, 0, 0, 0, 0, {0, 0, 0, 0}},             // 10 - 15, held at 0
      {{0, 0, 0, 100}, 0, -100, 0, 0, 0, 0, {0, 0, 0, 103}},         // trunc(-100 / 32) = -3
      {{0, 0, 0, 254}, 0, -100, 0, 0, 0, 0, {0, 0, 0, 255}},         // held at 255
      {{0, 0, 0, 100}, 0, 31, 0, 0, 0, 0, {0, 0, 0, 100}},           // under one step
      {{100, 250, 5, 9}, 0, 0, 0, 64, -320, 200, {98, 255, 0, 9}},  // rotation: red, green, blue
  };
  d->devices.dof = {3, 0, 5};
  for (const Case& c : cases) {
    a->color = c.before;
    npDofMotion(c.x, c.y, c.z);
    npDofRotate(c.rx, c.ry, c.rz);
    EXPECT_EQ(a->color.r, c.after.r);
    EXPECT_EQ(a->color.g, c.after.g);
    EXPECT_EQ(a->color.b, c.after.b);
    EXPECT_EQ(a->color.a, c.after.a) << (int)c.before.a << " y " << c.y;
  }
}

TEST_F(Dof, ButtonsTable) {
  struct Press {
    int button, state;
  };
  // Each row gives the device state, as mode, nav mode and tool, before and after a run of button
  // events. State 1 is a release and state 0 a press, and only releases change anything. Changing
  // mode keeps the nav mode and the tool, so going back to a mode resumes where it was left.
  struct Case {
    const char* what;
    NPdof before;
    std::vector<Press> presses;
    NPdof after;
    const char* posted;  // "" posts nothing
  } cases[] = {
      {"button 1 release at start enters camera mode silently", {0, 0, 0}, {{1, 1}}, {1, 0, 0}, ""},
      {"button 2 release at start enters camera mode silently", {0, 0, 0}, {{2, 1}}, {1, 0, 0}, ""},
      {"a press only prints", {0, 0, 0}, {{1, 0}, {2, 0}}, {0, 0, 0}, ""},
      {"button 1 from camera enters edit", {1, 2, 0}, {{1, 1}}, {3, 2, 0}, "3Dmouse: Glyph"},
      {"button 1 from edit returns to camera silently", {3, 0, 2}, {{1, 1}}, {1, 0, 2}, ""},
      {"button 1 from grid enters camera", {2, 0, 0}, {{1, 1}}, {1, 0, 0}, ""},
      {"camera with no sub-mode: button 2 does nothing", {1, 0, 0}, {{2, 1}}, {1, 0, 0}, ""},
      {"orbit to fly", {1, 2, 0}, {{2, 1}}, {1, 5, 0}, "3Dmouse: Camera Fly"},
      {"fly to orbit", {1, 5, 0}, {{2, 1}}, {1, 2, 0}, "3Dmouse: Camera Orbit"},
      {"tool 5 steps to Combo", {3, 0, 5}, {{2, 1}}, {3, 0, 1}, "3Dmouse: Combo"},
      {"tool 0 steps to Combo", {3, 0, 0}, {{2, 1}}, {3, 0, 1}, "3Dmouse: Combo"},
      {"tool 3 steps to Size", {3, 0, 3}, {{2, 1}}, {3, 0, 4}, "3Dmouse: Size"},
      {"a tool out of range is an error", {3, 0, -4}, {{2, 1}}, {3, 0, -4}, "err 9801 - dof->tool out of range"},
      {"button 2 from grid enters camera", {2, 0, 0}, {{2, 1}}, {1, 0, 0}, ""},
      {"other buttons only print", {3, 0, 1}, {{3, 1}, {7, 1}}, {3, 0, 1}, ""},
  };
  for (const Case& c : cases) {
    d->devices.dof = c.before;
    std::string out = Log([&] {
      for (const Press& p : c.presses) npDofButton(p.button, p.state);
    });
    // The printed state is the reverse of the callback's: a release arrives as 1 and prints as 0.
    std::string printed;
    for (const Press& p : c.presses)
      printed += "button: " + std::to_string(p.button) + "  state: " + std::to_string(1 - p.state) + "\n";
    // Only the start of the output is compared, because a posted message can add its own line
    // after the button lines.
    EXPECT_EQ(out.substr(0, printed.size()), printed) << c.what;
    const NPdof& got = d->devices.dof;
    EXPECT_EQ(got.mode, c.after.mode) << c.what;
    EXPECT_EQ(got.nav_mode, c.after.nav_mode) << c.what;
    EXPECT_EQ(got.tool, c.after.tool) << c.what;
    std::vector<std::string> posted = npTestPosted(d);
    if (*c.posted) {
      ASSERT_EQ(posted.size(), 1u) << c.what;
      EXPECT_EQ(posted[0], c.posted) << c.what;
    } else {
      EXPECT_TRUE(posted.empty()) << c.what << ": " << (posted.empty() ? "" : posted[0]);
    }
  }
}

TEST_F(Dof, FlyAndOrbitResetTheCameraRates) {
  d->devices.dof = {1, 2, 0};
  cam->proximity.x = 40;
  cam->rotate_rate = {1, 2, 3};
  cam->translate_rate = {4, 5, 6};
  Log([&] { npDofButton(2, 1); });
  EXPECT_EQ(cam->proximity.x, 0.0f);  // the camera leaves its orbit
  // The rates started as 1, 2 and 3, so a sum of 0 shows they were cleared. The translate rate is
  // left alone on the way into flying and cleared only on the way back to orbit.
  EXPECT_EQ(cam->rotate_rate.x + cam->rotate_rate.y + cam->rotate_rate.z, 0.0f);
  EXPECT_EQ(cam->translate_rate.x, 4.0f);
  // These positions are set while flying, just before the switch back. The target must come from
  // the current node's world position, and the distance from where the camera then stands.
  a->world = {10, 0, 0};
  cam->translate = {10, -30, 40};
  Log([&] { npDofButton(2, 1); });
  EXPECT_EQ(cam->translate_rate.x + cam->translate_rate.y + cam->translate_rate.z, 0.0f);
  // The orbit target is the current node, and the camera orbits it from where it stands.
  NPfloatXYZ t = d->win.cam.orbit_target;
  EXPECT_FLOAT_EQ(t.x, 10.0f);
  EXPECT_FLOAT_EQ(t.y, 0.0f);
  // The camera and target share x = 10 and lie 30 apart in y, so only the z difference is open and
  // the test reads it from the target. With a target z of 0 the distance would be sqrt(900 + 1600)
  // = 50.
  EXPECT_FLOAT_EQ(cam->proximity.x, std::sqrt(900.0f + (40 - t.z) * (40 - t.z)));
}

}  // namespace
