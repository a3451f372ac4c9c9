// kzpack: appends a pack of files to a copy of any file (an executable, usually), so that the
// runtime's pack resolver finds them there.
//
//   kzpack --base FILE --out FILE [--positive] FILES...
//
// Each file is stored under its name without folders, in Windows-1252 as the runtime spells
// names (a character it lacks becomes '?'). Offsets count back from the end of the
// output unless --positive is given. Never strip a packed executable: strip drops the pack.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/pack_writer.h"
#include "platform/cp1252.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kzpack --base FILE --out FILE [--positive] FILES...\n");
  return 2;
}

bool ReadAll(const std::string& path, std::string* data) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  data->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::string base, out;
  bool positive = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--base" && i + 1 < argc) base = argv[++i];
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--positive") positive = true;
    else if (a.size() > 1 && a[0] == '-' && a[1] == '-') return Usage();
    else paths.push_back(a);
  }
  if (base.empty() || out.empty()) return Usage();

  std::string result;
  if (!ReadAll(base, &result)) {
    std::fprintf(stderr, "kzpack: cannot read %s\n", base.c_str());
    return 1;
  }
  struct stat st;
  mode_t mode = ::stat(base.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644;

  std::vector<PackInput> inputs;
  for (const std::string& path : paths) {
    PackInput in;
    size_t cut = path.find_last_of('/');
    in.name = plat::Utf8ToCp1252(cut == std::string::npos ? path : path.substr(cut + 1));
    if (!ReadAll(path, &in.data)) {
      std::fprintf(stderr, "kzpack: cannot read %s\n", path.c_str());
      return 1;
    }
    inputs.push_back(std::move(in));
  }
  std::string error;
  if (!AppendPack(result, inputs, positive, &error)) {
    std::fprintf(stderr, "kzpack: %s\n", error.c_str());
    return 1;
  }

  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  if (!f.write(result.data(), std::streamsize(result.size())) || !f.flush()) {
    std::fprintf(stderr, "kzpack: cannot write %s\n", out.c_str());
    return 1;
  }
  f.close();
  ::chmod(out.c_str(), mode);
  return 0;
}
