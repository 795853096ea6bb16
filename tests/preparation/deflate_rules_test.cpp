#include "preparation/deflate_rules.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "support/png_fixtures.hpp"

namespace tmacut {
namespace {

std::string compressed(const std::string& raw, int level, int strategy, int window_bits = 15) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, strategy);
  std::string out(deflateBound(&stream, raw.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Text with repeats near and far, and noise, so that every kind of block and
// long distances occur.
std::string sample(size_t size) {
  std::mt19937 random(7);
  std::string out;
  while (out.size() < size) {
    if (random() % 3 == 0 && out.size() > 40000) {
      out += out.substr(out.size() - 40000 + random() % 20000, 50 + random() % 200);
    } else {
      for (int k = 0; k < 60; ++k) out += static_cast<char>(random() % (k % 2 ? 256 : 8));
    }
  }
  return out;
}

// Walks a zlib stream in pieces of `piece` bytes.
bool keeps_rules(const std::string& zlib, size_t piece) {
  DeflateRules rules(8 + (static_cast<uint8_t>(zlib[0]) >> 4));
  const auto* data = reinterpret_cast<const uint8_t*>(zlib.data());
  for (size_t at = 2; at < zlib.size(); at += piece)
    if (!rules.feed(data + at, std::min(piece, zlib.size() - at))) return false;
  return rules.finish();
}

struct StreamCase {
  const char* what;
  int level, strategy;
};

class DeflateRulesPasses : public ::testing::TestWithParam<StreamCase> {};

// Whatever zlib writes passes, however it is split.
TEST_P(DeflateRulesPasses, WhatZlibWrites) {
  const std::string raw = sample(600000);
  const std::string zlib = compressed(raw, GetParam().level, GetParam().strategy);
  for (const size_t piece : {size_t{1}, size_t{4093}, size_t{262144}, zlib.size()})
    EXPECT_TRUE(keeps_rules(zlib, piece)) << "pieces of " << piece;
}

INSTANTIATE_TEST_SUITE_P(Streams, DeflateRulesPasses,
                         ::testing::Values(StreamCase{"stored", 0, Z_DEFAULT_STRATEGY},
                                           StreamCase{"fastest", 1, Z_DEFAULT_STRATEGY},
                                           StreamCase{"default", 6, Z_DEFAULT_STRATEGY},
                                           StreamCase{"best", 9, Z_DEFAULT_STRATEGY},
                                           StreamCase{"fixed codes", 9, Z_FIXED},
                                           StreamCase{"runs", 9, Z_RLE},
                                           StreamCase{"literals only", 9, Z_HUFFMAN_ONLY}),
                         [](const ::testing::TestParamInfo<StreamCase>& row) {
                           std::string name = row.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// A stream of a tiny block per byte is valid, but ISA-L inflates it slowly:
// it is left to libspng once its blocks are many and small. A stream flushed
// every 64 bytes, or of a few tiny blocks, is walked as usual.
TEST(DeflateRules, ManyTinyBlocksAreLeftToLibspng) {
  const std::string raw = sample(200000);
  const auto flushed_every = [&](size_t every, size_t size) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_FIXED);
    std::string out(size * 4 + 1024, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    for (size_t at = 0; at < size; at += every) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + at));
      stream.avail_in = static_cast<uInt>(std::min(every, size - at));
      deflate(&stream, at + every >= size ? Z_FINISH : Z_BLOCK);
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  };
  EXPECT_FALSE(keeps_rules(flushed_every(1, 20000), 4093));
  EXPECT_TRUE(keeps_rules(flushed_every(1, 1000), 4093));
  EXPECT_TRUE(keeps_rules(flushed_every(64, 200000), 4093));
}

// What zlib refuses, or may refuse, fails.
TEST(DeflateRules, FailsWhatZlibRefuses) {
  const std::string raw = sample(5000);
  std::string good = compressed(raw, 9, Z_DEFAULT_STRATEGY);
  ASSERT_TRUE(keeps_rules(good, 100));
  struct Case {
    std::string what, zlib;
  };
  std::string small_window = compressed(sample(300000), 9, Z_DEFAULT_STRATEGY);
  small_window[0] = 0x28;  // declares a 1 KiB window; its distances reach 32 KiB
  std::string stored = compressed(raw, 0, Z_DEFAULT_STRATEGY);
  stored[5] ^= 1;  // the stored length's complement
  std::string reserved = good;
  reserved[2] |= 6;  // block type 3
  const Case cases[] = {
      {"an incomplete literal code", testing::zlib_with_nine_bit_literals(raw, 257)},
      {"an incomplete literal code of 286 symbols", testing::zlib_with_nine_bit_literals(raw, 286)},
      {"distances past the declared window", small_window},
      {"a stored length without its complement", stored},
      {"the reserved block type", reserved},
      {"cut short", good.substr(0, good.size() / 2)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(keeps_rules(c.zlib, 1)) << c.what;
    EXPECT_FALSE(keeps_rules(c.zlib, c.zlib.size())) << c.what;
  }
}

// zlib's rule for the codes: complete, except a single code of one bit for
// literals and distances; the code-length code always complete.
TEST(DeflateRules, CodesAreCompleteOrASingleBit) {
  struct Case {
    const char* what;
    std::vector<uint8_t> lengths;
    bool single_bit_allowed, accepted;
  };
  const Case cases[] = {
      {"complete", {1, 2, 3, 3}, true, true},
      {"incomplete", {1, 2, 3}, true, false},
      {"over-subscribed", {1, 1, 2}, true, false},
      {"one code of one bit", {0, 1, 0}, true, true},
      {"one code of one bit in the code-length code", {0, 1, 0}, false, false},
      {"no code at all", {0, 0, 0}, true, true},
  };
  for (const Case& c : cases) {
    DeflateRules::Code code;
    EXPECT_EQ(make_deflate_code(c.lengths.data(), c.lengths.size(), c.single_bit_allowed, code),
              c.accepted)
        << c.what;
  }
}

}  // namespace
}  // namespace tmacut
