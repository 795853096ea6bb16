#include "slides/png/deflate_rules.hpp"

#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <random>
#include <string>

#include "support/deflate_writer.hpp"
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
  DeflateRules rules;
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

// Each of zlib's rules, as libspng inflates (a window of 32 KiB whatever the
// header declares): which streams zlib refuses, which of those ISA-L refuses
// as well, and the walk failing every stream that only zlib refuses. A row
// that changes with a new ISA-L is a rule the walk must take up or may drop.
TEST(DeflateRules, KeepsEachRuleOfZlibsThatIsalDoesNot) {
  using testing::DeflateWriter;
  const auto zlib_refuses = [](const std::string& stream) {
    z_stream z{};
    inflateInit2(&z, 15);
    std::string out(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int code = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return code != Z_STREAM_END;
  };
  const auto isal_refuses = [](const std::string& stream) {
    inflate_state state;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_ZLIB;
    std::vector<uint8_t> out(1 << 16);
    state.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(stream.data()));
    state.avail_in = static_cast<uint32_t>(stream.size());
    state.next_out = out.data();
    state.avail_out = static_cast<uint32_t>(out.size());
    return isal_inflate(&state) != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH;
  };
  // A complete literal/length code: the bytes in 9 bits, the end of block in
  // 2, lengths 3 and 4 in 3; distances 1 and 2 in a bit each.
  std::vector<uint8_t> literals(259, 9);
  literals[256] = 2;
  literals[257] = literals[258] = 3;
  const std::vector<uint8_t> distances = {1, 1};
  // "ab", then 3 bytes from 2 back, then the end: "ababa".
  const auto ababa = [](DeflateWriter& out) {
    out.literal('a');
    out.literal('b');
    out.literal(257);
  };
  const auto block = [&](std::vector<uint8_t> literal_lengths,
                         std::vector<uint8_t> distance_lengths, auto body,
                         const std::string& inflated = "ababa") {
    DeflateWriter out;
    out.dynamic_block(true, literal_lengths, distance_lengths);
    body(out);
    out.literal(256);
    return out.zlib(inflated);
  };
  std::vector<uint8_t> incomplete_literals = literals;
  incomplete_literals[258] = 0;
  std::vector<uint8_t> oversubscribed = literals;
  oversubscribed['c'] = 8;
  std::vector<uint8_t> without_end = literals;
  without_end[256] = 0;
  std::vector<uint8_t> literals_of_287 = literals;
  literals_of_287.resize(287, 0);
  std::vector<uint8_t> end_only(257, 0);
  end_only[256] = 1;
  const auto fixed = [](auto body) {
    DeflateWriter out;
    out.fixed_block(true);
    body(out);
    out.literal(256);
    return out.zlib("ababa");
  };
  // A code-length code of 16 first, 0 and 18 after, then lengths by them.
  const auto by_repeats = [](auto lengths) {
    DeflateWriter out;
    std::vector<uint8_t> code_length_lengths(19, 0);
    code_length_lengths[16] = 1;
    code_length_lengths[0] = code_length_lengths[18] = 2;
    out.dynamic_header(true, 259, 2, code_length_lengths);
    lengths(out);  // 16 is "0", 0 is "10", 18 is "11"
    return out.zlib("");
  };
  std::vector<uint8_t> four_bits(19, 0);
  std::fill(four_bits.begin(), four_bits.begin() + 15, uint8_t{4});  // 15 lacks a code
  DeflateWriter small_window(8);  // declares 256 bytes; a distance of 300 follows 300 bytes
  std::string three_hundred;
  {
    small_window.fixed_block(true);
    for (int k = 0; k < 300; ++k) {
      three_hundred += static_cast<char>('a' + k % 23);
      small_window.literal('a' + k % 23);
    }
    small_window.literal(265);  // 11 bytes, no extra bit taken
    small_window.bits(0, 1);
    small_window.distance(16, 300 - 257, 7);
    small_window.literal(256);
    three_hundred += three_hundred.substr(0, 11);
  }
  std::string stored = compressed("ababa", 0, Z_DEFAULT_STRATEGY);
  stored[5] ^= 1;  // the stored length's complement
  std::string reserved = compressed("ababa", 9, Z_DEFAULT_STRATEGY);
  reserved[2] |= 6;  // block type 3
  struct Case {
    const char* what;
    std::string stream;
    bool zlib_refuses, isal_refuses;
  };
  const Case cases[] = {
      {"complete codes",
       block(literals, distances,
             [&](auto& out) {
               ababa(out);
               out.distance(1, 0, 0);
             }),
       false, false},
      {"a single distance code of one bit",
       block(
           literals, {1},
           [&](auto& out) {
             out.literal('a');
             out.literal('a');
             out.literal(257);
             out.distance(0, 0, 0);
           },
           "aaaaa"),
       false, false},
      {"distances past a declared window of 256 bytes", small_window.zlib(three_hundred), false,
       false},
      // Only zlib refuses these; the walk fails them.
      {"an incomplete code-length code",
       [&] {
         DeflateWriter out;
         out.dynamic_header(true, 259, 2, four_bits);
         for (const uint8_t length : literals) out.code(length, 4);
         for (const uint8_t length : distances) out.code(length, 4);
         out.code(DeflateWriter::canonical(literals)[256], literals[256]);
         return out.zlib("");
       }(),
       true, false},
      {"an incomplete literal/length code",
       block(incomplete_literals, distances,
             [&](auto& out) {
               ababa(out);
               out.distance(1, 0, 0);
             }),
       true, false},
      {"an incomplete distance code",
       block(literals, {1, 2},
             [&](auto& out) {
               ababa(out);
               out.distance(1, 0, 0);
             }),
       true, false},
      // Refused by both.
      {"a single distance code of one bit, its missing pattern used",
       block(literals, {1},
             [&](auto& out) {
               ababa(out);
               out.code(1, 1);
             }),
       true, true},
      {"a single literal code of one bit, its missing pattern used",
       [&] {
         DeflateWriter out;
         out.dynamic_block(true, end_only, {1});
         out.code(1, 1);
         return out.zlib("");
       }(),
       true, true},
      {"no distance code, and a length", block(literals, {0}, ababa), true, true},
      {"an over-subscribed literal/length code", block(oversubscribed, distances, ababa), true,
       true},
      {"no end-of-block code", block(without_end, distances, ababa), true, true},
      {"287 literal/length codes", block(literals_of_287, distances, ababa), true, true},
      {"the fixed literal/length code 286", fixed([](auto& out) { out.literal(286); }), true, true},
      {"the fixed distance code 30", fixed([](auto& out) {
         out.literal('a');
         out.literal(257);
         out.distance(30, 0, 0);
       }),
       true, true},
      {"a distance past the output", fixed([](auto& out) {
         out.literal('a');
         out.literal(257);
         out.distance(1, 0, 0);
       }),
       true, true},
      {"a repeat of the length before the first", by_repeats([](auto& out) { out.code(0, 1); }),
       true, true},
      {"repeats past the lengths", by_repeats([](auto& out) {
         out.code(3, 2);
         out.bits(127, 7);
         out.code(3, 2);
         out.bits(127, 7);
       }),
       true, true},
      {"a stored length without its complement", stored, true, true},
      {"the reserved block type", reserved, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zlib_refuses(c.stream), c.zlib_refuses) << c.what;
    EXPECT_EQ(isal_refuses(c.stream), c.isal_refuses) << c.what;
    if (c.zlib_refuses && !c.isal_refuses) {
      EXPECT_FALSE(keeps_rules(c.stream, 1)) << c.what;
      EXPECT_FALSE(keeps_rules(c.stream, c.stream.size())) << c.what;
    }
    if (!c.zlib_refuses) {
      EXPECT_TRUE(keeps_rules(c.stream, 1)) << c.what;
    }
  }
  const std::string good = compressed(sample(5000), 9, Z_DEFAULT_STRATEGY);
  EXPECT_FALSE(keeps_rules(good.substr(0, good.size() / 2), 100)) << "cut short";
}

// zlib's rule for the codes: complete, except a single code of one bit for
// literals and distances; the code-length code always complete.
TEST(DeflateRules, CodesAreCompleteOrASingleBit) {
  struct Case {
    const char* what;
    std::vector<uint8_t> lengths;
    DeflateCodeUse use;
    bool accepted;
  };
  using U = DeflateCodeUse;
  const Case cases[] = {
      {"complete", {1, 2, 3, 3}, U::literals, true},
      {"incomplete", {1, 2, 3}, U::distances, false},
      {"over-subscribed", {1, 1, 2}, U::literals, false},
      {"one code of one bit", {0, 1, 0}, U::distances, true},
      {"one code of one bit in the code-length code", {0, 1, 0}, U::code_lengths, false},
      {"no code at all", {0, 0, 0}, U::literals, true},
  };
  for (const Case& c : cases) {
    DeflateRules::Code code;
    EXPECT_EQ(make_deflate_code(c.lengths.data(), c.lengths.size(), c.use, code), c.accepted)
        << c.what;
  }
}

}  // namespace
}  // namespace tmacut
