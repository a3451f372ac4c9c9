/*
 * Tests DeclareTable, which takes a module name, an entry name and the address of a pointer, and
 * fills the pointer with the entry's address or null. The fixture library named by DECLARE_FIXTURE
 * is really loaded. Module names match regardless of ASCII case, and modules that fail to load are
 * not kept. Misses are logged to ErrorLog.txt, and after ForceDebugger(1) they also reach the
 * debug output hook.
 */
#include <string>

#include "files/declares.h"
#include "platform/process.h"
#include "tests/files/files_test_util.h"

namespace {

using AddFn = int (*)(int, int);
using NameFn = const char* (*)();

// Collects what the debug output hook receives during a test.
std::string g_debugOut;

class DeclareTest : public filestest::TempDirTest {
 protected:
  // Each test starts with an empty capture and ForceDebugger(0); TearDown removes the hook and
  // passes -1.
  void SetUp() override {
    TempDirTest::SetUp();
    g_debugOut.clear();
    plat::SetDebugOutputHook([](const char* t) { g_debugOut += t; });
    plat::ForceDebugger(0);
  }
  void TearDown() override {
    plat::SetDebugOutputHook(nullptr);
    plat::ForceDebugger(-1);
    TempDirTest::TearDown();
  }
  // The runtime's error log in the test's temporary folder.
  std::string Log() { return testsupport::ReadFile(Path("ErrorLog.txt")); }
  // ASCII-only lowercase, enough to build a name that differs from the fixture path only in case.
  static std::string Lower(std::string s) {
    for (auto& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  }
  // A non-null marker, so a test can see that Register or Resolve wrote null into the pointer.
  void* garbage_ = reinterpret_cast<void*>(0x1234);
};

}  // namespace

TEST_F(DeclareTest, NoRegistrationsNoLogLine) {
  DeclareTable table;
  table.ResolveAll();
  EXPECT_EQ(Log(), "");
}

TEST_F(DeclareTest, OneLoadServesNamesThatDifferOnlyInCase) {
  const std::string path = DECLARE_FIXTURE;
  ASSERT_NE(path, Lower(path));  // the fixture's name has capitals
  DeclareTable table;
  void* add = garbage_;
  void* name = garbage_;
  table.Register(path.c_str(), "fixture_add", &add);
  // Register sets the pointer to null at once; the address arrives only with ResolveAll.
  EXPECT_EQ(add, nullptr);  // null until resolved
  std::string lower = Lower(path);  // no such file: only the table can answer it
  table.Register(lower.c_str(), "fixture_name", &name);
  table.ResolveAll();
  ASSERT_NE(add, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(reinterpret_cast<AddFn>(add)(2, 3), 5);
  EXPECT_STREQ(reinterpret_cast<NameFn>(name)(), "fixture");
  EXPECT_EQ(table.modules.count, 1);
  // The table keeps the name in lowercase, both requests share the one loaded module, and
  // ResolveAll writes its "Delay load DLLs" header once.
  EXPECT_EQ(table.names[0].str(), lower);
  EXPECT_EQ(table.requests.count, 2);
  EXPECT_EQ(Log(), "Delay load DLLs\n");

  // Resolving again loads nothing new.
  table.ResolveAll();
  EXPECT_EQ(table.modules.count, 1);
}

TEST_F(DeclareTest, MissingModulesAndEntriesAreLoggedAndLeaveNull) {
  const std::string path = DECLARE_FIXTURE;
  DeclareTable table;
  void* a = garbage_;
  void* b = garbage_;
  void* c = garbage_;
  void* d = garbage_;
  table.Register("NoSuch.DLL", "Anything", &a);
  table.Register(path.c_str(), "fixture_Missing", &b);
  table.Register(path.c_str(), "fixture_add", &c);
  table.Register("nosuch.dll", "Other", &d);
  plat::ForceDebugger(1);
  table.ResolveAll();
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<AddFn>(c)(40, 2), 42);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(table.modules.count, 1);  // a module that failed is tried again and never kept
  // The missing module is tried and logged again for its second request, in lowercase, while a
  // missing entry is logged by the entry's name alone.
  const std::string lines =
      "DECLARE module not found: nosuch.dll\n"
      "DECLARE entry not found: fixture_Missing\n"
      "DECLARE module not found: nosuch.dll\n";
  EXPECT_EQ(Log(), "Delay load DLLs\n" + lines);
  EXPECT_EQ(g_debugOut,
            "TXDECLARE module not found: nosuch.dll\nTXDECLARE entry not found: fixture_Missing\n"
            "TXDECLARE module not found: nosuch.dll\n");
  // A failed resolution sets no runtime error.
  EXPECT_EQ(g_errorState.code, 0);
}

TEST_F(DeclareTest, ANameWithoutSuffixFindsTheSharedObject) {
  std::string path = DECLARE_FIXTURE;
  // Without ".so" the file is still found, as is the system library below by its bare name.
  path.resize(path.size() - 3);  // without ".so"
  DeclareTable table;
  void* add = nullptr;
  table.Resolve(path.c_str(), "fixture_add", &add);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(reinterpret_cast<AddFn>(add)(1, 1), 2);
  void* other = garbage_;
  table.Resolve("libc.so.6", "strlen", &other);  // a library of the system, by its bare name
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(table.modules.count, 2);
  // Resolve on its own writes no header, and with both entries found the log stays empty.
  EXPECT_EQ(Log(), "");
}

TEST_F(DeclareTest, AModuleNameReachesTheSystemInUtf8) {
  // A copy of the fixture under the name "Décl.so", as the desktop names it.
  filestest::WriteBytes(Path("D\xC3\xA9" "cl.so"), testsupport::ReadFile(DECLARE_FIXTURE));
  DeclareTable table;
  void* add = nullptr;
  void* none = nullptr;
  // The runtime's 8-bit name is converted to UTF-8 before loading, so "D\xE9cl.so" opens the file
  // written as "D\xC3\xA9cl.so", while passing those UTF-8 bytes as runtime text converts them a
  // second time and misses.
  table.Resolve(Path("D\xE9" "cl.so").c_str(), "fixture_add", &add);
  table.Resolve(Path("D\xC3\xA9" "cl.so").c_str(), "fixture_add", &none);  // the bytes as a name
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(reinterpret_cast<AddFn>(add)(20, 3), 23);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(table.modules.count, 1);
  EXPECT_NE(Log().find("DECLARE module not found: "), std::string::npos);
}
