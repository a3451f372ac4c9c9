// The speed test end to end in this process: the dialog after the set-up, the scene where the
// camera puts it, the dialog's events and what they change in the picture, the frame rate
// label and the end by Esc.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "shell/display_engine.h"
#include "platform/process.h"
#include "tests/speedtest/run_fixture.h"

using speedtest_test::GlSpeedTest;
using speedtest_test::Near;
using speedtest_test::Picture;

namespace {

// The first row of the dialog-free part of the screen: the dialog is 174 + 20 high.
constexpr int kBelowDialog = 194;

bool Lit(uint32_t c) { return c != 0; }

// The mean colour of the lit pixels of the rectangle, as red, green and blue.
struct Mean {
  double c[3] = {0, 0, 0};
  int n = 0;
};
Mean MeanOfLit(const Picture& p, int x0, int y0, int w, int h) {
  Mean m;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint32_t c = p.At(x, y);
      if (!Lit(c)) continue;
      for (int i = 0; i < 3; ++i) m.c[i] += double((c >> (8 * i)) & 0xFF);
      ++m.n;
    }
  for (double& v : m.c) v /= m.n > 0 ? m.n : 1;
  return m;
}
double Distance(const Mean& a, const Mean& b) {
  return std::fabs(a.c[0] - b.c[0]) + std::fabs(a.c[1] - b.c[1]) + std::fabs(a.c[2] - b.c[2]);
}

}  // namespace

TEST_F(GlSpeedTest, SetUpMakesTheDialogWithEveryWidgetAtItsDefault) {
  Do([] {
    // The dialog itself.
    EXPECT_EQ(KZgui.dialogs.Extent(0), 1);
    EXPECT_EQ(Get("", "TEXT"), "Tolvarine");
    EXPECT_EQ(Get("", "MOVEABLE"), "1");
    EXPECT_EQ(Get("", "SCALEABLE"), "1");
    EXPECT_EQ(Get("", "XPOS"), "0");
    EXPECT_EQ(Get("", "YPOS"), "0");
    EXPECT_EQ(Get("", "WIDTH"), "640");
    EXPECT_EQ(Get("", "HEIGHT"), "174");
    EXPECT_EQ(KZgui.caretColour, 0);

    // Every widget in creation order with its type, text and width (0: chosen by the library).
    struct Row {
      const char* id;
      const char* type;
      const char* text;
      int width;
    };
    const Row rows[] = {
        {"tab", "TAB",
         "FPS,f,fps,a,amount,a2,st,scale,axis,sm,roc|Cam,cam,cullm,norm,surf,d1,mdist,d1a,a3,"
         "ang,a3a|Z,z|Fog,fType,d2,fDensity,d2a,d3,fNear,d3a,d4,fFar,d4a|Light,light,d5,"
         "spotcutoff,rol|Light Pos,lightX,lightY,lightZ,lightDX,lightDY,lightDZ|Camera Pos,"
         "cameraX,cameraY,cameraZ,cameraDX,cameraDY,cameraDZ",
         10000},
        {"f", "WIDGET", "FPS :", 0},
        {"fps", "WIDGET", "0", 64},
        {"a", "WIDGET", "Amount :", 56},
        {"amount", "SLIDER", "5", 64},
        {"a2", "WIDGET", "5", 32},
        {"st", "CHECKBOX", " Scroll Texture", 138},
        {"scale", "CHECKBOX", " Scale Objects", 138},
        {"axis", "CHECKBOX", " Show axis", 138},
        {"sm", "CHECKBOX", " Sphere map", 138},
        {"roc", "CHECKBOX", " Rotate Camera", 140},
        {"cam", "BUTTON", "1 Camera(s)", 156},
        {"cullm", "BUTTON", "F+B", 156},
        {"norm", "BUTTON", "N", 156},
        {"surf", "BUTTON", "100Surfaces", 156},
        {"d1", "WIDGET", "Dist :", 48},
        {"mdist", "SLIDER", "400", 200},
        {"d1a", "WIDGET", "400", 48},
        {"a3", "WIDGET", "FOV :", 48},
        {"ang", "SLIDER", "45", 200},
        {"a3a", "WIDGET", "45", 48},
        {"z", "CHECKBOX", " Z Buffer", 128},
        {"fType", "RADIO", "None|Exponential|Linear", 632},
        {"d2", "WIDGET", "Fog Density :", 100},
        {"fDensity", "SLIDER", "0.1", 128},
        {"d2a", "WIDGET", " 0.100", 48},
        {"d3", "WIDGET", "Fog Near :", 100},
        {"fNear", "SLIDER", "0.1", 128},
        {"d3a", "WIDGET", " 0.100", 48},
        {"d4", "WIDGET", "Fog Far :", 100},
        {"fFar", "SLIDER", "1", 128},
        {"d4a", "WIDGET", " 1.000", 48},
        {"light", "RADIO", "Ambient Light|Spot Light|Bump Map|Cell Shading|Shadows|Off", 632},
        {"d5", "WIDGET", "Spot cutoff :", 100},
        {"spotcutoff", "SLIDER", "80", 100},
        {"rol", "CHECKBOX", " Rotate Light", 140},
        {"lightX", "SLIDER", "150", 632},
        {"lightY", "SLIDER", "200", 632},
        {"lightZ", "SLIDER", "150", 632},
        {"lightDX", "SLIDER", "150", 632},
        {"lightDY", "SLIDER", "10", 632},
        {"lightDZ", "SLIDER", "150", 632},
        {"cameraX", "SLIDER", "150", 632},
        {"cameraY", "SLIDER", "150", 632},
        {"cameraZ", "SLIDER", "150", 632},
        {"cameraDX", "SLIDER", "0", 632},
        {"cameraDY", "SLIDER", "0", 632},
        {"cameraDZ", "SLIDER", "0", 632},
    };
    GuiDialog& d = ActiveDialog();
    ASSERT_EQ(d.order.Extent(0), int(std::size(rows)));
    ASSERT_EQ(d.widgets.Extent(0), int(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE(r.id);
      EXPECT_EQ(d.order.At(int(i)).id.str(), r.id);
      EXPECT_EQ(Get(r.id, "TYPE"), r.type);
      EXPECT_EQ(Get(r.id, "TEXT"), r.text);
      if (r.width) {
        EXPECT_EQ(Int(r.id, "WIDTH"), r.width);
      }
      // The first page is shown, every other page hidden.
      const bool first = i >= 1 && i <= 10;
      EXPECT_EQ(Int(r.id, "HIDE"), i == 0 || first ? 0 : 1);
    }

    // Further properties as the set-up wrote them, read back as text (small numbers in the
    // runtime's exponent form).
    struct Property {
      const char* id;
      const char* name;
      const char* value;
    };
    std::vector<Property> properties = {
        {"tab", "SELECT", "0"},        {"amount", "MINVAL", "1"},
        {"amount", "MAXVAL", "1000"},  {"amount", "STEP", "1.e-002"},
        {"st", "SELECT", "0"},         {"scale", "SELECT", "0"},
        {"axis", "SELECT", "0"},       {"sm", "SELECT", "0"},
        {"roc", "SELECT", "1"},        {"mdist", "MINVAL", "1"},
        {"mdist", "MAXVAL", "1536"},   {"mdist", "STEP", "0.1"},
        {"ang", "MINVAL", "-359"},     {"ang", "MAXVAL", "359"},
        {"ang", "STEP", "0.1"},        {"z", "SELECT", "1"},
        {"fType", "SELECT", "0"},      {"fDensity", "MINVAL", "0"},
        {"fDensity", "MAXVAL", "1"},   {"fDensity", "STEP", "1.e-003"},
        {"fNear", "MINVAL", "0"},      {"fNear", "MAXVAL", "1000"},
        {"fNear", "STEP", "1.e-003"},    {"fFar", "MINVAL", "0"},
        {"fFar", "MAXVAL", "1000"},    {"fFar", "STEP", "1.e-003"},
        {"light", "SELECT", "0"},      {"spotcutoff", "MINVAL", "1"},
        {"spotcutoff", "MAXVAL", "360"}, {"spotcutoff", "STEP", "1.e-002"},
        {"rol", "SELECT", "1"},
    };
    for (const char* id : {"lightX", "lightY", "lightZ", "lightDX", "lightDY", "lightDZ",
                           "cameraX", "cameraY", "cameraZ", "cameraDX", "cameraDY",
                           "cameraDZ"}) {
      properties.push_back({id, "MINVAL", "-512"});
      properties.push_back({id, "MAXVAL", "512"});
      properties.push_back({id, "STEP", "0.1"});
    }
    for (const Property& p : properties)
      EXPECT_EQ(Get(p.id, p.name), p.value) << p.id << " " << p.name;

    // The media in their slots: floor, sky box and the first test object; the textures.
    Vantrel3D& e = *Engine3DPointer;
    for (int n = 0; n <= 2; ++n) EXPECT_TRUE(e.Slot(n)->inUse) << n;
    EXPECT_EQ(FindFreeObjectSlot(), 3);
    EXPECT_EQ(CountObjectTriangles(2), 200);
    for (int sprite : {0, 1, 2, 3, 9, 10}) {
      int w = 0, h = 0;
      QuerySpriteSize(sprite, w, h);
      EXPECT_GT(w, 0) << sprite;
      EXPECT_GT(h, 0) << sprite;
    }
    // The cel-shading ramp as bytes of value x 255.
    ASSERT_EQ(ShadingRamp.count, 16);
    const uint8_t ramp[16] = {76, 153, 153, 153, 153, 153, 153, 178,
                              255, 255, 255, 255, 255, 255, 255, 255};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ShadingRamp[i], ramp[i], 1) << i;
    int fw = 0, fh = 0;
    QueryFontCellSize(fw, fh);
    EXPECT_EQ(fw, 8);
    EXPECT_EQ(fh, 16);
  });
  Run();
}

TEST_F(GlSpeedTest, FloorAndSkyBoxWhereTheCameraPutsThem) {
  // The rotating camera at height 120 looks at a point at height 100, 449 units ahead; the far
  // plane (400) cuts the floor along one row of the view, whose middle row is 239.5.
  const double pi = std::acos(-1.0), pitch = std::atan2(20.0, 449.0);
  const double ahead = (400 - 120 * std::sin(pitch)) / std::cos(pitch);
  const double below = std::atan2(120.0, ahead) - pitch;
  const int farRow = int(239.5 + 239.5 * std::tan(below) / std::tan(22.5 * pi / 180));
  ASSERT_EQ(farRow, 387);
  for (int frame = 0; frame < 3; ++frame) {
    Do([farRow] {
      const Picture p = Picture::Grab();
      // Nothing above the cut: the sky box lies wholly beyond the far plane.
      EXPECT_EQ(p.Count(0, kBelowDialog, 639, farRow - 1 - kBelowDialog, Lit), 0);
      for (int y = farRow + 1; y < 479; ++y)
        ASSERT_GE(p.Count(0, y, 639, 1, Lit), 600) << y;
      // The floor's texture, not one colour.
      std::set<uint32_t> colours;
      for (int x = 0; x < 639; ++x) colours.insert(p.At(x, 470));
      EXPECT_GT(colours.size(), 20u);
      // The last column and row are left to the clear colour.
      EXPECT_EQ(p.Count(639, kBelowDialog, 1, 480 - kBelowDialog, Lit), 0);
      EXPECT_EQ(p.Count(0, 479, 640, 1, Lit), 0);
    });
  }
  // At the farthest view distance the whole sky box is inside it: above the floor no pixel of
  // the view is left black, and what shows there is not the floor.
  ClickPage(1);
  Drag("mdist", 1);
  Do([] {
    EXPECT_EQ(Get("d1a", "TEXT"), "1536");
    const Picture p = Picture::Grab();
    EXPECT_EQ(p.Count(0, kBelowDialog, 639, 250 - kBelowDialog, [](uint32_t c) { return c == 0; }),
              0);
    const Mean sky = MeanOfLit(p, 0, kBelowDialog, 639, 20);
    const Mean floor = MeanOfLit(p, 0, 440, 639, 20);
    EXPECT_GT(Distance(sky, floor), 30);
  });
  Run();
}

TEST_F(GlSpeedTest, AmountSliderSetsTheNumberOfObjects) {
  auto objectPixels = [] {
    return Picture::Grab().Count(0, kBelowDialog, 639, 380 - kBelowDialog, Lit);
  };
  auto counts = std::make_shared<std::vector<int>>();
  Drag("amount", 0);
  Do([=] {
    EXPECT_EQ(Get("amount", "TEXT"), "1");
    EXPECT_EQ(Get("a2", "TEXT"), "1");
    counts->push_back(objectPixels());
  });
  Drag("amount", 1);
  Do([=] {
    EXPECT_EQ(Get("a2", "TEXT"), "1000");
    counts->push_back(objectPixels());
  });
  Drag("amount", 0.5);
  Do([=] {
    const int n = Int("amount", "TEXT");
    EXPECT_EQ(Get("a2", "TEXT"), std::to_string(n));
    EXPECT_NEAR(n, 500, 12);
    counts->push_back(objectPixels());
  });
  Run();
  ASSERT_EQ(counts->size(), 3u);
  std::printf("object pixels: 1: %d, 1000: %d, about 500: %d\n", (*counts)[0], (*counts)[1],
              (*counts)[2]);
  EXPECT_LT((*counts)[0], 500);
  EXPECT_GT((*counts)[1], 20000);
  EXPECT_GT((*counts)[2], 5000);
  EXPECT_LT((*counts)[2], (*counts)[1]);
}

TEST_F(GlSpeedTest, SurfWalksThroughAllTwelveTestObjects) {
  const char* meshes[12] = {"100Surfaces", "225Surfaces", "400Surfaces", "625Surfaces",
                            "900Surfaces", "1225Surfaces", "1600Surfaces", "2025Surfaces",
                            "Cubes", "sphere", "BumpSphere", "greeble"};
  const int textureWidths[12] = {256, 256, 256, 256, 256, 256, 256, 256, 512, 256, 256, 256};
  ClickPage(1);
  for (int i = 1; i <= 12; ++i) {
    const int k = i % 12;
    Click("surf");
    Do([&meshes, &textureWidths, k] {
      SCOPED_TRACE(meshes[k]);
      EXPECT_EQ(Get("surf", "TEXT"), meshes[k]);
      // Slot 2 holds that mesh, and no other slot is in use: the old one was emptied first.
      LoadObjectFile(RtString("Media/") + meshes[k] + ".kzd", 4000);
      const int triangles = CountObjectTriangles(4000);
      LoadObjectFile(RtString(""), 4000);
      EXPECT_GT(triangles, 0);
      EXPECT_EQ(CountObjectTriangles(2), triangles);
      if (k < 8) {
        EXPECT_EQ(triangles, 2 * (k + 2) * (k + 2) * 25);  // tori of (5k + 10)^2 quads
      }
      EXPECT_EQ(FindFreeObjectSlot(), 3);
      int w = 0, h = 0;
      QuerySpriteSize(1, w, h);
      EXPECT_EQ(w, textureWidths[k]);
    });
  }
  Run();
}

TEST_F(GlSpeedTest, CamGivesOneToFourViewsInTheirFogColours) {
  // Dense fog in each view's colour, and the sky box inside the far plane: every pixel of a
  // view becomes its colour.
  ClickPage(1);
  Drag("mdist", 1);
  ClickPage(3);
  ClickItem("fType", 1);
  Drag("fDensity", 1);
  Do([] {
    EXPECT_EQ(Get("fType", "SELECT"), "1");
    EXPECT_EQ(Get("d2a", "TEXT"), " 1.000");
  });
  ClickPage(1);
  struct View {
    int x, y, w, h;
    uint32_t colour;
  };
  const std::vector<std::vector<View>> layouts = {
      {{0, 0, 639, 479, 0x7F7F7F}},
      {{0, 0, 319, 479, 0xFF0000}, {320, 0, 319, 479, 0xFFFF00}},
      {{0, 0, 212, 479, 0x0000FF}, {213, 0, 212, 479, 0xFF00FF}, {426, 0, 212, 479, 0x00FF00}},
      {{0, 0, 319, 239, 0x0000FF},
       {0, 240, 319, 239, 0x00FFFF},
       {320, 0, 319, 239, 0xFF00FF},
       {320, 240, 319, 239, 0xFFFF00}},
  };
  for (int step = 0; step <= 4; ++step) {
    const int cameras = step % 4 + 1;
    if (step > 0) Click("cam");
    Do([layouts, cameras] {
      SCOPED_TRACE(cameras);
      EXPECT_EQ(Get("cam", "TEXT"), std::to_string(cameras) + " Camera(s)");
      const Picture p = Picture::Grab();
      std::vector<bool> covered(640 * 480, false);
      for (const View& v : layouts[size_t(cameras - 1)]) {
        const int top = std::max(v.y, kBelowDialog);
        EXPECT_EQ(p.Count(v.x, top, v.w, v.y + v.h - top,
                          [&v](uint32_t c) { return !Near(c, v.colour); }),
                  0)
            << "view at " << v.x << "," << v.y;
        for (int y = top; y < v.y + v.h; ++y)
          for (int x = v.x; x < v.x + v.w; ++x) covered[size_t(y) * 640 + size_t(x)] = true;
      }
      // The lines between the views and the last column and row stay black.
      int uncovered = 0, black = 0;
      for (int y = kBelowDialog; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          if (covered[size_t(y) * 640 + size_t(x)]) continue;
          ++uncovered;
          black += p.At(x, y) == 0 ? 1 : 0;
        }
      EXPECT_EQ(black, uncovered);
      EXPECT_GE(uncovered, 640 + (479 - kBelowDialog));
    });
  }
  Run();
}

TEST_F(GlSpeedTest, EveryLightModeDrawsAndChangesTheTestObjects) {
  Drag("amount", 1);
  ClickPage(4);
  auto means = std::make_shared<std::vector<Mean>>();
  auto again = std::make_shared<std::vector<double>>();
  for (int mode : {1, 2, 3, 4, 5, 0}) {
    ClickItem("light", mode);
    Do([=] {
      EXPECT_EQ(Int("light", "SELECT"), mode);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << mode;
      means->push_back(MeanOfLit(Picture::Grab(), 0, kBelowDialog, 639, 380 - kBelowDialog));
    });
    Do([=] {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << mode;
      again->push_back(Distance(means->back(), MeanOfLit(Picture::Grab(), 0, kBelowDialog, 639,
                                                         380 - kBelowDialog)));
    });
  }
  // The spot's cut-off from its slider, as GL has it.
  ClickItem("light", 1);
  Drag("spotcutoff", 0.1);
  Do([] {
    float cutoff = 0;
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_NEAR(KZgui_get("spotcutoff", "TEXT"), 36, 2);
    EXPECT_FLOAT_EQ(cutoff, float(KZgui_get("spotcutoff", "TEXT")));
  });
  Run();
  ASSERT_EQ(means->size(), 6u);
  const int modes[6] = {1, 2, 3, 4, 5, 0};
  for (size_t i = 0; i < 6; ++i) {
    std::printf("mode %d: %.1f %.1f %.1f over %d pixels, next frame %.2f apart\n", modes[i],
                (*means)[i].c[0], (*means)[i].c[1], (*means)[i].c[2], (*means)[i].n,
                (*again)[i]);
    EXPECT_GT((*means)[i].n, 3000);  // the bump map leaves most of an unlit side black
    EXPECT_LT((*again)[i], 5);
    for (size_t j = 0; j < i; ++j)
      EXPECT_GT(Distance((*means)[i], (*means)[j]), 6)
          << "modes " << modes[i] << " and " << modes[j] << " draw alike";
  }
}

TEST_F(GlSpeedTest, ShadowsFallOnTheFloorAndNotOverTheSkyInEveryCullSetting) {
  // A hundred objects seen by the fixed camera, which looks nearly level: the sky box
  // (at the cleared depth, since the floor and the objects are drawn after a depth clear)
  // above, the floor below. The volumes of the objects reach away from the light into the
  // sky. Each cull setting draws one frame whose volumes cannot touch the stencil, then one
  // with shadows; between the two only the objects move.
  struct Frame {
    Picture picture;
    std::vector<float> depth;
  };
  auto grab = [] {
    Frame f{Picture::Grab(), std::vector<float>(size_t(640) * 480)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_DEPTH_COMPONENT, GL_FLOAT, f.depth.data());
    return f;
  };
  auto plain = std::make_shared<Frame>();
  Drag("amount", 0.1);
  Click("roc");
  ClickPage(1);
  Drag("mdist", 1);
  ClickPage(6);
  Drag("cameraDY", 0.62);
  ClickPage(4);
  ClickItem("light", 4);
  ClickPage(1);
  for (const char* cull : {"F+B", "B", "F"}) {
    if (std::string(cull) != "F+B") Click("cullm");
    Do([cull] {
      EXPECT_EQ(Get("cullm", "TEXT"), cull);
      EXPECT_EQ(Int("light", "SELECT"), 4);
      glStencilMask(0);
    });
    Do([=] {
      *plain = grab();
      glStencilMask(0xFF);
    });
    Do([=] {
      const Frame shaded = grab();
      int sky = 0, skyChanged = 0, shadowed = 0;
      for (int y = kBelowDialog; y < 479; ++y)
        for (int x = 0; x < 639; ++x) {
          const size_t i = size_t(479 - y) * 640 + size_t(x);
          const uint32_t a = plain->picture.At(x, y), b = shaded.picture.At(x, y);
          if (plain->depth[i] == 1.0f && shaded.depth[i] == 1.0f) {
            ++sky;
            skyChanged += a != b;
            continue;
          }
          if (plain->depth[i] == 1.0f || shaded.depth[i] == 1.0f) continue;
          // Half the colour and half the dark blue (0x400000) of the shadow, on a colour
          // bright enough to tell.
          const uint32_t half = ((a & 0xFF) >> 1) | (((a >> 8) & 0xFF) >> 1) << 8 |
                                ((((a >> 16) & 0xFF) >> 1) + 32) << 16;
          shadowed += (a & 0xFF) + ((a >> 8) & 0xFF) > 64 && Near(b, half, 2);
        }
      std::printf("cull %s: %d sky pixels, %d of them changed; %d shadowed\n", cull, sky,
                  skyChanged, shadowed);
      EXPECT_GT(sky, 30000);
      EXPECT_EQ(skyChanged, 0);
      EXPECT_GT(shadowed, 500);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    });
  }
  Run();
}

TEST_F(GlSpeedTest, EventsWriteTheirCaptionsAndSwitches) {
  ClickPage(1);
  // The culling handed to the 3D engine: 1, 2 and 0, which it takes by their sign.
  const std::pair<const char*, int> culls[] = {{"B", 1}, {"F", 1}, {"F+B", 0}};
  for (const auto& c : culls) {
    Click("cullm");
    Do([c] {
      EXPECT_EQ(Get("cullm", "TEXT"), c.first);
      EXPECT_EQ(FaceCullingMode, c.second);
    });
  }
  const std::pair<const char*, int> normals[] = {{"F", 1}, {"S", 2}, {"N", 0}};
  for (const auto& n : normals) {
    Click("norm");
    Do([n] {
      EXPECT_EQ(Get("norm", "TEXT"), n.first);
      EXPECT_EQ(Engine3DPointer->normalMode, n.second);
    });
  }
  Drag("ang", 0);
  Do([] { EXPECT_EQ(Get("a3a", "TEXT"), "-358.9"); });  // the slider's rounding of -359
  Drag("mdist", 0);
  Do([] {
    EXPECT_EQ(Get("d1a", "TEXT"), "1");
    // Everything but the nearest tenth of a unit is beyond the far plane.
    EXPECT_EQ(Picture::Grab().Count(0, kBelowDialog, 639, 479 - kBelowDialog, Lit), 0);
  });
  ClickPage(3);
  Drag("fNear", 1);
  Drag("fFar", 1);
  Do([] {
    EXPECT_EQ(Get("d3a", "TEXT"), "1000.000");
    EXPECT_EQ(Get("d4a", "TEXT"), "1000.000");
  });
  ClickPage(2);
  Click("z");
  Do([] { EXPECT_EQ(Get("z", "SELECT"), "0"); });
  Run();
}

// At two to three frames a second, two clicks on the normals button between two frames, and
// then three, step it two and three times: one click of each after the other, each caption
// drawn for a frame of its own.
TEST_F(GlSpeedTest, QuickClicksBetweenSlowFramesEachStepTheNormals) {
  ClickPage(1);
  auto captions = std::make_shared<std::vector<std::string>>();
  const auto clicks = [this, captions](int n) {
    Do([n] {
      const auto [x, y] = Centre("norm");
      for (int i = 0; i < n; ++i) {
        shelltest::PushMotion(x, y);
        shelltest::PushButton(true, SDL_BUTTON_LEFT, x, y);
        shelltest::PushButton(false, SDL_BUTTON_LEFT, x, y);
      }
      shelltest::PushMotion(x, 470);  // off the widget
    });
    for (int frame = 0; frame < 2 * n + 2; ++frame)
      Do([captions, frame] {
        shelltest::FakeClock::Advance(350 + 50 * (frame % 3));
        if (captions->empty() || captions->back() != Get("norm", "TEXT"))
          captions->push_back(Get("norm", "TEXT"));
      });
  };
  Do([captions] { captions->push_back(Get("norm", "TEXT")); });
  clicks(2);
  clicks(3);
  Run();
  const std::vector<std::string> want = {"N", "F", "S", "N", "F", "S"};
  EXPECT_EQ(*captions, want);
}

TEST_F(GlSpeedTest, FixedCameraAxisAndScrollingFloor) {
  auto floorOf = [] {
    const Picture p = Picture::Grab();
    std::vector<uint32_t> rows;
    for (int y = 400; y < 479; ++y)
      for (int x = 0; x < 639; ++x) rows.push_back(p.At(x, y));
    return rows;
  };
  auto last = std::make_shared<std::vector<uint32_t>>();
  auto blues = [] {
    return Picture::Grab().Count(200, kBelowDialog, 240, 479 - kBelowDialog,
                                 [](uint32_t c) { return Near(c, 0xFF0000, 40); });
  };
  // The first pass runs with the speed factor 0: its animation step moves nothing. From then
  // on the rotating camera moves the floor from frame to frame.
  Do([=] { *last = floorOf(); });
  Do([=] { EXPECT_EQ(floorOf(), *last); });
  Do([=] { EXPECT_NE(floorOf(), *last); });
  Click("roc");
  Do([=] {
    EXPECT_EQ(Get("roc", "SELECT"), "0");
    *last = floorOf();
  });
  Do([=] { EXPECT_EQ(floorOf(), *last); });  // fixed at (150, 150, 150), looking at the origin
  Do([=] { EXPECT_EQ(blues(), 0); });
  Click("axis");
  Do([=] { EXPECT_GT(blues(), 20); });  // the z arrow
  ClickPage(6);
  Drag("cameraX", 0.5);
  Do([=] {
    EXPECT_NEAR(KZgui_get("cameraX", "TEXT"), 0, 12);
    EXPECT_NE(floorOf(), *last);
    *last = floorOf();
  });
  Do([=] { EXPECT_EQ(floorOf(), *last); });
  ClickPage(0);
  Click("st");
  Do([=] { *last = floorOf(); });
  Wait(3);
  Do([=] { EXPECT_NE(floorOf(), *last); });  // the floor's texture scrolls
  Run();
}

TEST_F(GlSpeedTest, FrameRateLabel) {
  Do([] { EXPECT_EQ(Get("fps", "TEXT"), "0"); });   // the caption of the set-up
  Do([] { EXPECT_EQ(Get("fps", "TEXT"), "  0.00"); });  // no window closed yet
  Wait(65);
  Do([] {
    const std::string text = Get("fps", "TEXT");
    double fps = 0;
    char rest = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "%lf%c", &fps, &rest), 1) << text;
    EXPECT_EQ(text.size(), 6u) << text;
    EXPECT_EQ(text[3], '.') << text;
    EXPECT_NEAR(fps, 60, 3) << text;  // the frame limiter's rate
  });
  Run();
}

TEST_F(GlSpeedTest, EscEndsTheProgramWithTheWholeLog) {
  Wait(2);
  Do([] { shelltest::Tap(SDL_SCANCODE_ESCAPE); });
  Run();
  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0], EndKind::Normal);
  ShutdownRuntime();
  std::string log = Log();
  const size_t texture = log.find("Texture size limit: ");
  ASSERT_NE(texture, std::string::npos);
  log.erase(texture, log.find('\n', texture) - texture + 1);
  const std::string exe = plat::ExecutablePath();
  EXPECT_EQ(log,
            "Start new log...\ntimer\nvtrl\nvtrl init\nWIN32 init video\n"
            "*** OpenGL Software Emulation - update driver!\n"
            "get accurate timer - 1st call\nflip - 1st call\nBGRA ext supported\n"
            "init fbo\n2D VP\nOGVT init [OK]\nCptn\nNetwork\nInput\nWindow mode\nCreate DXin\n"
            "reptr\ngetexe\ncd\nexepath=curdir= " +
                exe.substr(0, exe.rfind('/')) +
                "\nInit Finalized\nShut down QVN\nqvn is shut down\n");
}
