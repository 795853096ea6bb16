/*
 * Walks a deflate stream without producing its output and tells whether it keeps the format's
 * rules. feed adds input and goes as far as whole headers and symbols allow; finish walks the rest
 * and demands that the final block has ended. Between calls, step_ holds the place in the stream,
 * and bits_, bit_count_ and byte_ the place in the input. output_ counts the bytes the stream
 * would have produced, against which distances are checked. A broken stream stays broken.
 */
#include "preparation/deflate_rules.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tmacut {

namespace {

// A dynamic block's header is read whole once this many bytes are at hand
// (its longest is about 570); a symbol with its extra bits and distance once
// 8 are.
constexpr size_t kHeaderBytes = 1024;
// The longest case is 15 + 5 bits for a length and 15 + 13 for a distance: 48 bits, or 6 bytes.
constexpr size_t kSymbolBytes = 8;

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 266 has base 13 and one
// extra bit, so it means 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbol 10 has base 33 and four extra bits: 33 to 48.
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header lists the lengths; those it leaves off at the end stay 0.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// A stream of more blocks than kFewBlocks, fewer than kLeastBlockBytes of
// output a block, is left to libspng (ISA-L is slow on it).
constexpr uint64_t kFewBlocks = 1024, kLeastBlockBytes = 16;

// Huffman codes arrive with their highest bit first, while bits_ is read from its lowest, so table
// indexes need the code turned round: 110 becomes 011.
uint32_t reversed(uint32_t code, int length) {
  uint32_t out = 0;
  for (int k = 0; k < length; ++k, code >>= 1) out = out << 1 | (code & 1);
  return out;
}

// The canonical code of `lengths`, whether complete or not.
void build_code(const uint8_t* lengths, size_t count, DeflateRules::Code& code) {
  constexpr int kFast = DeflateRules::Code::kFastBits;
  std::fill(std::begin(code.count), std::end(code.count), uint16_t{0});
  for (size_t s = 0; s < count; ++s) ++code.count[lengths[s]];
  // Length 0 marks an unused symbol, which must not shift the offsets or the first codes.
  code.count[0] = 0;
  uint16_t offset[16] = {};
  for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + code.count[len];
  // Copied before the next loop advances `offset`, since decode_long needs where each length
  // starts.
  std::copy(std::begin(offset), std::end(offset), std::begin(code.offset));
  code.symbols.assign(count, 0);
  for (size_t s = 0; s < count; ++s)
    if (lengths[s] != 0) code.symbols[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  code.fast.assign(size_t{1} << kFast, 0);
  uint32_t next[16] = {};
  uint32_t value = 0;
  // The first code of each length follows from the shorter ones. Lengths 2, 1, 3, 3 give first
  // codes 0, 2 and 6, so the symbols get 10, 0, 110 and 111.
  for (int len = 1; len < 16; ++len) {
    next[len] = code.first[len] = value;
    value = (value + code.count[len]) << 1;
  }
  for (size_t s = 0; s < count; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const uint32_t canonical = next[len]++;
    if (len > kFast) continue;
    // A short code fills each slot whose low bits equal it, whatever bits follow. An entry holds
    // the symbol above four bits of length; as the length is at least 1, an entry of 0 means that
    // no short code matches.
    for (uint32_t at = reversed(canonical, len); at < (1u << kFast); at += 1u << len)
      code.fast[at] = static_cast<uint16_t>(s << 4 | static_cast<uint32_t>(len));
  }
}

// The fixed literal/length and distance codes of block type 1.
struct FixedCodes {
  DeflateRules::Code literals, distances;
};

FixedCodes fixed_codes() {
  FixedCodes fixed;
  uint8_t lengths[288];
  std::fill(lengths, lengths + 144, uint8_t{8});
  std::fill(lengths + 144, lengths + 256, uint8_t{9});
  std::fill(lengths + 256, lengths + 280, uint8_t{7});
  std::fill(lengths + 280, lengths + 288, uint8_t{8});
  build_code(lengths, 288, fixed.literals);
  std::fill(lengths, lengths + 30, uint8_t{5});
  // Thirty codes of 5 bits leave two patterns unused. make_deflate_code would refuse such an
  // incomplete code, so build_code is called directly; decode gives -1 for the two.
  build_code(lengths, 30, fixed.distances);
  return fixed;
}

}  // namespace

bool make_deflate_code(const uint8_t* lengths, size_t count, bool single_bit_allowed,
                       DeflateRules::Code& code) {
  int per_length[16] = {};
  for (size_t s = 0; s < count; ++s) ++per_length[lengths[s]];
  int longest = 0;
  for (int len = 1; len < 16; ++len)
    if (per_length[len] > 0) longest = len;
  // `left` is the number of codes still free at each length. Lengths 2, 1, 3, 3 go 1, 1, 0:
  // complete. Three codes of length 1 give 2 - 3 = -1 and are refused.
  int left = 1;
  for (int len = 1; len < 16; ++len) {
    left = 2 * left - per_length[len];
    if (left < 0) return false;  // over-subscribed
  }
  // zlib's rule: a code with no symbols is kept (using it fails); an
  // incomplete one only where a single one-bit code may stand alone.
  if (longest > 0 && left > 0 && !(single_bit_allowed && longest == 1)) return false;
  build_code(lengths, count, code);
  return true;
}

DeflateRules::DeflateRules(int window_bits) : window_(uint64_t{1} << window_bits) {}

// Drops the bytes already taken in before adding new ones, so the buffer holds the unread tail.
// True means only that no rule is broken so far.
bool DeflateRules::feed(const uint8_t* data, size_t size) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(byte_));
  byte_ = 0;
  buffer_.insert(buffer_.end(), data, data + size);
  return walk(false);
}

bool DeflateRules::finish() {
  return walk(true) && step_ == Step::done;
}

bool DeflateRules::bits_left(size_t count) const {
  return static_cast<size_t>(bit_count_) + 8 * (buffer_.size() - byte_) >= count;
}

void DeflateRules::refill() {
  // The word may also set bits above the new bit_count_. They belong to bytes not yet counted, and
  // a later refill ORs the same values over them. With 13 bits held, 6 bytes are counted: 13 + 48
  // = 61, which is also 13 | 56.
  if constexpr (std::endian::native == std::endian::little) {
    if (byte_ + 8 <= buffer_.size()) {
      uint64_t word;
      std::memcpy(&word, buffer_.data() + byte_, 8);
      bits_ |= word << bit_count_;
      byte_ += static_cast<size_t>(63 - bit_count_) >> 3;
      bit_count_ |= 56;
      return;
    }
  }
  // Byte by byte near the end of the buffer, and on big-endian machines.
  while (bit_count_ <= 56 && byte_ < buffer_.size()) {
    bits_ |= uint64_t{buffer_[byte_++]} << bit_count_;
    bit_count_ += 8;
  }
}

uint32_t DeflateRules::take(int count) {
  if (bit_count_ < count) {
    refill();
    // Running short yields 0 and sets overrun_, so callers can take several fields and check once.
    if (bit_count_ < count) {
      overrun_ = true;
      return 0;
    }
  }
  const auto value = static_cast<uint32_t>(bits_ & ((uint64_t{1} << count) - 1));
  bits_ >>= count;
  bit_count_ -= count;
  return value;
}

// The next symbol of `code`, or -1 for a bit pattern no symbol has.
int DeflateRules::decode(const Code& code) {
  if (bit_count_ < 15) refill();
  const uint16_t entry = code.fast[bits_ & ((1u << Code::kFastBits) - 1)];
  // The length test matters near the end of input, where missing bits read as 0 and could match a
  // code that is not there.
  if (entry != 0 && (entry & 15) <= bit_count_) {
    bits_ >>= entry & 15;
    bit_count_ -= entry & 15;
    return entry >> 4;
  }
  return decode_long(code);
}

// A code longer than the table's: the next 15 bits in canonical order, then
// each length's range of codes in turn.
int DeflateRules::decode_long(const Code& code) {
  const auto next = static_cast<uint32_t>(bits_ & 0x7fff);
  uint32_t canonical = 0;
  for (int k = 0; k < 15; ++k) canonical = canonical << 1 | ((next >> k) & 1);
  for (int len = 1; len < 16; ++len) {
    const uint32_t value = canonical >> (15 - len);
    // Unsigned subtraction makes one comparison check both ends of the range: a value below
    // first[len] wraps to a huge number.
    if (value - code.first[len] < code.count[len]) {
      if (len > bit_count_) break;
      bits_ >>= len;
      bit_count_ -= len;
      return code.symbols[code.offset[len] + value - code.first[len]];
    }
  }
  // With fewer than 15 bits held, the failure may come from missing input, so it counts as an
  // overrun.
  overrun_ = overrun_ || bit_count_ < 15;
  return -1;
}

bool DeflateRules::walk(bool at_end) {
  while (step_ != Step::done && step_ != Step::broken) {
    bool going = true;
    switch (step_) {
      case Step::block_header:
        // Waits for a whole header, because reading one cannot be resumed halfway. At the end of
        // input it is tried with what is there.
        if (!at_end && !bits_left(8 * kHeaderBytes)) return true;
        going = read_block_header();
        break;
      case Step::stored:
        going = walk_stored(at_end);
        if (going && stored_left_ > 0) return true;  // more to come
        break;
      case Step::coded:
        going = walk_coded(at_end);
        // Still in the coded step means that the buffer ran low, not that the block ended.
        if (going && step_ == Step::coded) return true;
        break;
      default:
        break;
    }
    if (!going || overrun_) step_ = Step::broken;
  }
  return step_ != Step::broken;
}

bool DeflateRules::read_block_header() {
  // Block 1025 is refused if the blocks before it gave fewer than 16 * 1025 = 16400 bytes.
  if (++blocks_ > kFewBlocks && output_ < kLeastBlockBytes * blocks_) return false;
  final_block_ = take(1) == 1;
  const uint32_t type = take(2);
  if (type == 0) {
    // Input is loaded in whole bytes, so the remainder modulo 8 is what is left of the current
    // byte; stored data starts at the next one.
    take(bit_count_ % 8);
    const uint32_t length = take(16), complement = take(16);
    // The second field must be the first with all bits flipped: 5 goes with 0xfffa.
    if (overrun_ || (length ^ 0xffff) != complement) return false;
    stored_left_ = length;
    output_ += length;
    step_ = Step::stored;
    return true;
  }
  if (type == 1) {
    // Built once: a stream of a tiny fixed block per byte would otherwise
    // build them a million times.
    static const FixedCodes fixed = fixed_codes();
    literal_code_ = &fixed.literals;
    distance_code_ = &fixed.distances;
    step_ = Step::coded;
    return true;
  }
  if (type == 2 && read_dynamic_codes()) {
    literal_code_ = &literals_;
    distance_code_ = &distances_;
    step_ = Step::coded;
    return true;
  }
  return false;
}

bool DeflateRules::read_dynamic_codes() {
  const uint32_t literal_count = take(5) + 257, distance_count = take(5) + 1,
                 length_code_count = take(4) + 4;
  // The fields can express up to 288 and 32. The limits also keep `lengths` large enough.
  if (literal_count > 286 || distance_count > 30) return false;
  uint8_t code_lengths[19] = {};
  for (uint32_t k = 0; k < length_code_count; ++k)
    code_lengths[kCodeLengthOrder[k]] = static_cast<uint8_t>(take(3));
  Code length_code;
  if (overrun_ || !make_deflate_code(code_lengths, 19, false, length_code)) return false;
  uint8_t lengths[286 + 30] = {};
  const uint32_t total = literal_count + distance_count;
  // Literal and distance lengths form one sequence, and a repeat may run from the first into the
  // second.
  for (uint32_t at = 0; at < total;) {
    const int symbol = decode(length_code);
    if (symbol < 0 || overrun_) return false;
    if (symbol < 16) {
      lengths[at++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    uint32_t repeat;
    if (symbol == 16) {
      if (at == 0) return false;
      value = lengths[at - 1];
      repeat = 3 + take(2);
    } else if (symbol == 17) {
      repeat = 3 + take(3);
    } else {
      repeat = 11 + take(7);
    }
    // Checked before the fill, which would otherwise write past the announced lengths.
    if (overrun_ || at + repeat > total) return false;
    std::fill(lengths + at, lengths + at + repeat, value);
    at += repeat;
  }
  if (lengths[256] == 0) return false;  // no end of block
  return make_deflate_code(lengths, literal_count, true, literals_) &&
         make_deflate_code(lengths + literal_count, distance_count, true, distances_);
}

bool DeflateRules::walk_stored(bool at_end) {
  // Bytes already loaded into bits_ come first; the rest is skipped in the buffer without loading.
  while (stored_left_ > 0 && bit_count_ >= 8) {
    take(8);
    --stored_left_;
  }
  const size_t skip = std::min<size_t>(stored_left_, buffer_.size() - byte_);
  // The bits read ahead of the count are those of the bytes skipped now.
  if (skip > 0) bits_ &= (uint64_t{1} << bit_count_) - 1;
  byte_ += skip;
  stored_left_ -= static_cast<uint32_t>(skip);
  if (stored_left_ > 0) return !at_end;
  step_ = final_block_ ? Step::done : Step::block_header;
  return true;
}

bool DeflateRules::walk_coded(bool at_end) {
  // With 8 unread bytes a symbol and its extras are sure to be complete, so nothing has to be
  // undone between feeds. At the end, the loop runs until the block ends or input fails.
  while (at_end || byte_ + kSymbolBytes <= buffer_.size()) {
    const int symbol = decode(*literal_code_);
    if (symbol < 0 || overrun_) return false;
    if (symbol < 256) {
      ++output_;
      continue;
    }
    if (symbol == 256) {
      step_ = final_block_ ? Step::done : Step::block_header;
      return true;
    }
    // The fixed code also has symbols 286 and 287, which stand for no length.
    if (symbol > 285) return false;
    const uint32_t length = kLengthBase[symbol - 257] + take(kLengthExtra[symbol - 257]);
    const int distance_symbol = decode(*distance_code_);
    if (distance_symbol < 0 || distance_symbol > 29) return false;
    const uint32_t distance =
        kDistanceBase[distance_symbol] + take(kDistanceExtra[distance_symbol]);
    // A match may not reach back before the first output byte or beyond the window: after two
    // literals, a distance of 3 fails.
    if (overrun_ || distance > output_ || distance > window_) return false;
    output_ += length;
  }
  return true;
}

}  // namespace tmacut
