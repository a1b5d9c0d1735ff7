#!/usr/bin/env python3
"""Small faults made on purpose, one at a time, to see which no test catches.

Copies the source tree (as it stands, uncommitted changes included) to a
scratch directory, builds it once with the default preset, then for each
fault of the list below: replaces one exact text in one file of src/,
rebuilds (incrementally, only what the change touches), runs the test suite
without the slow Samba, Wine and package tests, and puts the file back. A
fault whose text is not in its file, or is there more than once, is
reported and not counted: the list has fallen behind the code.

Run on demand, not in CI: a full pass takes about a quarter of an hour.

  python3 tools/mutants.py                 # every fault, -j 4
  python3 tools/mutants.py --check         # only that each text is there, once
  python3 tools/mutants.py --only log      # the faults whose name has "log"
  python3 tools/mutants.py --sanitize      # also the faults that only the
                                           # sanitized build shows

The figure it prints ("caught N of M") counts the faults that build; one
that does not build is listed apart, as a fault no compiler lets through.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# Tests that do not run here in a pass: the Samba and Wine harnesses, the
# package checks and the comparison of the two builds test other things
# than src/, and take most of the suite's time.
EXCLUDED = ("Samba|Wine|manual_page_lints_clean|install_and_package|systemd_units|"
            "cron_and_unit_examples|logrotate_example|linux_and_windows_builds_decide_alike")


@dataclass
class Fault:
    name: str
    path: str  # under src/
    old: str
    new: str
    preset: str = "default"  # "sanitize": only the sanitized build shows it


F = Fault
FAULTS = [
    # The run log.
    F("log: first partial line of an empty log not cut", "driver/run_log.cpp",
      "if (cut.ok() && size < static_cast<int64_t>(placed)) cut = appended;",
      "if (cut.ok() && size <= static_cast<int64_t>(placed)) cut = appended;"),
    F("log: partial line never cut back", "driver/run_log.cpp",
      "if (appended.ok() || placed == 0) return appended;", "return appended;"),
    F("log: torn last line not ended", "driver/run_log.cpp",
      "torn = got > 0 && tail[got - 1] != '\\n';", "torn = false;"),
    F("log: end-of-file mark searched one byte short", "driver/run_log.cpp",
      "constexpr int64_t kMarkSearchBytes = 128;", "constexpr int64_t kMarkSearchBytes = 127;"),
    F("log: mark not cut", "driver/run_log.cpp",
      "if (const Status status = file_->Truncate(start + (mark - tail.begin())); !status.ok()) {",
      "if (const Status status = Status::Ok(); !status.ok()) {"),
    F("log: not synced at close", "driver/run_log.cpp",
      "const Status synced = file_->Sync();", "const Status synced = Status::Ok();"),
    F("log: close failure dropped", "driver/run_log.cpp",
      "const Status closed = file_->Close();",
      "const Status closed = Status::Ok();\n  (void)file_->Close();"),
    F("log: other-case log ignored", "driver/log_opening.cpp",
      "if (first_.empty() && EqualsIgnoringCase(entry, kRunLogName)) first_",
      "if (false) first_"),
    F("log: deletion line name column 12", "driver/log_format.cpp",
      'constexpr std::string_view kNameColumns = "             ";',
      'constexpr std::string_view kNameColumns = "            ";'),
    F("log: retention source inverted", "driver/log_format.cpp",
      "from_command_tail ? kRetentionGiven : kRetentionDefault",
      "from_command_tail ? kRetentionDefault : kRetentionGiven"),
    F("log: EINTR from close taken for a failure", "platform/posix/posix_log_file.cpp",
      "if (close(fd) != 0 && errno != EINTR) return", "if (close(fd) != 0) return"),
    F("log: open follows a link", "platform/posix/posix_log_file.cpp",
      "O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK",
      "O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK"),
    F("log: no lock", "platform/posix/posix_log_file.cpp",
      "if (Retried([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {\n    return errno",
      "if (false) {\n    return errno"),
    F("log: hard-linked log taken", "platform/file_checks.cpp",
      "facts.links > 1", "facts.links > 2"),
    F("log: read-only log taken", "platform/file_checks.cpp",
      "|| !facts.owner_writable", ""),

    # The pruning pass and the driver.
    F("prune: retention off by one", "driver/file_age.h",
      "*FileAge < state.RetentionDays) continue;", "*FileAge <= state.RetentionDays) continue;"),
    F("prune: future files not held back", "driver/file_age.cpp",
      "if (file_order && *file_order > today.order) return aged;",
      "if (file_order && *file_order > today.order + 400000) return aged;"),
    F("prune: read-only removed", "driver/mail_delete.cpp",
      "if ((attribute & kAttributeReadOnly) != 0) {", "if (false) {"),
    F("prune: hidden and system removed", "driver/mail_delete.cpp",
      "if ((attribute & (kAttributeHidden | kAttributeSystem)) != 0) {", "if (false) {"),
    F("prune: in use removed", "driver/mail_delete.cpp",
      "if (claim.InUse()) return DeleteRefusalStop(", "if (false) return DeleteRefusalStop("),
    F("prune: last entry skipped", "driver/file_age.h",
      "for (int i = 1; i <= entry_count; ++i) {", "for (int i = 1; i < entry_count; ++i) {"),
    F("prune: one day said as days", "driver/pruning_pass.cpp",
      'FileAge == 1 ? " day old" : " days old"', 'FileAge == 0 ? " day old" : " days old"'),
    F("driver: retention from a zero tail", "driver/retention.cpp",
      "state.RetentionFromCommandTail = number.value > 0.0;",
      "state.RetentionFromCommandTail = number.value >= 0.0;"),
    F("driver: files left not told by the status", "driver/run_driver.cpp",
      "if (state.LeftCount > 0) status = kExitFilesLeft;", ""),
    F("driver: dry run's failed screen ignored", "driver/run_driver.cpp",
      "options.dry_run && !failure.empty()) {", "false && !failure.empty()) {"),
    F("driver: preview may change", "driver/run_driver.cpp",
      "platform.ConfineToRunDirectory(!options.dry_run);",
      "platform.ConfineToRunDirectory(true);"),
    F("driver: zone not checked", "driver/run_driver.cpp",
      "if (const std::optional<TimeZoneFault> zone = platform.TimeZoneProblem()) {",
      "if (const std::optional<TimeZoneFault> zone = std::optional<TimeZoneFault>()) {"),
    F("driver: a directory's word taken for a number", "driver/run_driver.cpp",
      "if (!named.path_word.empty()) {", "if (false) {"),

    # The listing and the directory search.
    F("listing: two-digit year from 2000", "listing/mail_listing.cpp",
      "if (year_field < 20) {", "if (year_field <= 20) {"),
    F("listing: size column 7", "listing/mail_listing.cpp",
      "if (size_length < 8) blanks(8 - size_length);",
      "if (size_length < 7) blanks(7 - size_length);"),
    F("listing: minutes mask", "listing/mail_listing.cpp",
      "(time_word >> 5) & 0x3F", "(time_word >> 5) & 0x1F"),
    F("search: dates before 1980 kept", "search/dos_search.cpp",
      "if (when.year < 1980) return LocalDateTime{1980, 1, 1, 0, 0, 0};", ""),
    F("search: seconds not halved", "search/dos_search.cpp",
      "(t.minute << 5) | (t.second / 2)", "(t.minute << 5) | (t.second / 2 + 1)"),
    F("search: hidden files not selected", "search/dos_search.cpp",
      "if ((DosAttribute(entry) & kSelective & ~request.attributes) != 0) continue;",
      "if ((DosAttribute(entry) & kSelective) != 0) continue;"),
    F("names: nine-letter base allowed", "dos/dos_names.cpp",
      "if (at == 0 || at > kShortNameBaseWidth) return false;",
      "if (at == 0 || at > kShortNameBaseWidth + 1) return false;"),
    F("names: delete character allowed", "dos/dos_names.cpp",
      "allowed[code] = code != 0x7F;", "allowed[code] = true;"),
    F("names: mask case-sensitive", "dos/dos_names.cpp",
      "if (pattern != '?' && (i < size ? AsciiUpper(part[i]) : ' ') != pattern) return false;",
      "if (pattern != '?' && (i < size ? part[i] : ' ') != pattern) return false;"),
    F("names: case-blind compare of unequal lengths", "dos/dos_names.cpp",
      "if (a.size() != b.size()) return false;", ""),
    F("attrib: hex digits in capitals refused", "dos/dos_attrib.cpp",
      "if (c >= 'A' && c <= 'F') return c - 'A' + 10;", ""),
    F("attrib: short binary value read", "dos/dos_attrib.cpp",
      "if (value.size() < body_at + layout->length) return std::nullopt;", ""),
    F("attrib: version not checked", "dos/dos_attrib.cpp",
      "if (Uint16At(value, version_at + 2) != version) return std::nullopt;", ""),

    # The calendar.
    F("calendar: month 13", "calendar/day_numbers.cpp",
      "if (month < 1 || month > 12) return;", "if (month < 1 || month > 13) return;"),
    F("calendar: every year leap", "calendar/day_numbers.cpp",
      "if (year % 4 != 0) return;", ""),
    F("calendar: 1900 leap", "calendar/day_numbers.cpp",
      "if (year == 0 && century % 4 != 0) return;", ""),
    F("calendar: range one day short", "calendar/day_numbers.cpp",
      "if (days < -32768 || days > 32767) return;", "if (days < -32768 || days > 32766) return;"),
    F("calendar: weekday shifted", "calendar/day_numbers.cpp",
      "(days + 2) % 7", "(days + 3) % 7"),
    F("calendar: century 17 taken", "calendar/day_numbers.cpp",
      "if (century < 18 || century > 20) return;", "if (century < 17 || century > 20) return;"),
    F("calendar: two-digit years from 2000", "calendar/day_numbers.cpp",
      "date_text.size() == 8 ? 1900 + year_digits", "date_text.size() == 8 ? 2000 + year_digits"),

    # The text forms.
    F("clock: hundredths not rounded", "text/clock_text.cpp",
      "(clock.hundredths >= 50 ? 1 : 0)", "(clock.hundredths > 50 ? 1 : 0)"),
    F("clock: minute carry dropped", "text/clock_text.cpp",
      "if (second >= 60) {", "if (second > 60) {"),
    F("number: no blank before a positive number", "text/number_text.cpp",
      "out[length++] = value < 0 ? '-' : ' ';", "out[length++] = value < 0 ? '-' : '+';"),
    F("tail: 16-bit suffix range", "text/command_tail.cpp",
      "value >= -32768.0 && value <= 32767.0", "value >= -32768.0 && value <= 32768.0"),
    F("tail: hex letters refused", "text/command_tail.cpp",
      "} else if (AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'F') {",
      "} else if (AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'E') {"),
    F("tail: octal marker ignored", "text/command_tail.cpp",
      "if (at < text.size() && AsciiUpper(text[at]) == 'O') ++at;",
      "if (at < text.size() && AsciiUpper(text[at]) == 'Q') ++at;"),
    F("tail: D exponent refused", "text/command_tail.cpp",
      "(AsciiUpper(text[at]) == 'E' || AsciiUpper(text[at]) == 'D')",
      "(AsciiUpper(text[at]) == 'E')"),
    F("tail: retention range", "text/command_tail.cpp",
      "if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {",
      "if (!(rounded >= -2147483648.0 && rounded <= 2147483648.0)) {"),
    F("quoting: C1 controls shown raw", "text/quoting.cpp",
      "!(eight_bit && byte >= 0x80 && byte <= 0x9F)", "!(eight_bit && byte >= 0x80 && byte < 0x9F)"),
    F("quoting: delete shown raw", "text/quoting.cpp",
      "if (byte >= 0x20 && byte != 0x7F &&", "if (byte >= 0x20 &&"),
    F("output: an item at the last column runs on", "text/output.cpp",
      "console.column = used <= console.width ? used + 1",
      "console.column = used < console.width ? used + 1"),
    F("output: column 81 taken", "text/console.cpp",
      "if (column < 1 || column > state_.width) {", "if (column < 1 || column > state_.width + 1) {"),
    F("cp437: overlong two-byte forms taken", "dos/cp437.cpp",
      "lead >= 0xC2 && lead < 0xE0 ? 2", "lead >= 0xC0 && lead < 0xE0 ? 2"),
    F("cp437: three-byte overlong taken", "dos/cp437.cpp",
      "taken == length && !(length == 3 && point < 0x800);", "taken == length;"),

    # The POSIX platform.
    F("posix: claim's open follows a link", "platform/posix/posix_removal_claim.cpp",
      "openat(directory_.get(), path.c_str(),\n                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);",
      "openat(directory_.get(), path.c_str(),\n                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);"),
    F("posix: -C into a search-only directory refused", "platform/posix/posix_platform.cpp",
      "  if (!entered && errno == EACCES) {\n    entered.reset(Retried(",
      "  if (false) {\n    entered.reset(Retried("),
    F("posix: clock hundredths off by ten", "platform/posix/posix_platform.cpp",
      "static_cast<int>(now.tv_nsec / 10000000)", "static_cast<int>(now.tv_nsec / 1000000)"),
    F("posix: stderr not reopened", "platform/posix/posix_platform.cpp",
      "for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {",
      "for (int fd = STDIN_FILENO; fd < STDERR_FILENO; ++fd) {"),
    F("posix: replaced file not looked at again", "platform/posix/posix_removal_claim.cpp",
      "st.st_dev != named->st_dev || st.st_ino != named->st_ino", "st.st_dev != named->st_dev"),
    F("posix: a directory read failure taken for its end", "platform/posix/posix_platform.cpp",
      "if (errno != ENOENT) result = Failed(errno, FileOperation::kLookUp);", ""),
    F("posix: a link's target looked at", "platform/posix/posix_platform.cpp",
      "return fstatat(directory_.get(), path, &st, AT_SYMLINK_NOFOLLOW);",
      "return fstatat(directory_.get(), path, &st, 0);"),
    F("posix: 16-character name overruns the stack path", "platform/posix/posix_platform.cpp",
      "if (name.size() < sizeof short_path) {", "if (name.size() <= sizeof short_path) {",
      preset="sanitize"),
    F("confine: zone given as a rule never confined", "platform/posix/posix_confine.cpp",
      "if (!zone_fd) return errno == ENOENT || errno == ENOTDIR;",
      "if (!zone_fd) return errno == ENOTDIR;"),
    F("confine: ABI 3 rights not handled", "platform/posix/posix_confine.cpp",
      "if (abi >= 3) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;",
      "if (abi >= 4) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;"),
    F("confine: refer right not handled", "platform/posix/posix_confine.cpp",
      "if (abi >= 2) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;", ""),
    F("confine: preview may remove", "platform/posix/posix_confine.cpp",
      "handled & (kReadRights | (may_change ? kChangeRights : 0))",
      "handled & (kReadRights | (may_change || true ? kChangeRights : 0))"),
    F("confine: log cannot be cut back", "platform/posix/posix_confine.cpp",
      "LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_TRUNCATE |",
      "LANDLOCK_ACCESS_FS_MAKE_REG |"),
    F("zone: two-letter rule taken", "platform/posix/posix_time_zone.cpp",
      "if (at < 3) return false;", "if (at < 2) return false;"),
    F("zone: short zone file taken", "platform/posix/posix_time_zone.cpp",
      "(got < sizeof header || std::memcmp(header, \"TZif\", 4) != 0)",
      "(std::memcmp(header, \"TZif\", 4) != 0)"),
]


def run(command, cwd, log, timeout=None):
    with open(log, "ab") as out:
        out.write(("\n$ " + " ".join(command) + "\n").encode())
        out.flush()
        try:
            return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return -1


def copy_tree(source, target):
    """The tracked and untracked files of the work tree, as they stand."""
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=source,
                            check=True, stdout=subprocess.PIPE).stdout.decode().split("\0")
    for name in filter(None, listed):
        if name.startswith("build/"):
            continue
        from_path = source / name
        if not from_path.is_file():
            continue
        to_path = target / name
        to_path.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(from_path, to_path)


def check(faults, tree):
    """The faults whose text is not in their file exactly once, with why."""
    stale = []
    for fault in faults:
        path = tree / "src" / fault.path
        if not path.is_file():
            stale.append((fault, "no such file"))
            continue
        count = path.read_text().count(fault.old)
        if count != 1:
            stale.append((fault, "text found %d times" % count))
    return stale


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="only check that every fault's text is in its file, once")
    parser.add_argument("--only", help="only the faults whose name contains this")
    parser.add_argument("--sanitize", action="store_true",
                        help="also the faults only the sanitized build shows (a second build)")
    parser.add_argument("--jobs", type=int, default=4, help="build and test jobs (at most 4)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch copy")
    args = parser.parse_args()
    jobs = max(1, min(args.jobs, 4))

    faults = [f for f in FAULTS if not args.only or args.only in f.name]
    stale = check(faults, ROOT)
    for fault, why in stale:
        print("STALE  %s (src/%s): %s" % (fault.name, fault.path, why))
    if args.check:
        print("%d faults, %d stale" % (len(faults), len(stale)))
        return 1 if stale else 0
    stale_names = {f.name for f, _ in stale}
    faults = [f for f in faults if f.name not in stale_names]
    presets = ["default"] + (["sanitize"] if args.sanitize else [])
    skipped = [f for f in faults if f.preset not in presets]
    faults = [f for f in faults if f.preset in presets]

    tree = Path(tempfile.mkdtemp(prefix="tidewell-mutants-"))
    log = tree / "mutants.log"
    print("copy and log in %s" % tree, flush=True)
    copy_tree(ROOT, tree)
    env_note = {"CCACHE_DISABLE": "1"}
    os.environ.update(env_note)

    def build(preset):
        return run(["cmake", "--build", "--preset", preset, "-j", str(jobs)], tree, log) == 0

    def suite(preset):
        return run(["ctest", "--test-dir", "build/" + preset, "-j", str(jobs), "-E", EXCLUDED,
                    "--stop-on-failure", "--timeout", "120", "-Q"], tree, log) == 0

    for preset in presets:
        if run(["cmake", "--preset", preset], tree, log) != 0 or not build(preset):
            print("the unchanged tree does not build (%s); see %s" % (preset, log))
            return 2
        if not suite(preset):
            print("the unchanged tree fails its tests (%s); see %s" % (preset, log))
            return 2

    caught, missed, unbuilt = [], [], []
    started = time.monotonic()
    for number, fault in enumerate(faults, 1):
        path = tree / "src" / fault.path
        original = path.read_text()
        path.write_text(original.replace(fault.old, fault.new, 1))
        try:
            if not build(fault.preset):
                unbuilt.append(fault)
                verdict = "does not build"
            elif suite(fault.preset):
                missed.append(fault)
                verdict = "MISSED"
            else:
                caught.append(fault)
                verdict = "caught"
        finally:
            path.write_text(original)
        print("[%2d/%d] %-14s %s" % (number, len(faults), verdict, fault.name), flush=True)

    counted = len(caught) + len(missed)
    print()
    for fault in missed:
        print("missed: %s (src/%s)" % (fault.name, fault.path))
    for fault in unbuilt:
        print("does not build: %s (src/%s)" % (fault.name, fault.path))
    for fault in skipped:
        print("not run, --sanitize shows it: %s" % fault.name)
    share = 100 * len(caught) // counted if counted else 0
    print("caught %d of %d (%d%%) in %.0f s" % (len(caught), counted, share,
                                               time.monotonic() - started))
    if args.keep:
        print("kept: %s" % tree)
    else:
        shutil.rmtree(tree, ignore_errors=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
