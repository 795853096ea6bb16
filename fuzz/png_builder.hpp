/*
 * build_png draws its choices from the fuzz input in a fixed order: layout, scanlines, compression
 * level, optional chunks and finally damage. The scanlines are compressed as one zlib stream, and
 * chunk then wraps each part with its length and CRC. Changing the order or range of a draw
 * changes the file that a saved input produces. Once the input is used up, ranged draws return
 * their minimum, so building still ends.
 */
#pragma once
// Builds PNG files from fuzz input: a valid file (every chunk with its CRC)
// whose layout comes from the input, then damaged in ways the input chooses,
// so that the decoder sees real structure rather than a bad signature.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tmacut::fuzzing {

// Most significant byte first, as PNG stores integers: 0x01020304 gives 1, 2, 3, 4.
inline void put_u32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// The length field counts the data alone, while the CRC covers type and data. That is why it
// starts at offset 4 and spans data.size() + 4 bytes. The type must have four characters.
inline std::string chunk(const char* type, const std::string& data) {
  std::string out;
  put_u32(out, static_cast<uint32_t>(data.size()));
  out.append(type, 4);
  out += data;
  put_u32(out, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0),
                                           reinterpret_cast<const Bytef*>(out.data() + 4),
                                           static_cast<uInt>(data.size() + 4))));
  return out;
}

// Samples per pixel. Greyscale (0) and palette (3) share the default of one.
inline int channels_of(uint8_t colour_type) {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

inline std::string build_png(FuzzedDataProvider& in) {
  static const uint8_t kTypes[] = {0, 2, 3, 4, 6};
  const uint8_t colour_type = kTypes[in.ConsumeIntegralInRange(0, 4)];
  std::vector<uint8_t> depths = {8, 16};
  if (colour_type == 0) depths = {1, 2, 4, 8, 16};
  if (colour_type == 3) depths = {1, 2, 4, 8};
  // Mostly RGB 8-bit, the layout tmacut accepts; the rest probe the refusals.
  const bool usual = in.ConsumeBool();
  const uint8_t type = usual ? 2 : colour_type;
  // Depths are limited to those PNG allows for the colour type, so the header is valid before
  // damage.
  const uint8_t depth = usual ? 8 : depths[in.ConsumeIntegralInRange<size_t>(0, depths.size() - 1)];
  // Small images, or wide strips with a divisor, so the reduction runs too.
  const bool wide = in.ConsumeBool();
  const uint32_t width = wide ? in.ConsumeIntegralInRange<uint32_t>(1000, 2600)
                              : in.ConsumeIntegralInRange<uint32_t>(1, 48);
  const uint32_t height =
      wide ? in.ConsumeIntegralInRange<uint32_t>(1, 6) : in.ConsumeIntegralInRange<uint32_t>(1, 48);
  const bool interlaced = in.ConsumeIntegralInRange(0, 3) == 0;

  // Raw scanlines: for an interlaced image, each pass's reduced image in turn.
  const size_t bits_per_pixel = static_cast<size_t>(channels_of(type)) * depth;
  std::vector<std::pair<uint32_t, uint32_t>> passes;
  if (interlaced) {
    // Start offsets and steps of the seven Adam7 passes, each as x, y.
    static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    for (int p = 0; p < 7; ++p) {
      // Counts the pass's columns, rounding up: width 12, start 4, step 8 gives (8 + 7) / 8 = 1.
      // The comparison comes first because the unsigned subtraction would wrap for narrow images.
      const uint32_t w = width > static_cast<uint32_t>(kStart[p][0])
                             ? (width - kStart[p][0] + kStep[p][0] - 1) / kStep[p][0]
                             : 0;
      const uint32_t h = height > static_cast<uint32_t>(kStart[p][1])
                             ? (height - kStart[p][1] + kStep[p][1] - 1) / kStep[p][1]
                             : 0;
      // PNG stores nothing for an empty pass, not even filter bytes.
      if (w > 0 && h > 0) passes.push_back({w, h});
    }
  } else {
    passes.push_back({width, height});
  }
  std::string raw;
  const uint8_t fill = in.ConsumeIntegral<uint8_t>();
  for (const auto& [w, h] : passes) {
    // Rows fill whole bytes: 5 pixels of 1 bit take (5 + 7) / 8 = 1 byte.
    const size_t row_bytes = (w * bits_per_pixel + 7) / 8;
    for (uint32_t y = 0; y < h; ++y) {
      // The filter byte that starts each row. PNG defines 0 to 4; the wider range mostly gives
      // invalid filters.
      raw.push_back(static_cast<char>(in.ConsumeIntegralInRange(0, in.ConsumeBool() ? 4 : 255)));
      const std::string given =
          in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, row_bytes));
      raw += given;
      // Fills the rest of the row with a ramp that depends on the row: with fill 10 and nothing
      // given, row 1 gets 10, 12, 14, ...
      for (size_t i = given.size(); i < row_bytes; ++i)
        raw.push_back(static_cast<char>(fill + i * (y + 1)));
    }
  }
  // Now and then data for more rows than the header allows, or fewer.
  const int extent = in.ConsumeIntegralInRange(0, 7);
  if (extent == 0) raw.resize(raw.size() / 2);
  if (extent == 1) raw += std::string(raw.size() * 4, '\0');

  uLongf compressed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(compressed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressed_size,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
            in.ConsumeIntegralInRange(0, 9));
  // compress2 has replaced the worst-case size with the real one, so the unused tail is cut off.
  compressed.resize(compressed_size);

  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += {static_cast<char>(depth), static_cast<char>(type), 0, 0,
             static_cast<char>(interlaced ? 1 : 0)};
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
  const auto ancillary = [&] {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
        return chunk("tEXt", "Comment\0" + in.ConsumeRandomLengthString(40));
      case 1:
        // The explicit length keeps the zero bytes, at which a plain C string would end.
        return chunk("gAMA", std::string("\0\0\xb1\x8f", 4));
      case 2:
        return chunk("tRNS", in.ConsumeRandomLengthString(8));
      case 3:
        return chunk("prVt", in.ConsumeRandomLengthString(16));
      case 4:
        return chunk("sRGB", std::string(1, '\0'));
      default:
        return std::string();
    }
  };
  png += ancillary();
  // A palette image needs a PLTE before its data. Other types get one in one case out of eight,
  // which PNG forbids for greyscale.
  if (type == 3 || in.ConsumeIntegralInRange(0, 7) == 0) {
    const size_t entries = in.ConsumeIntegralInRange<size_t>(1, 256);
    std::string palette;
    for (size_t i = 0; i < 3 * entries; ++i) palette.push_back(static_cast<char>(i * 37));
    png += chunk("PLTE", palette);
  }
  png += ancillary();
  // IDAT split at input-chosen points.
  size_t at = 0;
  while (at < compressed.size()) {
    // A piece has at least one byte, so the loop ends, and the pieces joined in order give back
    // the whole stream.
    const size_t piece = in.ConsumeIntegralInRange<size_t>(1, compressed.size() - at);
    png += chunk("IDAT", compressed.substr(at, piece));
    at += piece;
  }
  png += ancillary();
  png += chunk("IEND", "");

  // Damage: flip bytes, cut the file, or make a length claim too much.
  const int damages = in.ConsumeIntegralInRange(0, 3);
  // Each damage applies to what the last one left. A cut at 0 empties the file, and the loop must
  // then stop before size() - 1 wraps.
  for (int d = 0; d < damages && !png.empty(); ++d) {
    const size_t where = in.ConsumeIntegralInRange<size_t>(0, png.size() - 1);
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0:
        // The mask is never 0, so the byte always changes.
        png[where] = static_cast<char>(png[where] ^ in.ConsumeIntegralInRange(1, 255));
        break;
      case 1:
        png.resize(where);
        break;
      default:
        // The four bytes may land anywhere, not just on a length field, and no CRC is recomputed.
        // Too near the end, nothing is written.
        if (where + 4 <= png.size()) {
          const uint32_t claim = in.ConsumeIntegral<uint32_t>();
          for (int k = 0; k < 4; ++k) png[where + k] = static_cast<char>(claim >> (24 - 8 * k));
        }
    }
  }
  return png;
}

}  // namespace tmacut::fuzzing
