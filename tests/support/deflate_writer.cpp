/*
 * Builds a zlib stream in memory: `bits` gathers into `pending_`, and full bytes move to `out_`.
 * `fixed_block` and `dynamic_block` write a block's header and set the code tables that `literal`
 * and `distance` look up, so one of them has to come first; `dynamic_header` alone leaves those
 * tables as they were. The caller ends a block by writing symbol 256, and `zlib` closes the
 * stream.
 */
#include "support/deflate_writer.hpp"

#include <zlib.h>

#include <algorithm>

namespace tmacut::testing {

DeflateWriter::DeflateWriter(int window_bits) {
  // The low four bits name deflate, the high four hold the window size less 8. The second byte
  // makes the pair, read big-endian, a multiple of 31: for 15, 0x7800 % 31 is 30, so 0x78 is
  // followed by 1.
  const int method = (window_bits - 8) << 4 | 8;
  out_ += static_cast<char>(method);
  out_ += static_cast<char>((31 - (method << 8) % 31) % 31);
}

void DeflateWriter::bits(uint32_t value, int count) {
  for (int k = 0; k < count; ++k) {
    pending_ |= ((value >> k) & 1u) << pending_bits_;
    if (++pending_bits_ == 8) {
      out_ += static_cast<char>(pending_);
      pending_ = 0;
      pending_bits_ = 0;
    }
  }
}

void DeflateWriter::code(uint32_t code, int length) {
  for (int k = length - 1; k >= 0; --k) bits((code >> k) & 1u, 1);
}

std::vector<uint32_t> DeflateWriter::canonical(const std::vector<uint8_t>& lengths) {
  uint32_t count[16] = {}, next[16] = {};
  for (const uint8_t length : lengths) ++count[length];
  // Symbols without a code must not shift the first code of length 1. Lengths {2, 1, 2} start
  // length 1 at 0 and length 2 at (0 + 1) << 1 = 2, giving codes 10, 0 and 11 in binary.
  count[0] = 0;
  for (int length = 1, value = 0; length < 16; ++length) {
    value = (value + static_cast<int>(count[length - 1])) << 1;
    next[length] = static_cast<uint32_t>(value);
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

void DeflateWriter::dynamic_header(bool final, int literal_count, int distance_count,
                                   const std::vector<uint8_t>& code_length_lengths) {
  static constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
  bits(final ? 1 : 0, 1);
  bits(2, 2);
  bits(static_cast<uint32_t>(literal_count - 257), 5);
  bits(static_cast<uint32_t>(distance_count - 1), 5);
  bits(15, 4);  // all nineteen
  for (const int symbol : kOrder) bits(code_length_lengths[static_cast<size_t>(symbol)], 3);
}

void DeflateWriter::dynamic_block(bool final, const std::vector<uint8_t>& literal_lengths,
                                  const std::vector<uint8_t>& distance_lengths) {
  std::vector<uint8_t> four_bits(19, 0);
  // Sixteen codes of equal length are numbered in symbol order, so the code for a length is the
  // length itself and can be sent as it stands. The repeat symbols 16 to 18 get no code.
  std::fill(four_bits.begin(), four_bits.begin() + 16, uint8_t{4});
  dynamic_header(final, static_cast<int>(literal_lengths.size()),
                 static_cast<int>(distance_lengths.size()), four_bits);
  for (const uint8_t length : literal_lengths) code(length, 4);
  for (const uint8_t length : distance_lengths) code(length, 4);
  literal_lengths_ = literal_lengths;
  distance_lengths_ = distance_lengths;
  literal_codes_ = canonical(literal_lengths_);
  distance_codes_ = canonical(distance_lengths_);
}

void DeflateWriter::fixed_block(bool final) {
  bits(final ? 1 : 0, 1);
  bits(1, 2);
  literal_lengths_.assign(288, 8);
  std::fill(literal_lengths_.begin() + 144, literal_lengths_.begin() + 256, uint8_t{9});
  std::fill(literal_lengths_.begin() + 256, literal_lengths_.begin() + 280, uint8_t{7});
  distance_lengths_.assign(32, 5);
  literal_codes_ = canonical(literal_lengths_);
  distance_codes_ = canonical(distance_lengths_);
}

void DeflateWriter::literal(int symbol) {
  const auto s = static_cast<size_t>(symbol);
  // `at` throws for a symbol beyond the block's lengths; a symbol whose length is 0 writes no
  // bits.
  code(literal_codes_.at(s), literal_lengths_.at(s));
}

void DeflateWriter::distance(int symbol, uint32_t extra, int extra_bits) {
  const auto s = static_cast<size_t>(symbol);
  code(distance_codes_.at(s), distance_lengths_.at(s));
  bits(extra, extra_bits);
}

std::string DeflateWriter::zlib(const std::string& inflated) {
  if (pending_bits_ > 0) bits(0, 8 - pending_bits_);
  const auto adler = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                                   reinterpret_cast<const Bytef*>(inflated.data()),
                                                   static_cast<uInt>(inflated.size())));
  // The checksum goes on a copy, most significant byte first, so `out_` keeps only the header and
  // blocks.
  std::string out = out_;
  for (int k = 0; k < 4; ++k) out += static_cast<char>(adler >> (24 - 8 * k));
  return out;
}

}  // namespace tmacut::testing
