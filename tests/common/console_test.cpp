/*
 * Pins the wording of a folder-listing failure and of error kinds; the expected 13 is Linux's
 * number for EACCES.
 */
#include "common/console.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tmacut {
namespace {

TEST(ListingErrorLine, NamesTheQuotedFolderAndTheSystemError) {
  EXPECT_EQ(listing_error_line("input", EACCES),
            "cannot read folder \"input\": os error 13, permission denied: Permission denied");
  EXPECT_EQ(error_kind(EIO), "input/output error");
  EXPECT_EQ(error_kind(EBADF), "other");
}

}  // namespace
}  // namespace tmacut
