#include "slides/png/decode_input_image.hpp"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/available_memory.hpp"
#include "common/failure.hpp"
#include "common/file_descriptor.hpp"
#include "common/huge_pages.hpp"
#include "common/path_text.hpp"
#include "common/regular_file.hpp"
#include "common/scope_guard.hpp"
#include "common/stop_request.hpp"
#include "slides/png/decode_input_image_internal.hpp"
#include "slides/png/fast_png_decode.hpp"
#include "slides/png/png_chunk_filter.hpp"

namespace tmacut {

namespace {

using SpngContext = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;
using File = std::unique_ptr<FILE, decltype(&std::fclose)>;

// Larger reads than stdio's default 4 KiB: a system call costs more than
// copying, and the buffer's first touch costs a page fault per 4 KiB.
constexpr size_t kReadBufferBytes = size_t{128} << 10;

[[noreturn]] void codec_failure(const std::string& name, int code, FILE* file,
                                const PngChunkFilter* filter = nullptr) {
  if (filter != nullptr && filter->checksum_failed()) code = SPNG_ECHUNK_CRC;
  std::string reason = spng_strerror(code);
  FailureKind kind = FailureKind::bad_input;
  FailureCause cause = code == SPNG_ESIGNATURE ? FailureCause::not_a_png
                       : code == SPNG_IO_EOF   ? FailureCause::ends_early
                                               : FailureCause::unsaid;
  if (file != nullptr && std::ferror(file)) {
    reason += " (" + os_error_text(errno) + ")";
    kind = FailureKind::input_output;
    cause = FailureCause::unsaid;
  }
  failure_stop(kind, "cannot decode " + quoted_notation(name) + " as a PNG image: " + reason,
               cause);
}

const char* colour_type_name(uint8_t colour_type) {
  switch (colour_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      return "grey";
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return "RGB";
    case SPNG_COLOR_TYPE_INDEXED:
      return "palette";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return "grey with alpha";
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return "RGBA";
    default:
      return "unknown";
  }
}

// Decodes from a context whose source is `filter`; `file` is the source file, if any.
DecodedImage decode(spng_ctx* context, PngChunkFilter& filter, const std::string& name, FILE* file,
                    DecodeProgress* progress) {
  const auto fail = [&](int code) { codec_failure(name, code, file, &filter); };
  spng_ihdr header{};
  if (const int code = spng_get_ihdr(context, &header); code != 0) fail(code);

  const bool truecolour = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR && header.bit_depth == 8;
  const bool palette = header.color_type == SPNG_COLOR_TYPE_INDEXED;
  // Reading the transparency chunk reads every chunk before the image data,
  // so its failure is the file's first real error.
  spng_trns transparency{};
  const int trns_code = spng_get_trns(context, &transparency);
  if (trns_code != 0 && trns_code != SPNG_ECHUNKAVAIL) fail(trns_code);
  const bool has_transparency = trns_code == 0;
  if (!(truecolour || palette) || has_transparency) {
    failure_stop(FailureKind::bad_input,
                 quoted_notation(name) + " is not an 8-bit RGB image without alpha: it holds " +
                     std::to_string(header.bit_depth) + "-bit " +
                     colour_type_name(header.color_type) +
                     (has_transparency ? " with transparency" : "") +
                     " samples; save it as 8-bit RGB (colour type 2) without alpha, for "
                     "example with " +
                     (has_transparency || header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                              header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                          ? std::string("vips flatten IN.png FLAT.v --background 255, then vips "
                                        "colourspace FLAT.v OUT.png srgb")
                          : std::string("vips colourspace IN.png OUT.png srgb")));
  }

  // A side past any slide's (the larger at most 9,998,999 pixels) cannot be
  // processed, whatever the data holds: say so before anything is allocated
  // (a 74-byte file claiming 300,000,000 x 1 cost 3.5 GB to decode first).
  if (std::max(header.width, header.height) >= kTooLargeSide)
    cannot_process(FailureCause::too_large);

  size_t byte_count = 0;
  if (const int code = spng_decoded_image_size(context, SPNG_FMT_RGB8, &byte_count); code != 0) {
    fail(code);
  }
  const uint64_t available = available_memory_bytes();
  if (byte_count > available) {
    failure_stop(FailureKind::bad_input,
                 quoted_notation(name) + " claims " + std::to_string(header.width) + " x " +
                     std::to_string(header.height) + " pixels: decoding needs " +
                     std::to_string(byte_count) + " bytes, more than the " +
                     std::to_string(available) + " bytes of memory available");
  }

  DecodedImage image;
  // However decoding ends, a reader of the published rows is done before
  // `image` and its buffer can go away.
  const ScopeGuard stop_progress([&] {
    if (progress != nullptr) progress->stop();
  });
  image.width = header.width;
  image.height = header.height;
  // Read with the other chunks before the image data, so it costs no read.
  if (spng_phys density{}; spng_get_phys(context, &density) == 0 && density.unit_specifier == 1) {
    image.pixels_per_metre_across = density.ppu_x;
    image.pixels_per_metre_down = density.ppu_y;
  }
  image.pixels.resize(byte_count);
  if (progress == nullptr || header.interlace_method != 0) {
    // Interlaced rows are final only after the last pass: decode whole.
    if (const int code =
            spng_decode_image(context, image.pixels.data(), byte_count, SPNG_FMT_RGB8, 0);
        code != 0) {
      fail(code);
    }
    if (const int code = filter.finish_image_data(); code != 0) fail(code);
    if (progress != nullptr) {
      progress->begin(image.pixels.data(), image.width, image.height);
      progress->publish(image.height);
    }
    return image;
  }

  // Row by row, so that a reader can use each row as soon as it is final.
  progress->begin(image.pixels.data(), image.width, image.height);
  const size_t row_bytes = 3 * static_cast<size_t>(image.width);
  int code = spng_decode_image(context, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE);
  while (code == 0) {
    spng_row_info row{};
    code = spng_get_row_info(context, &row);
    if (code != 0) break;
    code = spng_decode_row(context, image.pixels.data() + row_bytes * row.row_num, row_bytes);
    if (code == 0 || code == SPNG_EOI) progress->publish(row.row_num + 1);
    stop_if_asked();
  }
  if (code != SPNG_EOI) fail(code);
  if (const int last = filter.finish_image_data(); last != 0) fail(last);
  return image;
}

SpngContext new_decoder(const std::string& name) {
  SpngContext context(spng_ctx_new(0), spng_ctx_free);
  if (!context)
    failure_stop(FailureKind::internal,
                 "cannot decode " + quoted_notation(name) + ": the PNG decoder could not start");
  // One rule for every chunk: a wrong checksum refuses the file. libspng
  // would drop an ancillary chunk (the pixel size's pHYs) silently.
  spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  return context;
}

// Opens the file for reading without ever blocking on the open itself (a
// named pipe would wait for a writer) and refuses anything that is not a file
// or a folder; a folder goes on to fail as a PNG, as it always has.
File open_input(const std::string& path) {
  Expected<FileDescriptor, OpenFailure> opened = open_without_waiting(path);
  if (!opened && opened.error().special != nullptr) {
    failure_stop(FailureKind::bad_input, quoted_notation(path) + " is " + opened.error().special +
                                             ", not a regular file; only PNG files are read");
  }
  if (!opened)
    failure_stop(FailureKind::input_output,
                 "cannot open " + quoted_notation(path) +
                     " for reading: " + os_error_text(opened.error().error));
  FileDescriptor& fd = *opened;
  File file(fdopen(fd.get(), "rb"), std::fclose);
  if (!file) {
    const int error = errno;
    failure_stop(FailureKind::input_output,
                 "cannot open " + quoted_notation(path) + " for reading: " + os_error_text(error));
  }
  fd.release();  // the FILE owns it now
  return file;
}

}  // namespace

DecodedImage decode_input_image(const std::string& path, DecodeProgress* progress) {
  // glibc ignores the size given without a buffer, so the buffer is ours; it
  // is declared first so that it outlives the stream.
  std::vector<char> read_buffer(kReadBufferBytes);
  File file = open_input(path);
  std::setvbuf(file.get(), read_buffer.data(), _IOFBF, read_buffer.size());
  {
    DecodedImage image;
    const FastPngResult fast = decode_png_fast(
        [&](uint8_t* dest, size_t length) { return std::fread(dest, 1, length, file.get()); },
        image, progress);
    if (fast == FastPngResult::decoded) return image;
    // libspng reads the file again from the start and says what is wrong;
    // rows the fast path published are not used again.
    if (fast == FastPngResult::abandoned) progress = nullptr;
    std::rewind(file.get());
  }
  return decode_with_libspng(file.get(), path, progress);
}

DecodedImage decode_png_bytes(const uint8_t* data, size_t size, const std::string& name,
                              DecodeProgress* progress) {
  {
    DecodedImage image;
    const FastPngResult fast = decode_png_fast(memory_reader(data, size), image, progress);
    if (fast == FastPngResult::decoded) return image;
    if (fast == FastPngResult::abandoned) progress = nullptr;
  }
  return decode_png_bytes_with_libspng(data, size, name, progress);
}

DecodedImage decode_with_libspng(FILE* file, const std::string& name, DecodeProgress* progress) {
  SpngContext context = new_decoder(name);
  PngChunkFilter filter(file);
  if (const int code = filter.attach(context.get()); code != 0) codec_failure(name, code, file);
  return decode(context.get(), filter, name, file, progress);
}

DecodedImage decode_png_bytes_with_libspng(const uint8_t* data, size_t size,
                                           const std::string& name, DecodeProgress* progress) {
  SpngContext context = new_decoder(name);
  PngChunkFilter filter(data, size);
  if (const int code = filter.attach(context.get()); code != 0) codec_failure(name, code, nullptr);
  return decode(context.get(), filter, name, nullptr, progress);
}

}  // namespace tmacut
