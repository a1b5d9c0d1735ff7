#!/usr/bin/env python3
"""Fails every system call a normal tidewell run makes, one at a time, and
checks that the run still keeps what the README promises.

For each fixture (a mail directory with a log; without one, as on a first
run; with a log of another case; with a log that ends in an end-of-file mark
or in a torn line), one normal run under strace learns which system calls
the program makes and how often. Then each call, at each position (sampled
when it is made very often), fails once with each of a few errors, injected
by strace, in a fresh copy of the fixture. After each run the fixture, the
directory around it, the log, the screen and standard error are checked,
and a normal run follows that must end clean. Exit status 1 when any promise
broke, 0 otherwise.

Python 3 standard library only; needs strace.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import datetime
import errno as errno_names
import os
import stat
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from log_lines import LogLines, beside

# ---------------------------------------------------------------------------
# The fixture.

RETENTION = "30"
OLD_DAYS = 100
YOUNG_DAYS = 2

# Old mail files, deleted by a run with retention 30. A lower-case name is
# listed too; MAIL4.DAT is a symbolic link to a file outside the fixture,
# which must go as a link while its target stays.
OLD_FILES = ("MAIL1.DAT", "MAIL2.DAT", "mail3.dat")
OLD_LINK = "MAIL4.DAT"
LINK_TARGET = "target.txt"
YOUNG_FILES = ("MAIL10.DAT", "MAIL11.DAT")
OLD_NAMES = set(OLD_FILES) | {OLD_LINK}
MAIL_NAMES = OLD_NAMES | set(YOUNG_FILES)
# Never listed, so never touched: a name that is no DOS short name, and one
# that does not match the mask. Both are old.
UNLISTED_FILES = ("MAILBOXLONG.DAT", "NOTES.TXT")
SENTINEL = "sentinel.txt"
LOG_NAME = "TideWell.Log"
FIXTURE_DIR = "mail"

# The log's lines, from tidewell_log_lines (tools/log_lines.py), which
# prints those of tests/expected_log.h: the sweep spells no line's form of
# its own. Set by use_log_lines, in the sweep and in each of its workers.
LINES: LogLines | None = None


def deletion_line(name: str, date: str, days: int) -> bytes:
    """The log's deletion line as the program writes it, without its CR LF."""
    return LINES.line("killed", name, date, days)


def local_noon(days_ago: int) -> float:
    day = datetime.date.today() - datetime.timedelta(days=days_ago)
    return datetime.datetime.combine(day, datetime.time(12)).timestamp()


def earlier_block() -> bytes:
    """A block as an earlier run wrote it, ten days ago."""
    then = datetime.date.today() - datetime.timedelta(days=10)
    filed = datetime.date.today() - datetime.timedelta(days=50)
    date = then.strftime("%m-%d-%Y")
    lines = [
        LINES.line("header", date + " @ 03:00:01"),
        LINES.line("retention", RETENTION + " (from commandline)"),
        deletion_line("MAIL7.DAT", filed.strftime("%m-%d-%Y"), 40),
        LINES.line("total", 1, 4),
        LINES.line("end", date + " @ 03:00:02"),
        LINES.line("separator"),
    ]
    return b"".join(line + b"\r\n" for line in lines)


@dataclasses.dataclass(frozen=True)
class Variant:
    name: str
    log_file: str | None    # the existing log's name, None when there is none
    torn: bool = False      # a torn line follows the earlier block
    eof_mark: bool = False  # an end-of-file mark follows it

    @property
    def log_tail(self) -> bytes:
        """What follows the earlier block in the log."""
        if self.torn:
            return deletion_line("MAIL8.DAT", "", 0)[:16]
        return b"\x1a" if self.eof_mark else b""

    @property
    def log_name(self) -> str:
        """The name the run writes to."""
        return self.log_file or LOG_NAME


VARIANTS = (
    Variant("with-log", LOG_NAME),
    # A first run: the log is looked for in other cases, then created.
    Variant("first-run", None),
    # A log of another case, found only by reading the directory.
    Variant("other-case", "TideWELL.LOG"),
    # An end-of-file mark after the last line, which the run cuts off.
    Variant("eof-mark", LOG_NAME, eof_mark=True),
    # A line torn by an older crash, which the run ends before its block.
    Variant("torn-line", LOG_NAME, torn=True),
)


def make_fixture(root: str, variant: Variant) -> str:
    """Makes ROOT/parent/{sentinel.txt,target.txt,mail/...}; returns the parent.

    The parent holds files that the run must never touch, so that a change
    outside the mail directory shows up there.
    """
    parent = os.path.join(root, "parent")
    mail = os.path.join(parent, FIXTURE_DIR)
    os.makedirs(mail)
    old, young = local_noon(OLD_DAYS), local_noon(YOUNG_DAYS)
    for name, text in ((SENTINEL, b"outside the mail directory\n"),
                       (LINK_TARGET, b"what the link points at\n")):
        path = os.path.join(parent, name)
        with open(path, "wb") as f:
            f.write(text)
        os.utime(path, (old, old))
    for name in OLD_FILES + UNLISTED_FILES:
        path = os.path.join(mail, name)
        with open(path, "wb") as f:
            f.write(b"old mail " + name.encode() + b"\n")
        os.utime(path, (old, old))
    link = os.path.join(mail, OLD_LINK)
    os.symlink(os.path.join("..", LINK_TARGET), link)
    os.utime(link, (old, old), follow_symlinks=False)
    for name in YOUNG_FILES:
        path = os.path.join(mail, name)
        with open(path, "wb") as f:
            f.write(b"young mail\n")
        os.utime(path, (young, young))
    if variant.log_file:
        with open(os.path.join(mail, variant.log_file), "wb") as f:
            f.write(earlier_block() + variant.log_tail)
    return parent


# Where a run moves the mail files it removes, until the next run.
HOLDING_PLACE = ".TideWell.Hold"


def snapshot(directory: str) -> dict[str, tuple]:
    """What each entry is, as lstat and its bytes show it."""
    seen = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        st = os.lstat(path)
        if os.path.islink(path):
            content = ("link", os.readlink(path))
        elif name == HOLDING_PLACE and os.path.isdir(path):
            content = ("hold", snapshot(path))
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                content = ("file", f.read())
        else:
            content = ("other", None)
        seen[name] = (st.st_mode, st.st_mtime_ns, content)
    return seen


# ---------------------------------------------------------------------------
# The log's lines.

CLOCK = rb"\d\d-\d\d-\d{4} @ \d\d:\d\d:\d\d"
# The lines of each form, read back: built by use_log_lines from lines that
# tidewell_log_lines prints with sentinels where the words vary.
FORMS: dict[str, re.Pattern] = {}

# The sentinels, and what stands in their place in a pattern. A name is
# followed by the blanks that fill its columns; an age has its sign, or the
# blank that stands for one, before it.
NAME, DATE, AGE, WHY, COUNT, OF = "@N@", "@D@", -12345, "@W@", 12345, 67890
NAME_HOLE = {rb"@N@ *": rb"(\S+) *"}
AGE_HOLE = {rb"-12345": rb"[ -]\d+"}


def use_log_lines(program: str) -> None:
    """Takes the log's lines from the tidewell_log_lines at PROGRAM."""
    global LINES
    LINES = LogLines(program)
    FORMS.clear()
    FORMS.update({
        "header": LINES.pattern("header", ("@C@",), {b"@C@": CLOCK}),
        "retention": LINES.pattern("retention", ("@R@",), {
            b"@R@": rb"\d+ \((?:from commandline|default)\)"}),
        # Of any age the DOS program wrote: the name and the date.
        "deletion": LINES.pattern("killed", (NAME, DATE, AGE), {
            **NAME_HOLE, b"@D@": rb"(\d\d-\d\d-\d\d(?:\d\d)?)", **AGE_HOLE}),
        # A file old enough that the run left, and why.
        "left": LINES.pattern("left", (NAME, DATE, AGE, WHY), {
            **NAME_HOLE, b"@D@": rb"\S+", **AGE_HOLE, b"@W@": rb"(.+)"}),
        # Before the summary: the run's cap held it, and nothing went.
        "held": LINES.pattern("held", (WHY,), {b"@W@": rb"(.+)"}),
        "summary": LINES.pattern("total", (COUNT, OF), {b"12345": rb"(\d+)",
                                                        b"67890": rb"(\d+)"}),
        "end": LINES.pattern("end", ("@C@",), {b"@C@": CLOCK}),
        "separator": re.compile(re.escape(LINES.line("separator"))),
        # The last line of a stopped run's block: what standard error said.
        "stopped": LINES.pattern("stopped", (WHY,), {b"@W@": rb"(.+)"}),
    })


@dataclasses.dataclass
class Block:
    kinds: list[str]
    deleted: list[str]       # names on the deletion lines
    summary: tuple | None    # (deleted, found)
    left: list[str] = dataclasses.field(default_factory=list)  # names on the left lines
    stopped: bytes | None = None  # why, on the stopped line

    @property
    def complete(self) -> bool:
        return bool(self.kinds) and self.kinds[-1] == "separator"

    @property
    def ended(self) -> bool:
        """Complete, or ended by the line that says why it stopped."""
        return self.complete or (bool(self.kinds) and self.kinds[-1] == "stopped")


def read_lines(data: bytes, problems: list[str]) -> list[tuple[str, re.Match]]:
    """Splits log bytes into lines of known forms; torn or unknown lines are
    problems."""
    lines = []
    if not data:
        return lines
    pieces = data.split(b"\r\n")
    if pieces[-1] != b"":
        problems.append(f"torn last line (no CR LF): {pieces[-1][:60]!r}")
    for piece in pieces[:-1]:
        if b"\r" in piece or b"\n" in piece:
            problems.append(f"line with a stray CR or LF: {piece[:60]!r}")
            continue
        for kind, form in FORMS.items():
            match = form.fullmatch(piece)
            if match:
                lines.append((kind, match))
                break
        else:
            problems.append(f"line of no known form (a fragment?): {piece[:60]!r}")
    return lines


def read_blocks(lines: list[tuple[str, re.Match]], problems: list[str]) -> list[Block]:
    """The blocks in the lines (read_lines) of appended log bytes: each but
    the last complete."""
    blocks: list[Block] = []
    for kind, match in lines:
        if kind == "header":
            if blocks and not blocks[-1].ended:
                problems.append("a block left unfinished before the next header")
            blocks.append(Block([], [], None))
        elif not blocks or blocks[-1].ended:
            problems.append(f"a {kind} line outside a block")
            continue
        block = blocks[-1]
        previous = block.kinds[-1] if block.kinds else None
        allowed = {
            None: {"header"},
            "header": {"retention"},
            "retention": {"deletion", "left", "held", "summary", "stopped"},
            "deletion": {"deletion", "left", "summary", "stopped"},
            "left": {"deletion", "left", "summary", "stopped"},
            "held": {"summary"},
            "summary": {"end"},
            "end": {"separator"},
        }[previous]
        if kind not in allowed:
            problems.append(f"a {kind} line after a {previous or 'nothing'} line")
        block.kinds.append(kind)
        if kind == "deletion":
            block.deleted.append(match.group(1).decode("latin-1"))
        elif kind == "left":
            block.left.append(match.group(1).decode("latin-1"))
        elif kind == "stopped":
            block.stopped = match.group(1)
        elif kind == "summary":
            block.summary = (int(match.group(1)), int(match.group(2)))
    return blocks


def kept_of(log: bytes) -> bytes:
    """What a run that writes to LOG keeps of it, with the line end it puts
    before its block: an end-of-file mark is cut off, a torn last line gets
    its line end."""
    if log.endswith(b"\x1a"):
        return log[:-1]
    if log and not log.endswith(b"\n"):
        return log + b"\r\n"
    return log


def appended(log_before: bytes, log_after: bytes) -> bytes | None:
    """The bytes a run added to the log, or None when it changed earlier
    bytes."""
    if log_after == log_before:
        return b""
    kept = kept_of(log_before)
    if not log_after.startswith(kept):
        return None
    return log_after[len(kept):]


def block_problems(block: Block, label: str) -> list[str]:
    problems = []
    if not block.complete:
        problems.append(f"{label}: block not complete (ends with {block.kinds[-1]} line)")
    elif block.summary[0] != len(block.deleted):
        problems.append(f"{label}: summary says {block.summary[0]} deleted, "
                        f"the block has {len(block.deleted)} deletion lines")
    return problems


# ---------------------------------------------------------------------------
# Running the program.

def environment() -> dict[str, str]:
    env = dict(os.environ)
    env["LC_ALL"] = "C"
    return env


@dataclasses.dataclass
class Outcome:
    status: int | None    # None: did not end in time
    stdout: bytes
    stderr: bytes


def run_in(command: list[str], directory: str, out_dir: str, tag: str,
           timeout: float) -> Outcome:
    out_path = os.path.join(out_dir, tag + ".out")
    err_path = os.path.join(out_dir, tag + ".err")
    with open(os.devnull, "rb") as stdin, open(out_path, "wb") as stdout, \
            open(err_path, "wb") as stderr:
        # A session of its own, so that a run that hangs is ended with every
        # process in it, the traced program as well as strace.
        process = subprocess.Popen(command, cwd=directory, stdin=stdin, stdout=stdout,
                                   stderr=stderr, env=environment(),
                                   start_new_session=True)
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            status = None
    with open(out_path, "rb") as f:
        stdout_bytes = f.read()
    with open(err_path, "rb") as f:
        stderr_bytes = f.read()
    return Outcome(status, stdout_bytes, stderr_bytes)


# ---------------------------------------------------------------------------
# The normal run's system calls.

TRACE_LINE = re.compile(r"^(?:\d+\s+)?([a-z_0-9]+)\((.*)$")


@dataclasses.dataclass(frozen=True)
class Call:
    name: str
    position: int        # among the program's own calls of this name, from 1
    absolute: int        # among all calls of this name in the process
    text: str            # as the normal run's trace shows it
    fd: int | None       # the first argument, when it is a descriptor
    # A look at the log around one of its writes (the fstat of the log just
    # before the write, the look at its name and the fstat just after): the
    # bytes the run's writes put in before that write, which are all the log
    # may keep of the run when the look fails. None for any other call.
    kept_before: int | None = None

    @property
    def shown(self) -> str:
        return self.text if len(self.text) <= 110 else self.text[:107] + "..."


def first_argument(arguments: str) -> str:
    depth, quoted = 0, False
    for i, c in enumerate(arguments):
        if quoted:
            if c == '"' and arguments[i - 1] != "\\":
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "{[(":
            depth += 1
        elif c in "}])":
            if depth == 0:
                return arguments[:i]
            depth -= 1
        elif c == "," and depth == 0:
            return arguments[:i]
    return arguments


# Calls whose first argument is a descriptor; for others (prlimit64's pid 0,
# say) a 0 is no descriptor.
TAKES_DESCRIPTOR_FIRST = {
    "read", "write", "pread64", "pwrite64", "readv", "writev", "close", "fcntl",
    "ioctl", "fstat", "newfstatat", "statx", "lseek", "dup", "dup2", "dup3", "fsync",
    "fdatasync", "flock", "ftruncate", "getdents64", "fchmod", "fchown", "poll",
}


def program_own_start(calls: list[tuple[str, str]]) -> int:
    """The index of the program's first system call of its own.

    Everything before main belongs to the dynamic loader and the C library's
    start-up (opening and mapping libraries, TLS, relocation protection, the
    allocator's first brk). None of that ever touches the standard
    descriptors or the current directory, and the program's first act does:
    it checks descriptors 0-2 and opens ".", in whichever order a later
    version chooses. So the program's part starts at the first call whose
    first argument is descriptor 0, 1 or 2, or that names "." as a path
    (open(".") or openat(AT_FDCWD, ".")). An injection into a call before
    that lands in the loader and says nothing about the program: those
    positions are skipped.
    """
    for index, (name, arguments) in enumerate(calls):
        first = first_argument(arguments).strip()
        if first in ("0", "1", "2") and name in TAKES_DESCRIPTOR_FIRST:
            return index
        if re.search(r'(?:^|, )"\."(?:,|\)|$)', arguments):
            return index
    raise RuntimeError("no call of the program's own in the trace (no use of "
                       "descriptors 0-2 or of \".\")")


def parse_trace(path: str) -> list[tuple[str, str]]:
    calls = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if "resumed>" in line or line.lstrip("0123456789 ").startswith(("---", "+++")):
                continue
            match = TRACE_LINE.match(line)
            if match:
                calls.append((match.group(1), match.group(2)))
    return calls


def program_calls(calls: list[tuple[str, str]]) -> list[Call]:
    start = program_own_start(calls)
    seen: dict[str, int] = {}
    program = []
    for index, (name, arguments) in enumerate(calls):
        seen[name] = seen.get(name, 0) + 1
        if index < start:
            continue
        first = first_argument(arguments).strip()
        fd = int(first) if first.isdigit() else None
        text = f"{name}({arguments}"
        before = sum(1 for n, _ in calls[:start] if n == name)
        program.append(Call(name, seen[name] - before, seen[name], text, fd))
    return mark_log_looks(program)


WRITE_RESULT = re.compile(r"= (\d+)$")


def mark_log_looks(program: list[Call]) -> list[Call]:
    """Marks the looks at the log around each of its writes (Call.kept_before).
    The log's writes are the writes to a descriptor other than the standard
    ones: the run writes no other file."""
    def log_write(call: Call) -> bool:
        return call.name in ("write", "writev") and call.fd is not None and call.fd > 2

    marked = list(program)
    written = 0
    for index, call in enumerate(program):
        if not log_write(call):
            continue
        # The fstat just before the write, for where the write begins.
        if index > 0 and program[index - 1].name == "newfstatat" and \
                program[index - 1].fd == call.fd:
            marked[index - 1] = dataclasses.replace(program[index - 1], kept_before=written)
        # The look at the name and the fstat just after it.
        for after in (index + 1, index + 2):
            if after < len(program) and program[after].name == "newfstatat" and \
                    (after == index + 1 or program[after].fd == call.fd):
                marked[after] = dataclasses.replace(program[after], kept_before=written)
        result = WRITE_RESULT.search(call.text)
        written += int(result.group(1)) if result else 0
    return marked


# Calls never failed on purpose. exit_group does not return, so there is no
# error to give back; rt_sigreturn is the kernel's own return from a handler;
# geteuid is always successful.
# The memory calls (brk, mmap, munmap, mprotect, madvise, mremap) belong to
# the allocator, fail only with ENOMEM, and the program promises nothing
# about running out of memory.
NEVER_FAILED = {"exit_group", "exit", "rt_sigreturn", "geteuid",
                "brk", "mmap", "munmap", "mprotect", "madvise", "mremap"}

DEFAULT_ERRNOS = ("EIO", "ENOSPC", "EACCES", "EINTR", "ENOENT")
# Beside the general errors, the errors that a call reports for a case the
# README promises something about: flock with LOCK_NB fails with EWOULDBLOCK
# (EAGAIN on Linux) when another run holds the lock; the write lease taken
# before a delete (fcntl F_SETLEASE) with EAGAIN when another program holds
# the mail file open, and with EINVAL where the file system has no leases;
# the open for that lease with EAGAIN when another program holds a lease.
EXTRA_ERRNOS = {"flock": ("EAGAIN",), "fcntl": ("EAGAIN", "EINVAL"), "openat": ("EAGAIN",)}
# The Landlock calls fail, beside, as a kernel that cannot confine the run
# fails them: without Landlock (ENOSYS), with it off (EOPNOTSUPP), behind a
# container's filter (EPERM), with attributes it does not know (E2BIG).
EXTRA_ERRNOS.update({
    "landlock_create_ruleset": ("ENOSYS", "EOPNOTSUPP", "EPERM", "E2BIG"),
    "landlock_add_rule": ("EINVAL", "EPERM"),
    "landlock_restrict_self": ("EPERM", "EINVAL"),
    "prctl": ("EINVAL", "EPERM"),
})

LANDLOCK_CALLS = {"landlock_create_ruleset", "landlock_add_rule", "landlock_restrict_self"}


def confining(call: Call) -> bool:
    """A call of the run's confinement by the kernel: the Landlock calls,
    the no-new-privileges that goes before, and the open of the time zone's
    file for its rule. A failure of one leaves the run unconfined, as on a
    kernel without Landlock, and is no failure of the run."""
    return (call.name in LANDLOCK_CALLS
            or (call.name == "prctl" and "PR_SET_NO_NEW_PRIVS" in call.text)
            or (call.name in ("openat", "open") and "O_PATH" in call.text
                and '"/' in call.text))


# Calls that work on an open descriptor and look up no name. ENOENT says a
# name is not there, so the kernel never gives it for these, and what the
# program makes of an error it cannot get tests nothing. newfstatat counts
# here only as fstat (an empty path with AT_EMPTY_PATH).
NO_NAME_LOOKED_UP = {"write", "read", "pread64", "pwrite64", "readv", "writev", "close",
                     "fcntl", "ioctl", "flock", "fdatasync", "fsync", "ftruncate",
                     "lseek", "dup", "dup2", "dup3", "poll"}


def skip_reason(call: Call, errno_name: str, variant: Variant) -> str | None:
    """Why an injection makes no sense, or None."""
    if errno_name == "ENOENT":
        if call.name in NO_NAME_LOOKED_UP or (
                call.name in ("newfstatat", "statx") and '""' in call.text
                and "AT_EMPTY_PATH" in call.text):
            return "ENOENT from a call that looks up no name"
        # Told that the log of another case is not there, the run makes a
        # new log, as a first run does: that is the first-run fixture, and
        # the checks of this one would read the wrong file.
        if (variant.log_file and variant.log_file != LOG_NAME
                and f'"{variant.log_file}"' in call.text):
            return "ENOENT on the other-case log's own name makes a first run"
    # glibc's readdir reads ENOENT from getdents64 as the end of a directory
    # that was removed (POSIX counts it as the end, not an error), so a
    # program cannot tell it from the end; and a directory that is still
    # there never fails this way.
    if call.name in ("getdents64", "getdents") and errno_name == "ENOENT":
        return "getdents64 ENOENT is end-of-directory to the C library"
    return None


def sampled_positions(count: int, most: int) -> list[int]:
    """Every position when there are few; otherwise the first ones, the last
    ones and some evenly between."""
    if count <= most:
        return list(range(1, count + 1))
    first, last = most // 2, max(1, most // 6)
    middle = most - first - last
    chosen = set(range(1, first + 1)) | set(range(count - last + 1, count + 1))
    span = count - last - first
    for i in range(1, middle + 1):
        chosen.add(first + (span * i) // (middle + 1))
    return sorted(chosen)


# ---------------------------------------------------------------------------
# The checks.

REPORT_LINE = re.compile(rb"(.+) in module TIDEWELL at address [0-9A-F]{4}:[0-9A-F]{4}")

# EINTR says the call was interrupted before it did anything; these calls the
# program retries (or, for close, where Linux has closed the descriptor
# anyway, lets pass), so an interrupt must not change how the run ends. The
# tz file's read and lseek are the C library's, which falls back to UTC.
RETRIED_ON_EINTR = {"write", "pwrite64", "writev", "unlink", "unlinkat", "renameat2",
                    "mkdirat", "fdatasync",
                    "fsync", "flock", "pread64", "read", "close", "lseek", "newfstatat",
                    "openat", "fcntl", "getdents64", "lgetxattr", "fgetxattr",
                    # the look at the lease's queued break signals
                    "rt_sigtimedwait"}


@dataclasses.dataclass(frozen=True)
class Job:
    variant: Variant
    call: Call | None           # None: the normal run
    errno_name: str | None
    binary: str
    timeout: float
    unlink_order: tuple[str, ...]


def screen_lines(data: bytes) -> list[bytes]:
    return [line for line in data.replace(b"\r\n", b"\n").split(b"\n") if line.strip()]


@dataclasses.dataclass
class RunRecord:
    """What one run left: the mail directory and the one around it before
    and after, the log's bytes before and after, and what the run said."""
    before: dict
    parent_before: dict
    after: dict
    parent_after: dict
    outcome: Outcome
    log_before: bytes
    log_after: bytes


def check_status(status: int) -> list[str]:
    if status in (0, 1):
        return []
    return [f"exit status {status} (killed by signal {-status})"
            if status < 0 else f"exit status {status}, neither 0 nor 1"]


def check_entries(job: Job, record: RunRecord) -> list[str]:
    """Nothing outside the mail directory changes; inside it, only the log
    and the old mail files."""
    problems: list[str] = []
    # The parent still holds the same files with the same bytes and dates,
    # and the link's target too.
    if record.parent_after != record.parent_before:
        changed = sorted(set(record.parent_before) ^ set(record.parent_after))
        problems.append(f"the directory around the fixture changed: {changed or 'contents'}")

    # Inside it, only the log and the old mail files may change, and nothing
    # new appears but the log.
    before, after = record.before, record.after
    log_name = job.variant.log_name
    problems += check_holding_place(before, after)
    for name in set(before) | set(after):
        if name in (log_name, HOLDING_PLACE):
            continue
        if name not in before:
            problems.append(f"a new entry appeared: {name}")
        elif name not in after:
            if name not in OLD_NAMES:
                problems.append(f"{name} was removed but is not an old mail file")
        elif before[name] != after[name]:
            problems.append(f"{name} was changed")
    if log_name in after and (after[log_name][2][0] != "file"):
        problems.append("the log is no longer a regular file")
    return problems


def check_holding_place(before: dict, after: dict) -> list[str]:
    """The holding place, when a run made it, is a directory of the run's
    alone, and holds only old mail files gone from the mail directory,
    byte for byte as they were, each under its name and time stamp."""
    if HOLDING_PLACE not in after:
        return []
    mode, _, content = after[HOLDING_PLACE]
    if content[0] != "hold" or stat.S_IMODE(mode) != 0o700:
        return [f"the holding place is not the run's own directory: {oct(mode)}"]
    problems = []
    for held, (_, mtime_ns, (kind, data)) in content[1].items():
        rest, _, size = held.rpartition("~")
        name, _, stamp = rest.rpartition("~")
        if name not in OLD_NAMES or name not in before or name in after:
            problems.append(f"the holding place holds {held}, no old mail file removed")
        elif kind != "file" or data != before[name][2][1]:
            problems.append(f"{held} is not {name} as it was")
        elif (stamp != f"{mtime_ns // 10**9}.{mtime_ns % 10**9:09d}"
              or size != str(len(data))):
            problems.append(f"{held} is named for another time stamp or size than its own")
    return problems


def check_deletion_lines(job: Job, status: int, gone: set[str],
                         blocks: list[Block]) -> list[str]:
    """Each file gone has its one deletion line, but for the last one a
    stopped run deleted; no line tells of a file still there."""
    problems: list[str] = []
    logged = [name for b in blocks for name in b.deleted]
    logged_set = {name for name in logged}
    if len(logged) != len(logged_set):
        problems.append(f"a file has two deletion lines: {logged}")
    for name in sorted(logged_set - gone):
        problems.append(f"deletion line for {name}, which is still there")
    unlogged = sorted(gone - logged_set)
    if len(unlogged) > 1:
        problems.append(f"files gone without a deletion line: {unlogged}")
    elif unlogged:
        # The one file whose own line could not be written: the run must
        # have stopped right there, so it is the last one it deleted.
        if status != 1:
            problems.append(f"{unlogged[0]} is gone without a deletion line, "
                            f"and the run did not stop (exit {status})")
        gone_in_order = [n for n in job.unlink_order if n in gone]
        if gone_in_order and gone_in_order[-1] != unlogged[0]:
            problems.append(f"{unlogged[0]} is gone without a deletion line but "
                            f"was not the last file deleted ({gone_in_order[-1]})")
    return problems


def check_completed(job: Job, record: RunRecord, gone: set[str], block: Block | None,
                    screen: list[bytes]) -> list[str]:
    """Exit 0 means the run completed: one whole block that accounts for
    every mail file, every old one gone and every young one kept."""
    problems: list[str] = []
    call, errno_name = job.call, job.errno_name
    if block is None:
        problems.append("exit 0 but no block appended")
    else:
        problems += block_problems(block, "exit 0")
    left_old = sorted(OLD_NAMES - gone)
    found = len([n for n in MAIL_NAMES if n in record.before])
    # An injected ENOENT tells the program that one file is not there;
    # passing over that one file is right.
    slack = 1 if errno_name == "ENOENT" else 0
    if len(left_old) > slack:
        problems.append(f"exit 0 but old mail files left: {left_old}")
    if block is not None and block.summary is not None:
        if not (found - slack <= block.summary[1] <= found):
            problems.append(f"exit 0 but the summary counts {block.summary[1]} "
                            f"mail files of {found}")
    # The screen is a courtesy that a failing write to it may lose.
    on_screen_fd = call is not None and call.name in ("write", "writev") and call.fd == 1
    if not on_screen_fd and (not screen or screen[-1] != b"Finis"):
        problems.append(f"exit 0 but the screen does not end with Finis: "
                        f"{screen[-1:]!r}")
    return problems


def check_stopped(job: Job, record: RunRecord, gone: set[str], added: bytes,
                  screen: list[bytes], errors: list[bytes],
                  block: Block | None = None) -> list[str]:
    """Exit 1: the screen ends with the report, and standard error tells
    the failure in words that name its cause."""
    problems: list[str] = []
    errno_name = job.errno_name
    # A run that completed without the in-use check, which it may not
    # make, says so once on stderr and ends with 1: the common checks of a
    # completed run hold, but for the status.
    unchecked = [line for line in errors if b"without the in-use check" in line]
    if unchecked and screen and screen[-1] == b"Finis":
        if len(unchecked) != 1:
            problems.append(f"the unchecked removals told more than once: {errors!r}")
        return problems + check_completed(job, record, gone, block, screen)
    report = REPORT_LINE.fullmatch(screen[-1]) if screen else None
    # A stop before anything is shown (a time zone that cannot be read)
    # leaves the screen empty, nothing done, and its line on stderr.
    stopped_first = not screen and not gone and not added
    if report is None and not stopped_first:
        problems.append("exit 1 but the last screen line is no report: "
                        f"{screen[-1:]!r}")
    told = [line for line in errors if line.startswith(b"tidewell: ")]
    if not told:
        problems.append(f"exit 1 but no 'tidewell: ' line on stderr: {errors!r}")
    # The words in parentheses are the failure's own, or the system's
    # own for the error that caused it when they say more, or, for a file
    # that another program holds, who holds it.
    elif report is not None and not (
            told[-1].endswith(b"(" + report.group(1) + b")")
            or told[-1].endswith(b"(" + os.strerror(getattr(errno_names, errno_name or "EIO")).encode() + b")")
            or told[-1].endswith(HOLDER_WORDS)):
        problems.append(f"stderr line does not name the screen's failure "
                        f"({report.group(1)!r}): {told[-1]!r}")
    # The block says why the run stopped, in the words of standard error's
    # line, unless the stop was the log's own (it takes no more lines then).
    if block is not None and report is not None and told:
        said = told[-1][len(b"tidewell: "):]
        of_the_log = b" at address 2B10:" in screen[-1]
        if block.stopped is not None and block.stopped != said:
            problems.append(f"the block's stopped line says {block.stopped!r}, "
                            f"standard error {said!r}")
        elif block.stopped is None and not of_the_log:
            problems.append(f"the stopped run's block does not say why ({said!r}); "
                            f"it ends with a {block.kinds[-1] if block.kinds else 'no'} line")
    # A report that a file is gone, when it is still there, hides the
    # real cause; only an injected ENOENT makes it true for the program.
    for line in told:
        subject = line[len(b"tidewell: "):].split(b":", 1)[0].decode("latin-1")
        if (b"no longer there" in line and subject in record.after
                and errno_name != "ENOENT"):
            problems.append(f"stderr says {subject} is no longer there, "
                            f"but it is: {line.decode('latin-1')!r}")
    return problems


# How the run names what holds a file that it will not wait on: the
# holder as /proc/locks tells it, or what it is when that cannot be told.
HOLDER_WORDS = (b" holds it)", b" holds a lease on it)", b" has it open for writing)")

# The run's directory is the first descriptor it opens, before anything:
# its standard ones are open by then.
DIRECTORY_FD = 3


def check_injected_call(job: Job, status: int, gone: set[str], added: bytes,
                        screen: list[bytes], errors: list[bytes],
                        log_before: bytes = b"") -> list[str]:
    """The calls whose failure has a meaning of its own: the log's lock, the
    confinement, the lease before a delete, and an interrupt."""
    problems: list[str] = []
    call, errno_name = job.call, job.errno_name
    if call is None:
        return problems
    # The directory's hold against previews, refused for a moment: the run
    # tries again a moment later and ends as it would have.
    if (call.name == "flock" and call.fd == DIRECTORY_FD
            and errno_name in ("EAGAIN", "EWOULDBLOCK")):
        if status != 0 or errors:
            problems.append("a moment's hold of the directory changed the run: "
                            f"exit {status}, {errors[-1:]!r}")
    # A run that finds the log held stops at once with "Permission denied",
    # before it writes or deletes anything.
    elif (call.name == "flock" and "LOCK_NB" in call.text and "LOCK_SH" not in call.text
            and errno_name in ("EAGAIN", "EWOULDBLOCK")):
        if status != 1 or not screen or not screen[-1].startswith(b"Permission denied "):
            problems.append("log held by another run (flock EWOULDBLOCK) but the run "
                            f"did not stop with Permission denied: exit {status}, "
                            f"{screen[-1:]!r}, {errors[-1:]!r}")
        if gone or added:
            problems.append("log held by another run, yet the run deleted or wrote")

    # The account names, opened before the confinement for the words of a
    # refusal: without them the same run, not a word.
    if call.name in ("openat", "open") and '"/etc/passwd"' in call.text:
        if status != 0 or errors:
            problems.append(f"a failed open of the account names changed the run: "
                            f"exit {status}, {errors[-1:]!r}")
    # A look at the log around one of its writes that fails: the run stops
    # with 1, and the log keeps what the run wrote before that write and not
    # a byte more (the line of a look after its write is taken back).
    if call.kept_before is not None and errno_name != "EINTR":
        # The line end before the block of a log with a torn last line is
        # counted in `added` as the earlier log's (kept_of).
        ended = max(0, len(kept_of(log_before)) - len(log_before))
        kept = max(0, call.kept_before - ended)
        if status != 1:
            problems.append(f"a failed look at the log around its write did not stop the "
                            f"run: exit {status}")
        if len(added) != kept:
            problems.append(f"a failed look at the log around its write left {len(added)} "
                            f"bytes of the run's, not the {kept} written before: "
                            f"{added[kept:][:80]!r}")
        if not any(line.startswith(b"tidewell: ") for line in errors):
            problems.append(f"a failed look at the log around its write is not told: {errors!r}")

    # The kernel that cannot confine the run: the same run, not a word.
    if confining(call):
        if status != 0 or errors:
            problems.append(f"a failed {call.name} of the confinement changed the run: "
                            f"exit {status}, {errors[-1:]!r}")
    # The lease before a delete: refused with EAGAIN, the mail file is in
    # use, and the run stops there with Permission denied, the file kept;
    # where the system cannot tell (EINVAL, EACCES) the delete goes on.
    if call.name == "fcntl" and "F_SETLEASE, F_WRLCK" in call.text:
        if errno_name == "EAGAIN":
            if status != 1 or not screen or not screen[-1].startswith(b"Permission denied "):
                problems.append("mail file in use (F_SETLEASE EAGAIN) but the run did not "
                                f"stop with Permission denied: exit {status}, {screen[-1:]!r}")
            if not any(b"in use" in line for line in errors):
                problems.append(f"mail file in use but stderr does not say so: {errors!r}")
        elif errno_name == "EINVAL" and status != 0:
            problems.append(f"no lease ({errno_name}) must let the delete go on: exit {status}, "
                            f"{errors[-1:]!r}")
        elif errno_name == "EACCES":
            # The run may not take the lease: the delete goes on, and the
            # run says once that it could not tell, ending with 1.
            if status != 1 or not any(b"without the in-use check" in line for line in errors):
                problems.append("no lease for lack of rights (EACCES) must be told once, "
                                f"exit 1: exit {status}, {errors!r}")
            if not gone:
                problems.append("no lease for lack of rights (EACCES) must let the delete go on")
    # The lease asked again just before the unlink fails: the file is kept
    # and the failure told (the common checks of a stop); asked after the
    # unlink, it has nothing left to keep and the run goes on.
    # The log held open for writing by another program: a read lease on a
    # read-only descriptor is refused with EAGAIN, and the run stops at once
    # with Permission denied, before it writes or deletes anything. Any
    # other failure of that look tells nothing, and the run goes on.
    if call.name == "fcntl" and "F_SETLEASE, F_RDLCK" in call.text:
        if errno_name == "EAGAIN":
            if status != 1 or not screen or not screen[-1].startswith(b"Permission denied "):
                problems.append("log held for writing (F_SETLEASE F_RDLCK EAGAIN) but the run "
                                f"did not stop with Permission denied: exit {status}, "
                                f"{screen[-1:]!r}")
            if gone or added:
                problems.append("log held for writing, yet the run deleted or wrote")
        elif errno_name != "EINTR" and status != 0:
            problems.append(f"the log's look for writers failed ({errno_name}) and the run "
                            f"did not go on: exit {status}, {errors[-1:]!r}")
    # The preview's hold on the directory, and a real run's wait for it:
    # where flock cannot be had, the run goes on as before.
    if call.name == "flock" and "LOCK_NB" not in call.text and status != 0:
        problems.append(f"the directory's lock failed ({errno_name}) and the run did not go "
                        f"on: exit {status}, {errors[-1:]!r}")

    if errno_name == "EINTR" and call.name in RETRIED_ON_EINTR:
        if status != 0:
            problems.append(f"an interrupted {call.name} was not retried: exit {status}, "
                            f"{errors[-1:]!r}")
    return problems


def check_run(job: Job, record: RunRecord) -> list[str]:
    """What broke in one run (the injected one, or a normal one when job.call
    is None)."""
    status = record.outcome.status
    if status is None:
        return [f"did not end within {job.timeout:g} s"]
    problems = check_status(status) + check_entries(job, record)

    # The log: the earlier bytes stay, and what was added is whole lines of
    # known forms, in the order of a block.
    added = appended(record.log_before, record.log_after)
    if added is None:
        problems.append("the earlier log bytes changed")
        return problems
    blocks = read_blocks(read_lines(added, problems), [])
    if len(blocks) > 1:
        problems.append(f"the run appended {len(blocks)} blocks")
    block = blocks[0] if blocks else None

    gone = {name for name in MAIL_NAMES if name in record.before and name not in record.after}
    problems += check_deletion_lines(job, status, gone, blocks)

    screen = screen_lines(record.outcome.stdout)
    errors = [line for line in record.outcome.stderr.split(b"\n") if line]
    if status == 0:
        problems += check_completed(job, record, gone, block, screen)
    if status == 1:
        problems += check_stopped(job, record, gone, added, screen, errors, block)
    problems += check_injected_call(job, status, gone, added, screen, errors, record.log_before)
    return problems


class Fixture:
    """A fresh copy of a variant's fixture, in a temporary directory that
    `remove` takes away."""

    def __init__(self, variant: Variant):
        self.root = tempfile.mkdtemp(prefix="tidewell-sweep-")
        self.parent = make_fixture(self.root, variant)
        self.mail = os.path.join(self.parent, FIXTURE_DIR)
        self.out_dir = os.path.join(self.root, "out")
        os.mkdir(self.out_dir)
        self.log_path = os.path.join(self.mail, variant.log_name)

    def log(self) -> bytes:
        try:
            with open(self.log_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def around(self) -> dict:
        """The directory around the mail directory."""
        return {k: v for k, v in snapshot(self.parent).items() if k != FIXTURE_DIR}

    def remove(self) -> None:
        shutil.rmtree(self.root, ignore_errors=True)


def traced_command(job: Job, trace: str) -> list[str]:
    if job.call is None:
        return ["strace", "-f", "-qq", "-o", trace, job.binary, RETENTION]
    name = job.call.name
    return ["strace", "-f", "-qq", "-o", trace, "-e", f"trace={name}",
            "-e", f"inject={name}:error={job.errno_name}:when={job.call.absolute}",
            job.binary, RETENTION]


def injection_hit(trace: str) -> bool:
    """Whether the injection hit the call it was meant for: the trace (of
    this one call only) shows it once, as the runs are the same up to it."""
    with open(trace, encoding="latin-1") as f:
        injected = [line for line in f if "(INJECTED)" in line]
    return len(injected) == 1


def check_next_run(job: Job, fixture: Fixture, record: RunRecord) -> list[str]:
    """The next normal run is clean: it completes, appends one whole block
    after the bytes there were, and finishes the work."""
    next_outcome = run_in([job.binary, RETENTION], fixture.mail, fixture.out_dir, "next",
                          job.timeout)
    log_next = fixture.log()
    final = snapshot(fixture.mail)
    problems = []
    if next_outcome.status != 0:
        problems.append(f"exit {next_outcome.status}: "
                        f"{screen_lines(next_outcome.stdout)[-1:]!r} "
                        f"{next_outcome.stderr[-200:]!r}")
    added = appended(record.log_before, record.log_after) or b""
    added_next = appended(record.log_after, log_next)
    if added_next is None:
        problems.append("the log bytes before it changed")
        return problems
    blocks = read_blocks(read_lines(added_next, problems), [])
    if len(blocks) != 1:
        problems.append(f"appended {len(blocks)} blocks, not one")
    else:
        problems += block_problems(blocks[0], "its block")
    left = sorted(n for n in OLD_NAMES if n in final)
    if left:
        problems.append(f"old mail files left: {left}")
    kept = [n for n in YOUNG_FILES if final.get(n) != record.before.get(n)]
    if kept:
        problems.append(f"young mail files changed: {kept}")
    # Over both runs, each old file has at most one deletion line.
    lines = [n for b in read_blocks(read_lines(added + added_next, []), []) for n in b.deleted]
    twice = sorted({n for n in lines if lines.count(n) > 1})
    if twice:
        problems.append(f"deletion lines twice over the two runs: {twice}")
    return problems


def run_job(job: Job) -> dict:
    """One injected run and the normal run after it, in a fresh fixture."""
    fixture = Fixture(job.variant)
    try:
        before, parent_before, log_before = (snapshot(fixture.mail), fixture.around(),
                                             fixture.log())
        trace = os.path.join(fixture.out_dir, "trace")
        outcome = run_in(traced_command(job, trace), fixture.mail, fixture.out_dir, "run",
                         job.timeout)
        record = RunRecord(before, parent_before, snapshot(fixture.mail), fixture.around(),
                           outcome, log_before, fixture.log())
        problems = check_run(job, record)
        hit = injection_hit(trace) if job.call is not None else None
        result = {"problems": problems, "status": outcome.status, "hit": hit,
                  "trace": parse_trace(trace) if job.call is None else None,
                  "screen": outcome.stdout, "stderr": outcome.stderr}
        if job.call is None:
            return result
        problems += [f"next normal run: {p}" for p in check_next_run(job, fixture, record)]
        result["problems"] = problems
        return result
    finally:
        fixture.remove()


# ---------------------------------------------------------------------------

def parse_arguments() -> argparse.Namespace:
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(
        description="Fail each system call of a normal tidewell run, at each "
                    "position, with each of a few errors (strace -e inject), and "
                    "check the run's promises after each. Exit 1 on any violation.")
    parser.add_argument("--binary", default=os.path.join(here, "..", "build", "default",
                                                         "tidewell"),
                        help="the program to test (default: build/default/tidewell)")
    parser.add_argument("--log-lines", default=None,
                        help="the tidewell_log_lines program that prints the log's "
                             "lines as the tests expect them (default: beside the "
                             "binary)")
    parser.add_argument("--budget", type=float, default=240.0,
                        help="seconds for all the runs together (default 240); runs "
                             "not started by then are counted as not made")
    parser.add_argument("--errnos", default=",".join(DEFAULT_ERRNOS),
                        help="errors to inject, comma-separated "
                             f"(default {','.join(DEFAULT_ERRNOS)}; flock also gets "
                             "EAGAIN, the lock held by another run; fcntl EAGAIN "
                             "and EINVAL, a mail file in use and no leases; openat "
                             "EAGAIN, a lease held by another program; the Landlock "
                             "calls the errors of a kernel that cannot confine)")
    parser.add_argument("--calls", default="",
                        help="only these system calls, comma-separated (default: all "
                             "the program makes)")
    parser.add_argument("--variants", default=",".join(v.name for v in VARIANTS),
                        help="fixtures, comma-separated: "
                             f"{', '.join(v.name for v in VARIANTS)} (default all)")
    parser.add_argument("--max-positions", type=int, default=64,
                        help="positions per call at most; a call made more often is "
                             "sampled: first, last and some between (default 64)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="runs at a time (default: the number of cores)")
    # Only a run that hangs should reach it, on a loaded machine too.
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds one run may take (default 60)")
    parser.add_argument("--list-only", action="store_true",
                        help="show the planned injections and stop")
    return parser.parse_args()


def setup_problem(binary: str, errno_list: list[str]) -> str | None:
    """Why the sweep cannot start, or None."""
    if not os.access(binary, os.X_OK):
        return f"no program at {binary}"
    if shutil.which("strace") is None:
        return "strace is not installed"
    for name in errno_list:
        if not hasattr(errno_names, name):
            return f"no error named {name}"
    return None


class NormalRunFails(Exception):
    """The normal run of a fixture already breaks a promise."""


@dataclasses.dataclass
class Plan:
    jobs: list[tuple[int, Job]] = dataclasses.field(default_factory=list)
    skipped: list[str] = dataclasses.field(default_factory=list)
    call_names: set[str] = dataclasses.field(default_factory=set)


def plan_variant(plan: Plan, variant: Variant, args: argparse.Namespace, binary: str,
                 errno_list: list[str], only_calls: set[str]) -> None:
    """The normal run of the fixture, traced whole: it must itself keep every
    promise, and it tells which calls to fail."""
    normal = run_job(Job(variant, None, None, binary, args.timeout, ()))
    if normal["status"] != 0 or normal["problems"]:
        print(f"fault_sweep: the normal run ({variant.name}) already fails: "
              f"exit {normal['status']}, {normal['problems']}", file=sys.stderr)
        sys.stderr.write(normal["screen"].decode("latin-1"))
        sys.stderr.write(normal["stderr"].decode("latin-1"))
        raise NormalRunFails()
    calls = program_calls(normal["trace"])
    # A removal is an unlink, or for a regular file its move into the
    # holding place, whose first name is the mail file's.
    unlink_order = tuple(re.search(r'"([^"]*)"', c.text).group(1) for c in calls
                         if c.name in ("unlink", "unlinkat", "renameat2"))
    counts: dict[str, int] = {}
    for c in calls:
        counts[c.name] = counts.get(c.name, 0) + 1
    for name, count in sorted(counts.items()):
        if name in NEVER_FAILED or (only_calls and name not in only_calls):
            continue
        plan.call_names.add(name)
        by_position = {c.position: c for c in calls if c.name == name}
        for rank, position in enumerate(sampled_positions(count, args.max_positions)):
            call = by_position[position]
            for errno_name in errno_list + list(EXTRA_ERRNOS.get(name, ())):
                why = skip_reason(call, errno_name, variant)
                if why:
                    plan.skipped.append(why)
                    continue
                plan.jobs.append((rank, Job(variant, call, errno_name, binary,
                                            args.timeout, unlink_order)))


def print_plan(planned: list[Job], skipped: list[str]) -> None:
    for job in planned:
        print(f"{job.variant.name:9} {job.call.name}#{job.call.position} "
              f"(#{job.call.absolute} in the process) {job.errno_name:7} "
              f"{job.call.shown}")
    print(f"{len(planned)} runs planned; {len(skipped)} skipped")
    for why in sorted(set(skipped)):
        print(f"  {skipped.count(why):4} {why}")


@dataclasses.dataclass
class Results:
    violations: list[tuple[Job, list[str]]] = dataclasses.field(default_factory=list)
    missed: list[Job] = dataclasses.field(default_factory=list)
    done: int = 0


def run_planned(planned: list[Job], jobs: int, budget: float, started: float) -> Results:
    results = Results()
    out_of_time = False
    with concurrent.futures.ProcessPoolExecutor(
            max_workers=jobs, initializer=use_log_lines, initargs=(LINES.program,)) as pool:
        futures = {pool.submit(run_job, job): job for job in planned}
        for future in concurrent.futures.as_completed(futures):
            job = futures[future]
            if future.cancelled():
                continue
            result = future.result()
            results.done += 1
            if result["hit"] is False:
                results.missed.append(job)
            if result["problems"]:
                results.violations.append((job, result["problems"]))
            if not out_of_time and time.monotonic() - started > budget:
                # Runs already started finish; the rest are not made.
                out_of_time = True
                for f in futures:
                    f.cancel()
    return results


def print_report(binary: str, variants: list[Variant], errno_list: list[str], plan: Plan,
                 planned: list[Job], results: Results, budget: float,
                 elapsed: float) -> None:
    not_made = len(planned) - results.done
    positions = {(j.variant.name, j.call.name, j.call.position) for j in planned}
    print(f"fault sweep of {binary}")
    print(f"  fixtures:   {', '.join(v.name for v in variants)}")
    print(f"  calls:      {len(plan.call_names)} ({', '.join(sorted(plan.call_names))})")
    print(f"  positions:  {len(positions)}")
    print(f"  errnos:     {len(errno_list)} ({', '.join(errno_list)}; flock also EAGAIN, "
          "fcntl also EAGAIN and EINVAL, openat also EAGAIN, "
          "the Landlock calls also those of a kernel that cannot confine)")
    print(f"  runs:       {results.done} injected, each followed by a normal run")
    print(f"  skipped:    {len(plan.skipped)} combinations that cannot happen:")
    for why in sorted(set(plan.skipped)):
        print(f"    {plan.skipped.count(why):4} {why}")
    if not_made:
        print(f"  NOT MADE:   {not_made} runs, the budget of {budget:g} s ran out")
    if results.missed:
        print(f"  missed:     {len(results.missed)} injections did not hit their call:")
        for job in results.missed[:20]:
            print(f"    {job.variant.name} {job.call.name}#{job.call.position} {job.errno_name}")
    print(f"  violations: {len(results.violations)} runs")
    print(f"  time:       {elapsed:.1f} s")


def print_violations(violations: list[tuple[Job, list[str]]]) -> None:
    order = {v.name: i for i, v in enumerate(VARIANTS)}
    for job, problems in sorted(violations, key=lambda item: (
            order[item[0].variant.name], item[0].call.name, item[0].call.position,
            item[0].errno_name)):
        print(f"\n{job.variant.name}: {job.call.name} #{job.call.position} "
              f"{job.errno_name}   [{job.call.shown}]")
        for problem in problems:
            print(f"    {problem}")


def main() -> int:
    args = parse_arguments()
    binary = os.path.abspath(args.binary)
    log_lines = os.path.abspath(args.log_lines or beside(binary))
    if not os.access(log_lines, os.X_OK):
        print(f"fault_sweep: no {log_lines} (built with the tests; or give "
              "--log-lines)", file=sys.stderr)
        return 2
    use_log_lines(log_lines)
    errno_list = [e.strip() for e in args.errnos.split(",") if e.strip()]
    problem = setup_problem(binary, errno_list)
    if problem:
        print(f"fault_sweep: {problem}", file=sys.stderr)
        return 2
    only_calls = {c.strip() for c in args.calls.split(",") if c.strip()}
    variants = [v for v in VARIANTS if v.name in args.variants.split(",")]
    started = time.monotonic()

    plan = Plan()
    try:
        for variant in variants:
            plan_variant(plan, variant, args, binary, errno_list, only_calls)
    except NormalRunFails:
        return 1
    # The first positions of every call before the later ones, so that a
    # budget that runs out cuts the sampling evenly.
    plan.jobs.sort(key=lambda item: item[0])
    planned = [job for _, job in plan.jobs]

    if args.list_only:
        print_plan(planned, plan.skipped)
        return 0

    results = run_planned(planned, args.jobs, args.budget, started)
    elapsed = time.monotonic() - started
    print_report(binary, variants, errno_list, plan, planned, results, args.budget, elapsed)
    print_violations(results.violations)
    return 1 if results.violations else 0


if __name__ == "__main__":
    sys.exit(main())
