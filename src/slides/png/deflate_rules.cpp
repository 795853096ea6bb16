#include "slides/png/deflate_rules.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tmacut {

namespace {

// A dynamic block's header is read whole once this many bytes are at hand
// (its longest is about 570); a length and its distance, with their extra
// bits, once 8 are.
constexpr size_t kHeaderBytes = 1024;
constexpr size_t kSymbolBytes = 8;

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// A stream of more blocks than kFewBlocks, fewer than kLeastBlockBytes of
// stream a block, is left to libspng (ISA-L is slow on it).
constexpr uint64_t kFewBlocks = 1024, kLeastBlockBytes = 16;

// A skip table's entry: the bits to pass over (up to 48: a length's code
// and extra bits, then its distance's) and what they hold.
constexpr uint16_t kSkipBits = 63;
constexpr uint16_t kPass = 1 << 6;    // literals, or a length and its distance
constexpr uint16_t kLength = 2 << 6;  // a length; its distance is looked up on its own
constexpr uint16_t kEndOfBlock = 3 << 6;
constexpr uint16_t kSkipKind = 3 << 6;

uint32_t reversed(uint32_t code, int length) {
  uint32_t out = 0;
  for (int k = 0; k < length; ++k, code >>= 1) out = out << 1 | (code & 1);
  return out;
}

uint16_t skip_entry(uint16_t kind, int bits) {
  return static_cast<uint16_t>(kind | static_cast<uint16_t>(bits));
}

// The skip tables of a block's two codes, once their fast tables are made.
// A distance is passed with its extra bits, whose value does not matter.
// Literals are run together while their codes lie wholly within the
// look-up's bits; a length is passed with its extra bits and, where its
// distance's code lies within those bits too, with its distance.
void build_skips(DeflateRules::Code& literals, DeflateRules::Code& distances) {
  constexpr int kFast = DeflateRules::Code::kFastBits;
  distances.skip.assign(distances.fast.size(), 0);
  for (uint32_t at = 0; at < distances.fast.size(); ++at) {
    const uint16_t entry = distances.fast[at];
    const int symbol = entry >> 4;
    if (entry != 0 && symbol < 30)
      distances.skip[at] = skip_entry(kPass, (entry & 15) + kDistanceExtra[symbol]);
  }
  literals.skip.assign(literals.fast.size(), 0);
  for (uint32_t at = 0; at < literals.fast.size(); ++at) {
    const uint16_t entry = literals.fast[at];
    if (entry == 0) continue;  // a longer code, or a pattern no symbol has
    const int symbol = entry >> 4, length = entry & 15;
    if (symbol == 256) {
      literals.skip[at] = skip_entry(kEndOfBlock, length);
    } else if (symbol > 256) {
      if (symbol > 285) continue;
      const int used = length + kLengthExtra[symbol - 257];
      const uint16_t distance = used < kFast ? distances.fast[at >> used] : 0;
      const int distance_symbol = distance >> 4, distance_length = distance & 15;
      literals.skip[at] =
          distance != 0 && distance_symbol < 30 && used + distance_length <= kFast
              ? skip_entry(kPass, used + distance_length + kDistanceExtra[distance_symbol])
              : skip_entry(kLength, used);
    } else {
      int used = length;
      for (;;) {
        const uint16_t next = literals.fast[at >> used];
        const int next_length = next & 15;
        if (next == 0 || (next >> 4) > 255 || used + next_length > kFast) break;
        used += next_length;
      }
      literals.skip[at] = skip_entry(kPass, used);
    }
  }
}

// The canonical code of `lengths`, whether complete or not.
void build_code(const uint8_t* lengths, size_t count, DeflateRules::Code& code) {
  constexpr int kFast = DeflateRules::Code::kFastBits;
  std::fill(std::begin(code.count), std::end(code.count), uint16_t{0});
  for (size_t s = 0; s < count; ++s) ++code.count[lengths[s]];
  code.count[0] = 0;
  uint16_t offset[16] = {};
  for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + code.count[len];
  std::copy(std::begin(offset), std::end(offset), std::begin(code.offset));
  code.symbols.assign(count, 0);
  for (size_t s = 0; s < count; ++s)
    if (lengths[s] != 0) code.symbols[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  code.fast.assign(size_t{1} << kFast, 0);
  uint32_t next[16] = {};
  uint32_t value = 0;
  for (int len = 1; len < 16; ++len) {
    next[len] = code.first[len] = value;
    value = (value + code.count[len]) << 1;
  }
  for (size_t s = 0; s < count; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const uint32_t canonical = next[len]++;
    if (len > kFast) continue;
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
  build_code(lengths, 30, fixed.distances);
  build_skips(fixed.literals, fixed.distances);
  return fixed;
}

}  // namespace

bool make_deflate_code(const uint8_t* lengths, size_t count, DeflateCodeUse use,
                       DeflateRules::Code& code) {
  int per_length[16] = {};
  for (size_t s = 0; s < count; ++s) ++per_length[lengths[s]];
  int longest = 0;
  for (int len = 1; len < 16; ++len)
    if (per_length[len] > 0) longest = len;
  int left = 1;
  for (int len = 1; len < 16; ++len) {
    left = 2 * left - per_length[len];
    if (left < 0) return false;  // over-subscribed
  }
  // zlib's rule: a code with no symbols is kept (using it fails); an
  // incomplete one only where a single one-bit code may stand alone.
  if (longest > 0 && left > 0 && !(use != DeflateCodeUse::code_lengths && longest == 1))
    return false;
  build_code(lengths, count, code);
  return true;
}

bool DeflateRules::feed(const uint8_t* data, size_t size) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(byte_));
  dropped_ += byte_;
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
  while (bit_count_ <= 56 && byte_ < buffer_.size()) {
    bits_ |= uint64_t{buffer_[byte_++]} << bit_count_;
    bit_count_ += 8;
  }
}

uint32_t DeflateRules::take(int count) {
  if (bit_count_ < count) {
    refill();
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
    if (value - code.first[len] < code.count[len]) {
      if (len > bit_count_) break;
      bits_ >>= len;
      bit_count_ -= len;
      return code.symbols[code.offset[len] + value - code.first[len]];
    }
  }
  overrun_ = overrun_ || bit_count_ < 15;
  return -1;
}

bool DeflateRules::walk(bool at_end) {
  while (step_ != Step::done && step_ != Step::broken) {
    bool going = true;
    switch (step_) {
      case Step::block_header:
        if (!at_end && !bits_left(8 * kHeaderBytes)) return true;
        going = read_block_header();
        break;
      case Step::stored:
        going = walk_stored(at_end);
        if (going && stored_left_ > 0) return true;  // more to come
        break;
      case Step::coded:
        going = walk_coded(at_end);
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
  const uint64_t stream_bytes = dropped_ + byte_;
  if (++blocks_ > kFewBlocks && stream_bytes < kLeastBlockBytes * blocks_) return false;
  final_block_ = take(1) == 1;
  const uint32_t type = take(2);
  if (type == 0) {
    take(bit_count_ % 8);
    const uint32_t length = take(16), complement = take(16);
    if (overrun_ || (length ^ 0xffff) != complement) return false;
    stored_left_ = length;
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
  if (literal_count > 286 || distance_count > 30) return false;
  uint8_t code_lengths[19] = {};
  for (uint32_t k = 0; k < length_code_count; ++k)
    code_lengths[kCodeLengthOrder[k]] = static_cast<uint8_t>(take(3));
  Code length_code;
  if (overrun_ || !make_deflate_code(code_lengths, 19, DeflateCodeUse::code_lengths, length_code))
    return false;
  uint8_t lengths[286 + 30] = {};
  const uint32_t total = literal_count + distance_count;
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
    if (overrun_ || at + repeat > total) return false;
    std::fill(lengths + at, lengths + at + repeat, value);
    at += repeat;
  }
  if (lengths[256] == 0) return false;  // no end of block
  if (!make_deflate_code(lengths, literal_count, DeflateCodeUse::literals, literals_) ||
      !make_deflate_code(lengths + literal_count, distance_count, DeflateCodeUse::distances,
                         distances_))
    return false;
  build_skips(literals_, distances_);
  return true;
}

bool DeflateRules::walk_stored(bool at_end) {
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

// Passes over a coded block's symbols to its end. Each turn looks up the next
// bits: a run of literals, or a length and its distance, is passed whole; a
// length whose distance lies past the look-up is passed, then its distance;
// anything else (a code longer than the table's, a pattern no symbol has, a
// symbol past the alphabet, the stream's last bits) is decoded one symbol at
// a time. A turn passes at most 48 bits, so a refill gives it all.
bool DeflateRules::walk_coded(bool at_end) {
  constexpr uint64_t kMask = (1u << Code::kFastBits) - 1;
  const uint16_t* literal_skip = literal_code_->skip.data();
  const uint16_t* distance_skip = distance_code_->skip.data();
  while (at_end || byte_ + kSymbolBytes <= buffer_.size()) {
    refill();
    const uint16_t entry = literal_skip[bits_ & kMask];
    const uint16_t kind = entry & kSkipKind;
    if (bit_count_ >= 48 && kind == kPass) {
      bits_ >>= entry & kSkipBits;
      bit_count_ -= entry & kSkipBits;
      continue;
    }
    if (bit_count_ >= 48 && kind == kLength) {
      bits_ >>= entry & kSkipBits;
      bit_count_ -= entry & kSkipBits;
      const uint16_t distance = distance_skip[bits_ & kMask];
      if (distance != 0) {
        bits_ >>= distance & kSkipBits;
        bit_count_ -= distance & kSkipBits;
        continue;
      }
      const int symbol = decode(*distance_code_);
      if (symbol < 0 || symbol > 29) return false;
      take(kDistanceExtra[symbol]);
      if (overrun_) return false;
      continue;
    }
    if (!walk_symbol()) return false;
    if (step_ != Step::coded) return true;
  }
  return true;
}

// One symbol the skip table leaves to be decoded.
bool DeflateRules::walk_symbol() {
  const int symbol = decode(*literal_code_);
  if (symbol < 0 || overrun_ || symbol > 285) return false;
  if (symbol == 256) {
    step_ = final_block_ ? Step::done : Step::block_header;
    return true;
  }
  if (symbol < 256) return true;
  take(kLengthExtra[symbol - 257]);
  const int distance = decode(*distance_code_);
  if (distance < 0 || distance > 29) return false;
  take(kDistanceExtra[distance]);
  return !overrun_;
}

}  // namespace tmacut
