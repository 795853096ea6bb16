#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tmacut {

// Walks a raw deflate stream, piece by piece as it arrives, and tells whether
// it keeps the rules of zlib's inflate that ISA-L's does not: each dynamic
// block's codes complete (zlib allows an incomplete code only when it is a
// single code of one bit, or no code at all, for literals and distances), and
// no bit pattern decoded that its code leaves out. Every other rule (codes
// over-subscribed, symbols past an alphabet, distances past the output,
// stored lengths, repeats in a code's lengths, the reserved block type) ISA-L
// keeps itself; tests/slides/png/deflate_rules_test.cpp shows each.
//
// A code's completeness is read from its block's header; the symbols between
// are walked only to find where the block ends: several literals, or a length
// with its extra bits, or a distance with its own, a table look-up each. No
// output is written, and no lengths or distances are added up.
//
// It is conservative: a stream it passes is one zlib inflates to what ISA-L
// gives; a stream it fails goes to libspng, which says what is wrong. It also
// fails a stream of far more blocks than any encoder makes (past 1024 blocks,
// fewer than 16 bytes of stream a block): ISA-L sets up each block at a cost
// that a block a byte makes 35 times libspng's; libspng inflates it.
class DeflateRules {
 public:
  DeflateRules() = default;
  // The current block's codes point into the object itself.
  DeflateRules(const DeflateRules&) = delete;
  DeflateRules& operator=(const DeflateRules&) = delete;

  // The next bytes of the stream; false once the stream has broken a rule.
  bool feed(const uint8_t* data, size_t size);

  // At the end of the input: whether the final block ended and no rule was
  // broken. Bytes after the final block (the Adler-32) are not looked at.
  bool finish();

  // A dynamic or fixed code: lengths per symbol, with a table for codes of
  // up to kFastBits bits and the canonical counts for the rest.
  struct Code {
    static constexpr int kFastBits = 10;
    std::vector<uint16_t> fast;  // symbol << 4 | length, or 0 for a longer code
    uint16_t count[16] = {};
    uint32_t first[16] = {};        // each length's first canonical code
    uint16_t offset[16] = {};       // and its first place in `symbols`
    std::vector<uint16_t> symbols;  // in canonical order
    // For each kFastBits bits of stream, the bits to pass over and what they
    // hold (see deflate_rules.cpp); 0 where the symbol must be decoded.
    std::vector<uint16_t> skip;
  };

 private:
  enum class Step { block_header, stored, coded, done, broken };

  bool walk(bool at_end);
  bool bits_left(size_t count) const;
  void refill();
  uint32_t take(int count);
  int decode(const Code& code);
  int decode_long(const Code& code);
  bool read_block_header();
  bool read_dynamic_codes();
  bool walk_stored(bool at_end);
  bool walk_coded(bool at_end);
  bool walk_symbol();

  std::vector<uint8_t> buffer_;
  size_t byte_ = 0;     // the next byte to read into bits_
  size_t dropped_ = 0;  // bytes of the stream dropped from the buffer's front
  uint64_t bits_ = 0;
  int bit_count_ = 0;
  bool overrun_ = false;
  Step step_ = Step::block_header;
  bool final_block_ = false;
  uint32_t stored_left_ = 0;
  uint64_t blocks_ = 0;
  Code literals_, distances_;  // a dynamic block's codes
  // The codes the current block decodes with: a dynamic block's own, or the
  // fixed codes, built once for every stream.
  const Code* literal_code_ = &literals_;
  const Code* distance_code_ = &distances_;
};

// What a code codes: a dynamic block's code lengths, its literals and
// lengths, or its distances.
enum class DeflateCodeUse { code_lengths, literals, distances };

// Whether lengths make a code zlib accepts for that use (a code of literals or
// distances may be a single code of one bit, or none) and, if so, the code.
bool make_deflate_code(const uint8_t* lengths, size_t count, DeflateCodeUse use,
                       DeflateRules::Code& code);

}  // namespace tmacut
