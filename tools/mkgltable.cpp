// Writes the table of OpenGL commands that the platform layer's entry-point lookup answers from:
// for each command of the desktop API in the Khronos registry (gl.xml), the first GL version
// that has it and the extensions that carry it. Run by the build:
//
//   mkgltable /usr/share/khronos-api/gl.xml gl_commands.cpp
//
// Only what the registry says of the desktop API counts: features of api "gl" (their removals
// belong to the core profile, and the context is a compatibility one), extensions supported by
// "gl" or "glcore", and their requirements that name no other API.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Command {
  int version = 0;  // major * 10 + minor; 0 = in no version
  std::set<std::string> extensions;
};

// The value of an attribute in a tag's text, "" when it has none.
std::string Attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  size_t p = tag.find(key);
  if (p == std::string::npos) return "";
  p += key.size();
  size_t end = tag.find('"', p);
  return end == std::string::npos ? "" : tag.substr(p, end - p);
}

// The tag's name: "feature", "/feature", "command", ...
std::string TagName(const std::string& tag) {
  size_t end = 0;
  while (end < tag.size() && tag[end] != ' ' && tag[end] != '/' && tag[end] != '>') ++end;
  if (end == 0 && !tag.empty() && tag[0] == '/') {
    end = 1;
    while (end < tag.size() && tag[end] != ' ' && tag[end] != '>') ++end;
  }
  return tag.substr(0, end);
}

bool HasToken(const std::string& list, const std::string& token) {
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, '|'))
    if (part == token) return true;
  return false;
}

int VersionOf(const std::string& number) {
  int major = 0, minor = 0;
  if (std::sscanf(number.c_str(), "%d.%d", &major, &minor) != 2) return 0;
  return major * 10 + minor;
}

bool Parse(const std::string& xml, std::map<std::string, Command>& commands) {
  enum class Block { None, Feature, Extension } block = Block::None;
  int version = 0;
  std::string extension;
  bool requiring = false;  // inside a <require> of the desktop API
  int features = 0;
  for (size_t p = xml.find('<'); p != std::string::npos; p = xml.find('<', p)) {
    if (xml.compare(p, 4, "<!--") == 0) {
      p = xml.find("-->", p);
      if (p == std::string::npos) return false;
      continue;
    }
    size_t end = xml.find('>', p);
    if (end == std::string::npos) return false;
    std::string tag = xml.substr(p + 1, end - p - 1);
    for (char& ch : tag)
      if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    p = end + 1;
    const std::string name = TagName(tag);
    if (name == "feature") {
      const bool desktop = Attribute(tag, "api") == "gl";
      block = desktop ? Block::Feature : Block::None;
      version = desktop ? VersionOf(Attribute(tag, "number")) : 0;
      if (desktop) ++features;
    } else if (name == "extension") {
      const std::string supported = Attribute(tag, "supported");
      const bool desktop = HasToken(supported, "gl") || HasToken(supported, "glcore");
      block = desktop ? Block::Extension : Block::None;
      extension = Attribute(tag, "name");
      if (tag.back() == '/') block = Block::None;  // an extension without requirements
    } else if (name == "/feature" || name == "/extension") {
      block = Block::None;
      requiring = false;
    } else if (name == "require") {
      const std::string api = Attribute(tag, "api");
      requiring = block != Block::None && (api.empty() || api == "gl") && tag.back() != '/';
    } else if (name == "/require" || name == "remove" || name == "/remove") {
      requiring = false;
    } else if (name == "command" && requiring) {
      const std::string command = Attribute(tag, "name");
      if (command.empty()) continue;
      Command& c = commands[command];
      if (block == Block::Feature) {
        if (c.version == 0 || version < c.version) c.version = version;
      } else {
        c.extensions.insert(extension);
      }
    }
  }
  return features > 0 && !commands.empty();
}

void Write(std::FILE* out, const std::map<std::string, Command>& commands) {
  std::map<std::string, int> index;
  for (const auto& [name, c] : commands)
    for (const std::string& e : c.extensions) index.emplace(e, 0);
  int i = 0;
  for (auto& [name, n] : index) n = i++;

  std::fprintf(out,
               "// Made by tools/mkgltable from the Khronos registry's gl.xml; not to be edited.\n"
               "#include \"platform/gl_commands.h\"\n\n"
               "namespace plat::detail {\n\n"
               "const char* const kGlExtensionNames[] = {\n");
  for (const auto& [name, n] : index) std::fprintf(out, "    \"%s\",\n", name.c_str());
  std::fprintf(out, "};\n\nconst uint16_t kGlCommandExtensions[] = {\n");
  int first = 0;
  std::vector<int> firsts;
  for (const auto& [name, c] : commands) {
    firsts.push_back(first);
    if (c.extensions.empty()) continue;
    std::fprintf(out, "   ");
    for (const std::string& e : c.extensions) std::fprintf(out, " %d,", index[e]);
    std::fprintf(out, "\n");
    first += int(c.extensions.size());
  }
  std::fprintf(out, "    0};\n\nconst GlCommand kGlCommands[] = {\n");
  size_t k = 0;
  for (const auto& [name, c] : commands)
    std::fprintf(out, "    {\"%s\", %d, %d, %d},\n", name.c_str(), c.version, firsts[k++],
                 int(c.extensions.size()));
  std::fprintf(out, "};\n\nconst int kGlCommandCount = %d;\n\n}  // namespace plat::detail\n",
               int(commands.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkgltable GL_XML OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkgltable: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, Command> commands;
  if (!Parse(text.str(), commands)) {
    std::fprintf(stderr, "mkgltable: %s holds no OpenGL features\n", argv[1]);
    return 1;
  }
  const std::string temp = std::string(argv[2]) + ".part";
  std::FILE* out = std::fopen(temp.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "mkgltable: cannot write %s\n", temp.c_str());
    return 1;
  }
  Write(out, commands);
  if (std::fclose(out) != 0 || std::rename(temp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "mkgltable: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
