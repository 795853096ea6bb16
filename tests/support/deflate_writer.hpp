#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tmacut::testing {

// Writes a zlib stream bit by bit, the way deflate packs them (values least
// significant bit first, codes most significant bit first), so that a test
// can make streams no encoder writes: incomplete codes, symbols past the
// alphabet, distances past the output.
class DeflateWriter {
 public:
  // `window_bits` goes in the zlib header (8 to 15).
  explicit DeflateWriter(int window_bits = 15);

  void bits(uint32_t value, int count);
  void code(uint32_t code, int length);

  // A dynamic block whose literal/length and distance codes have these
  // lengths, each sent by a code-length code of sixteen 4-bit codes (for the
  // lengths 0 to 15). Later symbols are coded by them.
  void dynamic_block(bool final, const std::vector<uint8_t>& literal_lengths,
                     const std::vector<uint8_t>& distance_lengths);
  // A block of the fixed codes.
  void fixed_block(bool final);
  // The header of a dynamic block, up to its code-length code of these
  // nineteen lengths (in symbol order); the lengths follow by `code`.
  void dynamic_header(bool final, int literal_count, int distance_count,
                      const std::vector<uint8_t>& code_length_lengths);

  void literal(int symbol);  // a literal/length symbol by the block's code
  void distance(int symbol, uint32_t extra, int extra_bits);

  // Pads to a byte and appends the Adler-32 of `inflated`.
  std::string zlib(const std::string& inflated);

  // Canonical codes of the lengths (0 where a symbol has none).
  static std::vector<uint32_t> canonical(const std::vector<uint8_t>& lengths);

 private:
  std::string out_;
  uint32_t pending_ = 0;
  int pending_bits_ = 0;
  std::vector<uint8_t> literal_lengths_, distance_lengths_;
  std::vector<uint32_t> literal_codes_, distance_codes_;
};

}  // namespace tmacut::testing
