#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "files/file_stream.h"
#include "files/ini_document.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "platform/folder.h"
#include "tests/files/files_test_util.h"

using filestest::WriteBytes;

namespace {

class IniTest : public filestest::TempDirTest {
 protected:
  void TearDown() override {
    OpenIniFile("");
    DestroyPackResolvers();
    TempDirTest::TearDown();
  }
  RtString P(const std::string& name) const { return RtString(Path(name).c_str()); }
  // Loads text as a file; "[section] key=value" per pair, sections in storage order.
  std::string Parsed(const std::string& text) {
    WriteBytes(Path("in.ini"), text);
    IniDocument doc;
    doc.Load(P("in.ini"));
    return Dump(doc);
  }
  static std::string Dump(const IniDocument& doc) {
    std::string s;
    for (const IniSection& sec : doc.sections) {
      s += "[" + sec.name.str() + "]";
      for (const IniPair& p : sec.pairs) s += " " + p.key.str() + "=" + p.value.str();
      s += ";";
    }
    return s;
  }
};

}  // namespace

TEST_F(IniTest, ParsesEveryLineForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"[s]\nkey = value\n", "[s] key=value;"},
      {"[s]\nkey=value\n", "[s] key=value;"},
      {"[s]\nkey=value   \n", "[s] key=value   ;"},
      {"[s]\nkey=value\t\n", "[s] key=value;"},
      {"[s]\nkey=v\t\r\n", "[s] key=v;"},
      {"[s]\nkey=\nkey =\nkey =   \nkey value\nkey\na b = c\n", ""},
      {"=\x15\n[s]\nk=\x01\nj= \t\x02\x1F\n", ""},  // values of control bytes only: empty after the trim
      {"[s]\na=b=c\n=v\n", "[s] a=b=c =v;"},
      {"  ; note\n[s]\nk=v ; note\n", "[s] k=v ; note;"},
      {"[Main]\nk=1\n", "[Main] k=1;"},
      {"[ Main ]\nk=1\n", "[Main] k=1;"},
      {"[My Section]\nk=1\n", "[My] k=1;"},
      {"[abc]x\nk=1\n", "[abc]x] k=1;"},
      {"[a=b]\nk=1\n", "[a] k=1;"},
      {"[A]\nk=1\n[]\nj=2\n", "[A] k=1;[A] j=2;"},
      {"[first]\n[second]\nk=1\n", "[second] k=1;"},
      {"k=0\n[s]\nj=1\n", "[] k=0;[s] j=1;"},
      {"k=0\n", "[] k=0;"},
      {"\t  [s]\n \t k \t = \t v\n", "[s] k=v;"},
      {"[s]\r\nk=v\r\nj=w", "[s] k=v j=w;"},
      {"[s]\nk=\xE9t\xE9\n", "[s] k=\xE9t\xE9;"},
      {"[A]\nk=1\n[A]\nk=2\n", "[A] k=1;[A] k=2;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.first), c.second) << "input: " << c.first;
}

TEST_F(IniTest, LookupsTakeTheFirstMatchWithoutCase) {
  WriteBytes(Path("a.ini"), "[Main]\nwidth=640\nwidth=800\n[A]\nx=1\n[A]\ny=2\n");
  IniDocument doc;
  doc.Load(P("a.ini"));
  EXPECT_EQ(doc.GetValue("main", "WIDTH", "none").str(), "640");
  EXPECT_EQ(doc.GetValue("A", "x", "none").str(), "1");
  EXPECT_EQ(doc.GetValue("A", "y", "none").str(), "none");  // only the first [A] is searched
  EXPECT_EQ(doc.GetValue("B", "x", "fb").str(), "fb");
  EXPECT_EQ(doc.fileName.str(), Path("a.ini"));
  EXPECT_EQ(doc.dirty, 0);
  EXPECT_EQ(doc.sections.step, 16);
  EXPECT_EQ(doc.sections.initial, 8);
  EXPECT_EQ(doc.sections[0].pairs.step, 32);

  // A missing file: empty, named, clean.
  doc.Load(P("missing.ini"));
  EXPECT_EQ(doc.sections.count, 0);
  EXPECT_EQ(doc.fileName.str(), Path("missing.ini"));
  EXPECT_EQ(doc.dirty, 0);
}

TEST_F(IniTest, PutChangesTheFirstMatchAndMarksDirty) {
  WriteBytes(Path("p.ini"), "[One]\nA=1\nb=2\nc=3\na=4\n[Two]\nx=1\n[Three]\ny=1\n[Four]\nz=1\n");
  OpenIniFile(P("p.ini"));
  IniDocument& doc = GlobalIniDocument();

  PutIniValue("one", "zz", "");  // a missing key with an empty value changes nothing
  EXPECT_EQ(doc.dirty, 0);
  PutIniValue("new", "k", "");  // ... but leaves the new, empty section
  EXPECT_EQ(doc.dirty, 0);
  EXPECT_EQ(Dump(doc), "[One] A=1 b=2 c=3 a=4;[Two] x=1;[Three] y=1;[Four] z=1;[new];");

  PutIniValue("ONE", "a", "9");  // the first "a"; the stored key keeps its case
  EXPECT_EQ(doc.dirty, 1);
  PutIniValue("One", "b", "");  // deleted: the last pair moves into its place
  EXPECT_EQ(Dump(doc), "[One] A=9 a=4 c=3;[Two] x=1;[Three] y=1;[Four] z=1;[new];");
  PutIniValue("Two", "", "anything");  // deletes the section: the last one moves into its place
  EXPECT_EQ(Dump(doc), "[One] A=9 a=4 c=3;[new];[Three] y=1;[Four] z=1;");
  PutIniValue("Five", "q", "1");
  EXPECT_EQ(GetIniValue("five", "Q", "").str(), "1");

  OpenIniFile("");  // written back, then closed
  EXPECT_EQ(testsupport::ReadFile(Path("p.ini")),
            "[One]\r\nA=9\r\na=4\r\nc=3\r\n[new]\r\n[Three]\r\ny=1\r\n[Four]\r\nz=1\r\n[Five]\r\nq=1\r\n");
  EXPECT_EQ(doc.sections.count, 0);
  EXPECT_TRUE(doc.fileName.Empty());

  // The bare header does not come back on a reload.
  OpenIniFile(P("p.ini"));
  EXPECT_EQ(Dump(doc), "[One] A=9 a=4 c=3;[Three] y=1;[Four] z=1;[Five] q=1;");

  // The same value again still counts as a change and rewrites the file.
  WriteBytes(Path("p.ini"), "[s]\r\nk=v\r\nextra\r\n");
  OpenIniFile(P("p.ini"));
  PutIniValue("s", "k", "v");
  EXPECT_EQ(doc.dirty, 1);
  OpenIniFile("");
  EXPECT_EQ(testsupport::ReadFile(Path("p.ini")), "[s]\r\nk=v\r\n");
}

TEST_F(IniTest, RoundTripsWhatItWrites) {
  WriteBytes(Path("r.ini"), "top=1\n[A]\nk=v  \n[A]\nk=w\n; gone\n[B]\n=empty key\n");
  OpenIniFile(P("r.ini"));
  const std::string first = Dump(GlobalIniDocument());
  PutIniValue("A", "k", "v  ");  // same value, just to write it back
  OpenIniFile(P("r.ini"));       // writes, then reloads the file just written
  EXPECT_EQ(testsupport::ReadFile(Path("r.ini")), "[]\r\ntop=1\r\n[A]\r\nk=v  \r\n[A]\r\nk=w\r\n[B]\r\n=empty key\r\n");
  EXPECT_EQ(Dump(GlobalIniDocument()), first);
}

TEST_F(IniTest, NoFileNoWriteAndPackedDocumentsStayInMemory) {
  OpenIniFile("");
  PutIniValue("s", "k", "v");
  OpenIniFile("");  // a document without a file is never written
  EXPECT_EQ(GlobalIniDocument().sections.count, 0);

  std::string exe = "EXE";
  ASSERT_TRUE(AppendPack(exe, {{"packed.ini", "[s]\r\nk=packed\r\n"}}, false, nullptr));
  WriteBytes(Path("exe"), exe);
  CreatePackResolvers();
  SetPackFiles(P("exe"), P("exe"));
  OpenIniFile("Media/packed.ini");
  EXPECT_EQ(GetIniValue("s", "k", "").str(), "packed");
  EXPECT_EQ(GlobalIniDocument().fileName.view().substr(0, 6), "mem://");
  PutIniValue("s", "k", "changed");
  OpenIniFile("");
  EXPECT_FALSE(testsupport::ReadFile(Path("ErrorLog.txt")).find("ini") != std::string::npos);

  // A name the resolver handed out is read as it is: resolving it again would free its block.
  char name[kMaxPath];
  ASSERT_TRUE(ResolveFileName(DataResolver, "packed.ini", name, true));
  IniDocument doc;
  doc.Load(name);
  EXPECT_EQ(doc.GetValue("s", "k", "").str(), "packed");
}

TEST_F(IniTest, AFailedWriteIsLoggedAndLeavesWhatStood) {
  OpenIniFile(P("no/such/folder/cfg.ini"));
  PutIniValue("s", "k", "v");
  EXPECT_FALSE(GlobalIniDocument().WriteBack());

  // A folder with files stands where the file should go: nothing replaces it.
  ASSERT_EQ(mkdir(Path("busy").c_str(), 0700), 0);
  WriteBytes(Path("busy/inner"), "x");
  OpenIniFile(P("busy"));
  PutIniValue("s", "k", "v");
  OpenIniFile("");
  EXPECT_EQ(testsupport::ReadFile(Path("busy/inner")), "x");

  // A file one of our streams holds is not replaced either.
  WriteBytes(Path("held.ini"), "[s]\r\nk=old\r\n");
  {
    FileStream holder;
    ASSERT_TRUE(holder.Open(Path("held.ini").c_str()));
    OpenIniFile(P("held.ini"));
    PutIniValue("s", "k", "new");
    OpenIniFile("");
  }
  EXPECT_EQ(testsupport::ReadFile(Path("held.ini")), "[s]\r\nk=old\r\n");
  // The document stays dirty after a failed write, so opening the next file tries once more.
  const std::string missing = "can't write ini file " + Path("no/such/folder/cfg.ini") + "\n";
  EXPECT_EQ(testsupport::ReadFile(Path("ErrorLog.txt")), missing + missing + "can't write ini file " + Path("busy") +
                                                             "\ncan't write ini file " + Path("held.ini") + "\n");

  // An empty folder goes, as a created file would replace it.
  ASSERT_EQ(mkdir(Path("empty").c_str(), 0700), 0);
  OpenIniFile(P("empty"));
  PutIniValue("s", "k", "v");
  OpenIniFile("");
  EXPECT_EQ(testsupport::ReadFile(Path("empty")), "[s]\r\nk=v\r\n");

  std::vector<plat::FolderEntry> entries;
  ASSERT_TRUE(plat::ReadFolder(dir_.c_str(), &entries));
  for (const auto& e : entries) EXPECT_EQ(e.name.find(".qvn-"), std::string::npos) << e.name;
}
