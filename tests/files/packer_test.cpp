#include <lzo/lzo1x.h>
#include <malloc.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/packer.h"
#include "tests/files/files_test_util.h"

using filestest::Bytes;

namespace {

std::string Output(const PackerState& s) {
  return std::string(reinterpret_cast<const char*>(s.output), size_t(s.outputLength));
}

std::string Pack(int mode, const std::string& in) {
  auto s = PackerState::Create(mode);
  int32_t n = s->Pack(reinterpret_cast<const uint8_t*>(in.data()), int32_t(in.size()));
  EXPECT_EQ(n, s->outputLength);
  return Output(*s);
}

// The unpacked bytes, or "<0>" when the state reports 0 bytes.
std::string Unpack(int mode, const std::string& in) {
  auto s = PackerState::Create(mode);
  int32_t n = s->Unpack(in.data(), int32_t(in.size()));
  EXPECT_EQ(n, s->outputLength);
  return n == 0 ? "<0>" : Output(*s);
}

// Mixed test data: runs, repeated words and noise.
std::string Sample(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "\r\n", "0000000000"};
  std::string s;
  while (s.size() < n) {
    switch (rng() % 4) {
      case 0: s += words[rng() % 6]; break;
      case 1: s.append(rng() % 40, char(rng())); break;
      default:
        for (int k = rng() % 16; k > 0; --k) s += char(rng());
    }
  }
  s.resize(n);
  return s;
}

struct Item {
  bool match;
  int length;    // match length
  int distance;  // match distance
};

// The items of an own-form stream up to its end item.
std::vector<Item> Items(const std::string& s) {
  std::vector<Item> items;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t flag = uint8_t(s[i++]);
    for (int k = 0; k < 8 && i < s.size(); ++k) {
      if (!(flag & (0x80 >> k))) {
        items.push_back({false, 1, 0});
        ++i;
        continue;
      }
      uint8_t b0 = uint8_t(s[i++]);
      if (b0 == 0) return items;
      uint8_t b1 = uint8_t(s[i++]);
      items.push_back({true, (b0 & 15) + 2, (b0 >> 4) * 128 + b1});
    }
  }
  return items;
}

}  // namespace

TEST(Packer, OwnFormVectors) {
  EXPECT_EQ(Pack(0, std::string(10, 'x')), Bytes({0x60, 'x', 0x07, 0x01, 0x00}));
  EXPECT_EQ(Unpack(0, Bytes({0x60, 'x', 0x07, 0x01, 0x00})), std::string(10, 'x'));

  // Eight literals fill the group: the end item needs a group of its own.
  EXPECT_EQ(Pack(0, "abcdefgh"), Bytes({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFF, 0x00}));
  EXPECT_EQ(Unpack(0, Bytes({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFF, 0x00})), "abcdefgh");

  // Two literals and a match of 6 at distance 2 repeat them to 8 bytes.
  EXPECT_EQ(Unpack(0, Bytes({0x30, 'a', 'b', 0x04, 0x02, 0x00})), "abababab");

  // 0x13 0x05: length 5 at distance 133.
  std::string lead = Sample(133, 1);
  std::string stream;
  for (size_t k = 0; k < lead.size(); k += 8) {
    stream += char(0);
    stream += lead.substr(k, 8);
  }
  // 133 = 16 * 8 + 5: the last group holds 5 literals, then the match and the end item.
  stream[stream.size() - 6] = char(0x06);
  stream += Bytes({0x13, 0x05, 0x00});
  EXPECT_EQ(Unpack(0, stream), lead + lead.substr(0, 5));

  // Short inputs.
  EXPECT_EQ(Pack(0, ""), Bytes({0x80, 0x00}));
  EXPECT_EQ(Pack(0, "q"), Bytes({0x40, 'q', 0x00}));
  EXPECT_EQ(Pack(0, "qr"), Bytes({0x20, 'q', 'r', 0x00}));
}

TEST(Packer, OwnFormTieKeepsTheNewestCandidate) {
  // At the last "abc" both earlier ones match 3 bytes: the newest (distance 4) is taken.
  EXPECT_EQ(Pack(0, "abcQabcRabc"), Bytes({0x0B, 'a', 'b', 'c', 'Q', 0x01, 0x04, 'R', 0x01, 0x04, 0x00}));
}

TEST(Packer, OwnFormScansTheWindowWhenABucketIsFull) {
  // "abcdefghijklmnop" early on, then 20 "ab" pairs with short matches fill the bucket: only the
  // scan of the whole window still finds the long match at its start.
  std::string in = "abcdefghijklmnopqrstuvwxyz";
  for (int k = 0; k < 20; ++k) in += std::string("ab") + char('0' + k % 10) + char('A' + k);
  const size_t at = in.size();
  in += "abcdefghijklmnopq";
  std::string packed = Pack(0, in);
  std::vector<Item> items = Items(packed);
  ASSERT_FALSE(items.empty());
  EXPECT_TRUE(items.back().match);
  EXPECT_EQ(items.back().length, 17);
  EXPECT_EQ(items.back().distance, int(at));
  EXPECT_EQ(Unpack(0, packed), in);
}

TEST(Packer, LzoFormVectors) {
  EXPECT_EQ(Pack(1, "abc"), Bytes({3, 0, 0, 0, 20, 'a', 'b', 'c', 17, 0, 0}));
  EXPECT_EQ(Unpack(1, Bytes({3, 0, 0, 0, 20, 'a', 'b', 'c', 17, 0, 0})), "abc");
  // A length word larger than the contents gives the contents; a smaller one fails.
  EXPECT_EQ(Unpack(1, Bytes({100, 0, 0, 0, 20, 'a', 'b', 'c', 17, 0, 0})), "abc");
  EXPECT_EQ(Unpack(1, Bytes({2, 0, 0, 0, 20, 'a', 'b', 'c', 17, 0, 0})), "<0>");
  EXPECT_EQ(Pack(1, ""), Bytes({0, 0, 0, 0, 17, 0, 0}));
}

TEST(Packer, RoundTrips) {
  for (size_t n : {0u, 1u, 2u, 3u, 17u, 18u, 2047u, 2048u, 2049u, 100000u}) {
    for (std::string in : {Sample(n, unsigned(n)), std::string(n, 'z')}) {
      for (int mode : {0, 1}) {
        std::string packed = Pack(mode, in);
        // Unpack from an exact-size heap copy so that any read past the end is caught.
        std::vector<char> exact(packed.begin(), packed.end());
        auto s = PackerState::Create(mode);
        int32_t got = s->Unpack(exact.data(), int32_t(exact.size()));
        ASSERT_EQ(got, int32_t(n)) << "mode " << mode << " n " << n;
        EXPECT_TRUE(n == 0 || std::memcmp(s->output, in.data(), n) == 0) << "mode " << mode << " n " << n;
      }
    }
  }
}

TEST(Packer, DamagedStreamsGiveNothing) {
  std::string in = Sample(5000, 7);
  std::string own = Pack(0, in), lzo = Pack(1, in);
  // Every cut of either stream.
  for (size_t cut : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), own.size() / 2, own.size() - 1})
    EXPECT_EQ(Unpack(0, own.substr(0, cut)), "<0>") << cut;
  for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(5), lzo.size() / 2, lzo.size() - 1})
    EXPECT_EQ(Unpack(1, lzo.substr(0, cut)), "<0>") << cut;

  // A match before the first byte; a length word that no stream of this size can fill.
  EXPECT_EQ(Unpack(0, Bytes({0x40, 'a', 0x07, 0x02, 0x00})), "<0>");
  EXPECT_EQ(Unpack(0, Bytes({0x80, 0x10})), "<0>");
  EXPECT_EQ(Unpack(1, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 17, 0, 0})), "<0>");
  EXPECT_EQ(Unpack(1, Bytes({0xFF, 0xFF, 0xFF, 0x7F, 17, 0, 0})), "<0>");
  EXPECT_EQ(Unpack(1, Bytes({0x00, 0x00, 0x10, 0x00, 0xFF, 0xFF, 0xFF})), "<0>");

  // Random damage must never crash or read outside the input (the sanitizers watch).
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    for (int mode : {0, 1}) {
      std::string s = mode ? lzo : own;
      for (int k = 0; k < 4; ++k) s[4 + rng() % (s.size() - 4)] = char(rng());
      std::vector<char> exact(s.begin(), s.begin() + long(rng() % s.size() + 1));
      auto st = PackerState::Create(mode);
      int32_t n = st->Unpack(exact.data(), int32_t(exact.size()));
      EXPECT_EQ(n, st->outputLength);
    }
  }
}

// A length word far beyond what its stream could back gets a block of what the stream
// produces; a stream that cannot be unpacked under it gets none. Every stream gives what the
// library's own decompressor gives.
TEST(Packer, LzoOutputIsSizedByTheStream) {
  auto le = [](uint32_t v) { return Bytes({int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255), int(v >> 24)}); };
  const std::string hello = "hello hello hello";
  std::string stream = Pack(1, hello).substr(4);
  auto s = PackerState::Create(1);
  ASSERT_EQ(s->Unpack((le(20000000) + stream).data(), int32_t(stream.size() + 4)), 17);
  EXPECT_EQ(Output(*s), hello);
  EXPECT_LT(malloc_usable_size(s->output), 1024u);

  // A literal run longer than the stream behind it, under a length word of 12 MB.
  std::string runOut = le(12000000) + std::string(50000, '\0') + Bytes({1, 'a'});
  EXPECT_EQ(s->Unpack(runOut.data(), int32_t(runOut.size())), 0);
  EXPECT_LT(malloc_usable_size(s->output), 1024u);

  // More than the length word allows fails; so does a stream that goes on behind its end.
  std::string exact = Pack(1, hello);
  EXPECT_EQ(Unpack(1, le(16) + exact.substr(4)), "<0>");
  EXPECT_EQ(Unpack(1, exact), hello);
  EXPECT_EQ(Unpack(1, exact + "x"), "<0>");

  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    std::string in = Sample(1 + rng() % 3000, unsigned(round));
    std::string packed = Pack(1, in);
    if (round % 2) packed[4 + rng() % (packed.size() - 4)] = char(rng());
    const uint32_t length = uint32_t(in.size()) + (round % 3 == 0 ? 100 : round % 3 == 1 ? 2000000 : 0);
    std::string block = le(length) + packed.substr(4);
    std::vector<unsigned char> reference(length);
    lzo_uint got = length;
    int rc = lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(block.data()) + 4,
                                   block.size() - 4, reference.data(), &got, nullptr);
    std::string want = rc == LZO_E_OK && got > 0 ? std::string(reference.begin(), reference.begin() + long(got)) : "<0>";
    ASSERT_EQ(Unpack(1, block), want) << round;
  }
}

// Appending grows the output block geometrically.
TEST(Packer, OwnOutputGrowsGeometrically) {
  auto s = PackerState::Create(0);
  int moves = 0;
  const uint8_t* last = nullptr;
  for (int i = 0; i < 1 << 20; ++i) {
    s->AppendOutput(uint8_t(i));
    if (s->output != last) {
      ++moves;
      last = s->output;
    }
  }
  EXPECT_EQ(s->outputLength, 1 << 20);
  EXPECT_LT(moves, 20);
  EXPECT_EQ(s->output[12345], uint8_t(12345));
  EXPECT_EQ(s->ring[(s->ringPosition - 1) & 2047], uint8_t((1 << 20) - 1));
}

TEST(Packer, ResetKeepsNothingAndOutputCanBeTaken) {
  auto s = PackerState::Create(1);
  ASSERT_GT(s->Pack(reinterpret_cast<const uint8_t*>("hello"), 5), 0);
  uint8_t* taken = s->TakeOutput();
  EXPECT_EQ(s->output, nullptr);
  EXPECT_EQ(s->outputLength, 0);
  std::free(taken);
  s->AppendOutput('a');
  EXPECT_EQ(s->outputLength, 1);
  EXPECT_EQ(s->ringPosition, 1);
  s->Reset();
  EXPECT_EQ(s->output, nullptr);
  EXPECT_EQ(s->ringPosition, 0);
}
