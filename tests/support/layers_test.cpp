/*
 * Checks layers::UpwardIncludes on the real source tree and on small throwaway trees. The fixture
 * builds a fresh temporary root with an empty a.h in each library folder, plus headers under
 * tests/ and tools/, so that each include a case writes reaches a real file. Each case writes one
 * includer, scans the whole root, checks the faults and then deletes the includer, so the next
 * case sees only the base files. Texts turns faults into text, both for failure messages and for
 * the exact comparison in the ordering test.
 */
#include "tests/support/layers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The joined Text of each fault, one per line. It serves as the failure message and as the value
// compared in the ordering test.
std::string Texts(const std::vector<layers::Fault>& faults) {
  std::string all;
  for (const layers::Fault& f : faults) all += f.Text() + "\n";
  return all;
}

// A small tree of its own per test: one empty header in every library, and the files a case adds.
class LayersTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it writes through &pattern[0], and the
    // string then names the directory it created.
    std::string pattern = (fs::temp_directory_path() / "layersXXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
    // Without a header in each library, an include of "lib/a.h" would reach no file and be ignored
    // like a system header, so no case could ever show a fault.
    for (const layers::Library& library : layers::Libraries()) Write(library.folder + "/a.h", "");
    // tests/ and tools/ are not libraries. These files let cases check includes that leave the
    // libraries.
    Write("tests/support/helper.h", "");
    Write("tools/tool.h", "");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Parent folders are created first so that a case can name a deep path such as core/deep/b.cpp.
  // Binary mode keeps the text's bytes exactly as given.
  void Write(const std::string& relative, const std::string& text) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Each call scans the whole temporary root, so the base headers are read too, but they include
  // nothing.
  std::vector<layers::Fault> Faults() { return layers::UpwardIncludes(root_); }

  fs::path root_;
};

}  // namespace

// The tree itself: every include of a library stays in the library or goes down.
TEST(Layers, TheTreeIncludesOnlyDownwards) {
  // Each library folder must exist under the root, so a wrong root fails here instead of reading
  // nothing and passing with no faults.
  const fs::path root = MARNOVI_SOURCE_DIR;
  for (const layers::Library& library : layers::Libraries())
    ASSERT_TRUE(fs::is_directory(root / library.folder)) << (root / library.folder);
  int filesRead = 0;
  const std::vector<layers::Fault> faults = layers::UpwardIncludes(root, &filesRead);
  // A scan that read no file would also report no faults; the count rules that out.
  EXPECT_GT(filesRead, 0);
  EXPECT_TRUE(faults.empty()) << Texts(faults);
}

// Each library is paired with a neighbour above and below it in the chain, then the side libraries
// and the folders that are not libraries. Exactly one fault is expected only where the include
// points up or out.
TEST_F(LayersTree, EachIncluderAgainstEachLibrary) {
  struct Case {
    const char* includer;
    const char* include;
    bool upward;
  };
  // The include text keeps its quotes because Fault::included holds the include as written.
  const Case cases[] = {
      {"platform/x.cpp", "\"core/a.h\"", true},
      {"core/x.cpp", "\"platform/a.h\"", false},
      {"core/x.cpp", "\"files/a.h\"", true},
      {"files/x.cpp", "\"core/a.h\"", false},
      {"shell/x.cpp", "\"files/a.h\"", false},
      {"shell/x.cpp", "\"gfx2d/a.h\"", true},
      {"gfx2d/x.cpp", "\"shell/a.h\"", false},
      {"gfx2d/x.cpp", "\"gfx3d/a.h\"", true},
      {"gfx3d/x.cpp", "\"gfx2d/a.h\"", false},
      {"gfx3d/x.cpp", "\"kzgui/a.h\"", true},
      {"kzgui/x.cpp", "\"platform/a.h\"", false},
      {"kzgui/x.cpp", "\"speedtest/a.h\"", true},
      {"speedtest/x.cpp", "\"kzgui/a.h\"", false},
      {"speedtest/x.cpp", "\"net/a.h\"", false},
      {"speedtest/x.cpp", "\"pathfind/a.h\"", false},
      // The two side libraries: beneath speedtest alone, on core (net also on files).
      {"pathfind/x.cpp", "\"core/a.h\"", false},
      {"pathfind/x.cpp", "\"files/a.h\"", true},
      {"pathfind/x.cpp", "\"net/a.h\"", true},
      {"net/x.cpp", "\"files/a.h\"", false},
      {"net/x.cpp", "\"shell/a.h\"", true},
      {"net/x.cpp", "\"pathfind/a.h\"", true},
      {"shell/x.cpp", "\"net/a.h\"", true},
      {"kzgui/x.cpp", "\"pathfind/a.h\"", true},
      // Folders that are no library: a library reaching into them points out of the libraries,
      // and what they include is their own business.
      {"core/x.cpp", "\"tests/support/helper.h\"", true},
      {"files/x.cpp", "\"tools/tool.h\"", true},
      {"tests/core/x.cpp", "\"speedtest/a.h\"", false},
      {"tools/x.cpp", "\"kzgui/a.h\"", false},
      {"fuzz/x.cpp", "\"gfx3d/a.h\"", false},
      {"bench/x.cpp", "\"speedtest/a.h\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.includer) + " includes " + c.include);
    Write(c.includer, std::string("// a file\n\n#include ") + c.include + "\n");
    const std::vector<layers::Fault> faults = Faults();
    if (c.upward) {
      ASSERT_EQ(faults.size(), 1u) << Texts(faults);
      EXPECT_EQ(faults[0].file, c.includer);
      EXPECT_EQ(faults[0].line, 3);
      EXPECT_EQ(faults[0].included, c.include);
    } else {
      EXPECT_TRUE(faults.empty()) << Texts(faults);
    }
    // Removing the includer keeps the cases apart: if left in place, an upward include would add a
    // fault to each later case.
    fs::remove(root_ / c.includer);
  }
}

TEST_F(LayersTree, IncludesAreResolvedAsTheCompilerDoes) {
  struct Case {
    const char* includer;
    const char* text;
    int faultLine;  // 0: none
  };
  // Gives platform/x.cpp a quoted "net/if.h" that resolves beside the includer into platform's own
  // folder, not into net. The bracketed <net/if.h> searches only the root, where net holds just
  // a.h, so it reaches nothing.
  Write("platform/net/if.h", "");  // a folder of platform's own that shares a library's name
  // A quoted "local.h" from files/x.cpp resolves beside the includer; searched under the root
  // alone it would reach nothing.
  Write("files/local.h", "");
  const Case cases[] = {
      // Brackets search the root too, but a system header that the tree lacks is no concern.
      {"platform/x.cpp", "#include <sys/socket.h>\n#include <net/if.h>\n", 0},
      {"platform/x.cpp", "#include <core/a.h>\n", 1},
      // Quotes look beside the includer first.
      {"platform/x.cpp", "#include \"net/if.h\"\n", 0},
      {"files/x.cpp", "#include \"local.h\"\n", 0},
      {"gfx2d/deep/x.h", "#include \"../../gfx3d/a.h\"\n", 1},
      {"gfx3d/deep/x.h", "#include \"../../gfx2d/a.h\"\n", 0},
      {"core/x.cpp", "#include \"files/missing.h\"\n", 0},
      // Spelling of the directive.
      {"core/x.cpp", "  #  include\t\"files/a.h\"  // note\n", 1},
      {"core/x.h", "#pragma once\n#include <cstdint>\n#include \"shell/a.h\"\n", 3},
      {"core/x.c", "#include \"files/a.h\"\n", 1},
      // Comments and literals.
      {"core/x.cpp", "// #include \"files/a.h\"\n", 0},
      {"core/x.cpp", "/* old:\n#include \"files/a.h\"\n*/\n#include \"platform/a.h\"\n", 0},
      {"core/x.cpp", "/* one line */ #include \"files/a.h\"\n", 1},
      {"core/x.cpp", "const char* k = \"/*\";\n#include \"files/a.h\"\n", 2},
      {"core/x.cpp", "char c = '\"';\n#include \"files/a.h\"\n", 2},
      // Not a source file.
      {"core/notes.txt", "#include \"files/a.h\"\n", 0},
  };
  // The same write, scan and remove cycle as the previous test, but faultLine 0 means no fault is
  // expected.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.includer) + ": " + c.text);
    Write(c.includer, c.text);
    const std::vector<layers::Fault> faults = Faults();
    if (c.faultLine) {
      ASSERT_EQ(faults.size(), 1u) << Texts(faults);
      EXPECT_EQ(faults[0].file, c.includer);
      EXPECT_EQ(faults[0].line, c.faultLine);
    } else {
      EXPECT_TRUE(faults.empty()) << Texts(faults);
    }
    fs::remove(root_ / c.includer);
  }
}

// Two includers with several faults check the order: core/deep/b.cpp sorts before net/session.cpp,
// and within a file faults go by line. net's includes of itself and of core are allowed, so only
// shell/a.h counts. The message names the library folder core/ even for a file in core/deep.
TEST_F(LayersTree, EveryFaultIsNamedByFileAndLineInOrder) {
  Write("net/session.cpp", "#include \"net/a.h\"\n#include \"core/a.h\"\n#include \"shell/a.h\"\n");
  Write("core/deep/b.cpp", "#include \"kzgui/a.h\"\n\n#include \"speedtest/a.h\"\n");
  const std::vector<layers::Fault> faults = Faults();
  ASSERT_EQ(faults.size(), 3u) << Texts(faults);
  EXPECT_EQ(Texts(faults),
            "core/deep/b.cpp:1: includes \"kzgui/a.h\", a file of kzgui/, which core/ may not "
            "include\n"
            "core/deep/b.cpp:3: includes \"speedtest/a.h\", a file of speedtest/, which core/ may "
            "not include\n"
            "net/session.cpp:3: includes \"shell/a.h\", a file of shell/, which net/ may not "
            "include\n");
}
