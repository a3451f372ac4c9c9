// File channels: a program of reads and seeks (the first bytes of the input) runs over the rest
// of the input as a disk file on one channel and as a packed "mem://" copy on another. Both give
// the same values and positions; they differ only where a read asks for more bytes than are
// left, which a block delivers in part and a disk file refuses (and the program ends).
#include <cstring>

#include "core/error_state.h"
#include "files/file_channels.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"

namespace {

struct Outcome {
  double number = 0;
  std::string text;
  int ends = 0, error = 0;
  int32_t position = 0;
  bool atEnd = false;
  bool operator==(const Outcome& o) const {
    return (number == o.number || (number != number && o.number != o.number)) && text == o.text &&
           ends == o.ends && error == o.error && position == o.position && atEnd == o.atEnd;
  }
};

// Bytes the read of kind op needs (0: a line or no read).
int Needs(int op, int param) {
  static const int widths[] = {1, 1, 2, 2, 4, 4, 8};
  if (op < 7) return widths[op];
  if (op == 7) return param * 3 + 1;
  return 0;
}

Outcome Run(uint32_t ch, int op, int param) {
  Outcome o;
  fuzzfiles::g_ends = 0;
  g_errorState.code = 0;
  int32_t i = 0;
  double d = 0;
  RtString t;
  switch (op) {
    case 0: ReadChannelInt8(ch, i); break;
    case 1: ReadChannelUInt8(ch, i); break;
    case 2: ReadChannelInt16(ch, i); break;
    case 3: ReadChannelUInt16(ch, i); break;
    case 4: ReadChannelInt32(ch, i); break;
    case 5: ReadChannelFloat(ch, d); break;
    case 6: ReadChannelDouble(ch, d); break;
    case 7: ReadChannelBytes(ch, t, param * 3 + 1); break;
    case 8: ReadChannelLine(ch, t); break;
    case 9: ReadChannelLineNumber(ch, d); break;
    case 10: ReadChannelLineInt(ch, i); break;
    case 11: SeekFileChannel(ch, (param / 3) * 7 - 10, param % 3 - 1); break;
    default: ReadChannelBytes(ch, t, 0); break;
  }
  o.number = op == 5 || op == 6 || op == 9 ? d : i;
  o.text.assign(t.data, t.length);
  o.ends = fuzzfiles::g_ends;
  o.error = g_errorState.code;
  o.position = GetFileChannelPosition(ch);
  o.atEnd = IsFileChannelAtEnd(ch);
  return o;
}

std::string Input(const std::string& program, const std::string& file) {
  return char(program.size()) + program + file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzfiles::RecordEnds();
  const size_t ops = std::min<size_t>(data[0] % 32, size - 1);
  const std::string program(reinterpret_cast<const char*>(data) + 1, ops);
  const std::string file(reinterpret_cast<const char*>(data) + 1 + ops, size - 1 - ops);

  const std::string disk = fuzzfiles::WriteFile("channel.bin", file);
  std::string exe = "EXE";
  FUZZ_CHECK(AppendPack(exe, {{"packed.bin", file}}, true, nullptr));
  const std::string exePath = fuzzfiles::WriteFile("exe", exe);
  CreatePackResolvers();
  SetPackFiles(RtString(exePath.c_str()), RtString(exePath.c_str()));
  FUZZ_CHECK(OpenFileChannel(0, RtString(disk.c_str()), 1));
  FUZZ_CHECK(OpenFileChannel(1, RtString(fuzzfiles::PathOf("none/packed.bin").c_str()), 1));
  FUZZ_CHECK(FileChannel(0).size == int64_t(file.size()) && FileChannel(1).size == int64_t(file.size()));

  for (unsigned char code : program) {
    const int op = code & 15, param = code >> 4;
    const int64_t before = FileChannel(0).position, left = FileChannel(0).size - before;
    const Outcome a = Run(0, op, param);
    const Outcome b = Run(1, op, param);
    if (a == b) continue;
    // Only a read of more bytes than are left: the disk file ends the program with error 3 and
    // stays where it was, the block delivers what it has.
    FUZZ_CHECK(Needs(op, param) > left && left > 0);
    FUZZ_CHECK(a.ends == 1 && a.error == 3 && a.position == int32_t(before));
    FUZZ_CHECK(b.ends == 0 && b.error == 0 && b.atEnd);
    break;
  }
  CloseAllFileChannels();
  DestroyPackResolvers();
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  const std::string numbers("\x01\x80\xFF\x7F\x00\x00\x80\x3F\x00\x00\x00\x00\x00\x00\xF0\x3F", 16);
  return {Input(std::string("\x00\x01\x02\x03\x04\x05\x06", 7), numbers),
          Input("\x08\x08\x09\x0A\x08", "1\r\n\r\n  3.5xyz\n42abc\nlast"),
          Input("\x07\x17\x37\x0B\x3B\x5B\x0C", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
          Input("\x04\x04\x04", "abcdef"), Input("\x08", std::string(2000, 'q') + "\r\nz"),
          Input("\x00", "")};
}
