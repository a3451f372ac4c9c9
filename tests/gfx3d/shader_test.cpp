// Shader programs: a pair from "mem://" blocks colouring an object and a uniform changing it;
// compile, link and read failures with their messages, leaving the slot empty and the drawing on
// the fixed-function pipeline; slot numbers, uniform names and the messages of debug builds;
// generic vertex attributes by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "platform/process.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "tests/files/files_test_util.h"
#include "tests/gfx3d/render_fixture.h"

using rendertest::GlRender;
using rendertest::Quad;

namespace {

std::vector<std::string> g_messages;
void Collect(const char* text) { g_messages.push_back(text); }
std::string g_debugText;

const char* const kVertex = "void main() { gl_Position = ftransform(); }\n";
const char* const kFragment =
    "uniform float red;\n"
    "void main() { gl_FragColor = vec4(red, 1.0, 0.0, 1.0); }\n";
const char* const kBroken = "void main() { gl_FragColor = no_such_colour; }\n";

class GlShaders : public GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    if (!GlExtensions.glCreateShaderObjectARB) GTEST_SKIP() << "no shader objects";
    PutMesh(1, {Quad(-1, -1, 1, 1)});
    g_messages.clear();
  }
  void TearDown() override {
    ProjectSettings.debugBuild = 0;
    plat::ForceDebugger(-1);
    plat::SetDebugOutputHook(nullptr);
    GlRender::TearDown();
  }
  uint32_t DrawnColour() {
    Scene(60, 0, 0, 3);
    DrawObjectFrame(1, 0);
    return PixelAt(0, 0, 0);
  }
  bool SlotEmpty(int n) const {
    const ShaderSlot& s = e_->shaders[n];
    return s.program == 0 && s.vertexShader == 0 && s.fragmentShader == 0;
  }
};

}  // namespace

TEST_F(GlShaders, APairFromMemoryColoursTheObjectAndAUniformChangesIt) {
  filestest::MemBlock vertex(kVertex), fragment(kFragment);
  EXPECT_EQ(LoadShader(2, RtString(vertex.name()), RtString(fragment.name())), 1);
  UseShader(2);
  EXPECT_EQ(e_->currentShader, 2);
  EXPECT_EQ(DrawnColour(), 0x00FF00u);  // the uniform starts at 0
  SetShaderUniform(RtString("red"), 1.0);
  EXPECT_EQ(DrawnColour(), 0x00FFFFu);
  // The frame flip returns to the fixed-function pipeline.
  g_shellHooks.useShader(e_, -1);
  EXPECT_EQ(e_->currentShader, -1);
  EXPECT_EQ(DrawnColour(), 0xFFFFFFu);
  // A fragment shader alone links too.
  EXPECT_TRUE(e_->LoadShader(3, "", fragment.name(), Collect));
  EXPECT_EQ(e_->shaders[3].vertexShader, 0u);
  EXPECT_NE(e_->shaders[3].program, 0u);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlShaders, FailuresReportTheirLogsAndLeaveTheSlotEmpty) {
  filestest::MemBlock vertex(kVertex), fragment(kFragment), broken(kBroken);
  filestest::MemBlock brokenVertex("void main() { gl_Position = nothing; }\n");
  const std::string missing = Path("missing.vert");
  struct Case {
    const char *vertex, *fragment;
    std::vector<std::string> messages;  // "<log>": a non-empty info log
  };
  const Case cases[] = {
      {vertex.name(), broken.name(), {"<log>", "fragment shader failed"}},
      {brokenVertex.name(),
       fragment.name(),
       {"<log>", "vertex shader failed", "<log>", "link shader failed"}},
      {missing.c_str(),
       fragment.name(),
       {"unreadable shader file:", missing, "vertex shader failed"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(e_->LoadShader(4, vertex.name(), fragment.name(), Collect));  // a program before
    g_messages.clear();
    EXPECT_FALSE(e_->LoadShader(4, c.vertex, c.fragment, Collect)) << c.vertex;
    ASSERT_EQ(g_messages.size(), c.messages.size()) << c.vertex;
    for (size_t i = 0; i < g_messages.size(); ++i) {
      if (c.messages[i] == "<log>") {
        EXPECT_FALSE(g_messages[i].empty()) << i;
      } else {
        EXPECT_EQ(g_messages[i], c.messages[i]) << i;
      }
    }
    EXPECT_TRUE(SlotEmpty(4)) << c.vertex;
    // The empty slot draws with the fixed-function pipeline; its samplers are not looked up.
    e_->UseShader(4);
    EXPECT_EQ(DrawnColour(), 0xFFFFFFu) << c.vertex;
    e_->UseShader(uint32_t(-1));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.vertex;
  }
  // Slot numbers beyond 254 are refused without a word.
  g_messages.clear();
  EXPECT_FALSE(e_->LoadShader(255, vertex.name(), fragment.name(), Collect));
  EXPECT_EQ(LoadShader(-1, RtString(vertex.name()), RtString(fragment.name())), 0);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlShaders, UniformsByNameAndTheMessagesOfDebugBuilds) {
  filestest::MemBlock vertex(kVertex), fragment(kFragment);
  ASSERT_TRUE(e_->LoadShader(5, vertex.name(), fragment.name(), Collect));
  // No current program: nothing, no message.
  e_->SetUniformFloat("red", 1, Collect);
  EXPECT_TRUE(g_messages.empty());
  e_->UseShader(5);
  // Names the program lacks, or too long to look up: two messages, nothing set.
  const std::string longName = "red" + std::string(kMaxUniformName, 'd');
  for (const std::string& name : {std::string("speed"), longName}) {
    g_messages.clear();
    e_->SetUniformFloat(name.c_str(), 1, Collect);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"undefined uniform:", name}));
  }
  EXPECT_EQ(DrawnColour(), 0x00FF00u);
  // Slot numbers outside 0-254 return to the fixed function.
  for (int n : {-1, 300}) {
    UseShader(5);
    UseShader(n);
    EXPECT_EQ(e_->currentShader, -1) << n;
  }

  // The commands' messages reach the debugger in debug builds only.
  plat::SetDebugOutputHook([](const char* t) { g_debugText += t; });
  plat::ForceDebugger(1);
  UseShader(5);
  g_debugText.clear();
  SetShaderUniform(RtString("speed"), 2.5);
  EXPECT_EQ(g_debugText, "");
  ProjectSettings.debugBuild = 1;
  SetShaderUniform(RtString("speed"), 2.5);
  EXPECT_EQ(g_debugText, "TXundefined uniform:\nTXspeed\n");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlShaders, AGenericAttributeByNameReachesTheVerticesThatHaveNoneOfTheirOwn) {
  filestest::MemBlock vertex(
      "attribute float shade;\nvarying float s;\n"
      "void main() { s = shade; gl_Position = ftransform(); }\n");
  filestest::MemBlock fragment(
      "varying float s;\nvoid main() { gl_FragColor = vec4(s, 1.0, 0.0, 1.0); }\n");
  ASSERT_TRUE(e_->LoadShader(6, vertex.name(), fragment.name(), Collect));
  // No current program: nothing, no message.
  e_->SetAttributeFloat("shade", 1, Collect);
  EXPECT_TRUE(g_messages.empty());
  e_->UseShader(6);
  EXPECT_EQ(DrawnColour(), 0x00FF00u);  // generic attributes start at 0
  e_->SetAttributeFloat("shade", 1, Collect);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(DrawnColour(), 0x00FFFFu);
  // Names the program lacks, or too long to look up: two messages, nothing set.
  const std::string longName = "shade" + std::string(kMaxUniformName, 'e');
  for (const std::string& name : {std::string("s"), std::string("speed"), longName}) {
    g_messages.clear();
    e_->SetAttributeFloat(name.c_str(), 0, Collect);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"undefined attrib:", name}));
  }
  EXPECT_EQ(DrawnColour(), 0x00FFFFu);
  // Without the shader entry points nothing is done.
  GlExtensions.glUseProgramObjectARB = nullptr;
  g_messages.clear();
  e_->SetAttributeFloat("shade", 0, Collect);
  EXPECT_TRUE(g_messages.empty());
  GlExtensions = saved_;
  EXPECT_EQ(DrawnColour(), 0x00FFFFu);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
