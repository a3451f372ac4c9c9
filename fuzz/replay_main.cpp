// Runs a fuzz target outside libFuzzer: its seeds, then every file named on the command line
// (folders are read recursively, in name order). `--write-seeds DIR` writes the seeds as files
// for a fuzzing run to start from.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_target.h"

namespace fs = std::filesystem;

namespace {

int RunOne(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool ReadFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    fs::create_directories(argv[2]);
    std::vector<std::string> seeds = FuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(fs::path(argv[2]) / ("seed" + std::to_string(i)), std::ios::binary);
      out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
      if (!out) return 1;
    }
    return 0;
  }
  size_t runs = 0;
  for (const std::string& seed : FuzzSeeds()) {
    RunOne(seed);
    ++runs;
  }
  for (int a = 1; a < argc; ++a) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(argv[a], ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(argv[a]))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
          files.push_back(entry.path());
      std::sort(files.begin(), files.end());
    } else if (fs::exists(argv[a], ec)) {
      files.push_back(argv[a]);
    }
    for (const fs::path& file : files) {
      std::string bytes;
      if (!ReadFile(file, bytes)) {
        std::fprintf(stderr, "can't read %s\n", file.c_str());
        return 1;
      }
      std::fprintf(stderr, "replay %s\n", file.c_str());
      RunOne(bytes);
      ++runs;
    }
  }
  std::printf("%zu inputs replayed\n", runs);
  return 0;
}
