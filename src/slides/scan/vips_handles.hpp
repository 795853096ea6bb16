#pragma once
#include <vips/vips.h>

#include <memory>
#include <string>
#include <string_view>

namespace tmacut {

// One reference to a libvips object, dropped when it goes.
struct DropVipsReference {
  void operator()(void* object) const { g_object_unref(object); }
};
using VipsImagePointer = std::unique_ptr<VipsImage, DropVipsReference>;

// Starts libvips once for the process; reports a failure when it cannot.
void start_vips();

// A warning of libvips or GLib as tmacut-map says it, on one line: in plain
// words where it is one a lab meets and need not act on (an RGB colour
// profile on a grey PNG, which tmacut-map ignores), else quoted as given.
std::string library_warning_text(std::string_view domain, std::string_view message);

// What libvips last said went wrong, in one line (the last it piled up);
// clears libvips's error buffer.
std::string vips_last_error();

// Reports what libvips last said went wrong, after `what` ("the scan cannot
// be read: ..."), as a failure of the input; clears libvips's error buffer.
[[noreturn]] void vips_failure(const std::string& what);

// A link to a scan under a plain name ("scan.<extension>") in a private
// temporary folder, so that libvips reads nothing of the scan's own name as
// loader options; the folder goes with it. A folder beside the scan named as
// its stem (where some formats keep their tiles) is linked as "scan" too.
class PlainNameLink {
 public:
  explicit PlainNameLink(const std::string& scan_path);
  PlainNameLink(const PlainNameLink&) = delete;
  PlainNameLink& operator=(const PlainNameLink&) = delete;
  ~PlainNameLink();

  const std::string& path() const { return link_; }

 private:
  std::string folder_, link_, tiles_;
};

}  // namespace tmacut
