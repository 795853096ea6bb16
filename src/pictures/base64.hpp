#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tmacut {

// How many characters the base64 text of `byte_count` bytes takes.
size_t base64_size(size_t byte_count);

// Appends the bytes in base64 (padded, standard alphabet) to `out`.
void append_base64(std::string& out, const std::vector<uint8_t>& bytes);

}  // namespace tmacut
