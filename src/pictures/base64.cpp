/*
 * Turns bytes into base64 text in groups of three, first reserving in the caller's string the
 * exact length the size function gives.
 */
#include "pictures/base64.hpp"

namespace tmacut {

size_t base64_size(size_t byte_count) {
  return (byte_count + 2) / 3 * 4;
}

void append_base64(std::string& out, const std::vector<uint8_t>& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + base64_size(bytes.size()));
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = (uint32_t{bytes[i]} << 16) |
                       (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    // A last group of one byte ends in "==", of two in "=": 0x4D alone becomes "TQ==".
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
}

}  // namespace tmacut
