// The program's fixed texts as the tests expect them, byte for byte, written
// out here rather than taken from the program so that a wrong text fails.
#ifndef TIDEWELL_TESTS_EXPECTED_TEXTS_H_
#define TIDEWELL_TESTS_EXPECTED_TEXTS_H_

#include <string>

namespace tidewell::expected {

// The four banner lines as they reach a redirected standard output.
inline const std::string kBanner =
    "\r\n"
    "Tidewell .099-(\xE0) Brix Character Mail Packing Facilities\r\n"
    "K.Mirt 09 Sep 1995 \r\n"
    "\r\n";

// What --version prints after the package version and the banner's title.
inline const std::string kCopyrightLines =
    "Copyright (C) 2026 The tidewell developers\n"
    "License: MIT <https://opensource.org/license/mit>\n";

// Standard error's line when one mail file was removed without the in-use
// check, which the run may not make.
inline const char kUncheckedLine[] =
    "tidewell: 1 mail file was removed without the in-use check: the run neither owns "
    "them nor has CAP_LEASE, so it may not take the lease that tells whether another "
    "program has a file open; run it as the files' owner\n";

}  // namespace tidewell::expected

#endif  // TIDEWELL_TESTS_EXPECTED_TEXTS_H_
