#!/usr/bin/env python3
"""Times tidewell against the tools people would use instead, case by case.

Every case times tools side by side: each round runs every tool once, in an
order that rotates from round to round, each on its own fresh copy of one
template directory (N mail files, every other one past the 30-day retention,
N files that do not match, and a log from earlier runs unless the case says
otherwise). The ratio of two tools is the median, over the rounds, of the
ratio within each round, so that a slow moment of the machine falls on both
sides of a ratio instead of on one tool.

  tidewell 30
  find . -maxdepth 1 -daystart -iname 'MAIL*.DAT' -mtime +29 -delete
  tmpreaper --mtime --protect 'NOTE*' 30d .       (the log is too young for it)
  floor 30                                        (bench/floor.c)

The floor is a small C program of the benchmark's own, built with it
(build/release/bench-floor), written from the manual's promises: per old
file it makes only the calls without which one would break (the open and
the in-use lease, the look through the descriptor that judges the age at
the act, the DOS attributes through it, the move aside into the holding
place, the lease asked once after it, the close and the line), each marked
with its promise in floor.c; per run the log's checks, open, lock and
fdatasync, the directory's lock, the Landlock confinement and one handler
for the ending signals. tidewell / floor is what tidewell costs beyond the
calls its promises need; its user time beside the floor's is where that
goes. --floor look times the floor of the delete before the in-use lease
(fstatat, lgetxattr, unlinkat, write), for a tidewell built before it.

Cases (--cases picks some, --list shows them with their goals):

  tmpfs-large  30,000 + 30,000, log present, on a tmpfs: tidewell / floor,
               tidewell's user time over the floor's, tidewell / find
  tmpfs-small  1,000 + 1,000, on a tmpfs: tidewell / find (and / floor)
  growth       tidewell's time per file at the largest size over the smallest
               (--sizes, on a tmpfs; shares the two cases above)
  capitals     a log named Tidewell.log, and no log at all (a first run),
               against one named TideWell.Log, tidewell against itself
  memory       peak resident memory with 300,000 and 1,000,000 mail files (+ as
               many others; --memory-files), beside find's; at the largest,
               tidewell's time per file over its time per file at --large
  screen       30,000 + 30,000 on a tmpfs (--large): tidewell -v (every deletion
               line on the screen too) and tidewell -n (the preview) against a
               plain run, their standard output to /dev/null and through a pipe
               to cat
  ext4         synced ext4 (sync before each run), 30,000 + 30,000:
               tidewell / find and tidewell / tmpreaper (and / floor)
  history      tidewell --history over a log of 100 MB (in build/release/bench
               or --ext4-dir, in the page cache): its time beside wc -l's on
               the same file, and its peak memory with and without =10
  cold         a cold disk, as at 3 a.m.: ext4 and xfs images (--cold-fs) of
               30,000 and 100,000 + as many others (--cold-sizes), each run on
               a fresh copy of the image on a loop device with direct I/O
               (losetup --direct-io=on), freshly mounted, so that every block
               the run reads comes from the disk: tidewell / floor, tidewell
               / find beside floor / find, and the floor in other shapes
               (every look first and the removals after, or each old file
               looked at and removed in turn) and orders (directory, name,
               inode, and the looks in directory or inode order with the
               removals in name order), to show which the kernel serves
               fastest. The files are
               made in a shuffled order, as in a directory whose files came
               and went, so that name order and inode order differ. Root only.

Every case with find shows tidewell / floor beside tidewell / find; the
capitals case runs the floor on the TideWell.Log copy.

The tmpfs cases need a tmpfs: run as root, the benchmark mounts one of its
own under build/release/bench and unmounts it at the end; otherwise give one
with --tmpfs-dir (/dev/shm usually is one). Without either it refuses those
cases rather than time them on a disk, where the figures would not be the
ones the goals speak of. The ext4 case runs in build/release/bench (or
--ext4-dir) and says so when that is not ext4.

Times are wall times from spawning the tool to reaping it, each after a
short pause (--settle) that lets the kernel finish freeing the copy before;
CPU times come from the rusage of the reaped process, peak memory from
/usr/bin/time (Debian package time) in runs of their own. --json keeps every
sample.

Usage: python3 bench/bench.py [--quick] [--cases a,b] [--runs N] [--large N]
       [--small N] [--sizes 1000,10000,30000] [--memory-files N,M]
       [--cold-sizes N,M] [--cold-fs ext4,xfs] [--cold-shapes "all dir,..."]
       [--tmpfs-dir DIR] [--ext4-dir DIR] [--binary PATH] [--json FILE]
       [--settle SECONDS] [--cpu N] [--floor lease|look] [--list]
"""
import argparse
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tools"))
from log_lines import LogLines, beside, padded  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(TOP, "build", "release")
WORK = os.path.join(BUILD, "bench")
DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
RETENTION = 30
TIME = "/usr/bin/time"

CASES = ["tmpfs-large", "tmpfs-small", "growth", "capitals", "memory", "screen", "ext4", "cold"]

# name: (what, goal text, test of the measured value)
GOALS = {
    "tmpfs-large-floor": ("tidewell / floor", "<= 1.05", lambda v: v <= 1.05),
    "tmpfs-large-user": ("user time, tidewell / floor", "<= 2", lambda v: v <= 2),
    "tmpfs-large": ("tidewell / find", "none", None),
    "tmpfs-small-floor": ("tidewell / floor", "<= 1.05", lambda v: v <= 1.05),
    "tmpfs-small": ("tidewell / find", "none", None),
    "growth": ("per-file time, largest / smallest", "<= 1.3", lambda v: v <= 1.3),
    "capitals": ("Tidewell.log / TideWell.Log", "<= 1.03", lambda v: v <= 1.03),
    "first-run": ("no log / TideWell.Log", "none", None),
    "memory": ("tidewell peak RSS", "<= 10 MiB", lambda v: v <= 10 * 1024),
    "memory-1m": ("tidewell peak RSS, below find's", "<= 24 MiB", lambda v: v <= 24 * 1024),
    "per-file-1m": ("per-file time, 1,000,000 / --large", "<= 1.2", lambda v: v <= 1.2),
    "screen-verbose": ("tidewell -v / tidewell, to /dev/null", "<= 1.03", lambda v: v <= 1.03),
    "screen-verbose-pipe": ("tidewell -v / tidewell, to a pipe", "<= 1.03", lambda v: v <= 1.03),
    "screen-preview": ("tidewell -n / tidewell, to /dev/null", "<= 0.8", lambda v: v <= 0.8),
    "screen-preview-pipe": ("tidewell -n / tidewell, to a pipe", "<= 0.8", lambda v: v <= 0.8),
    "cold-floor": ("tidewell / floor", "<= 1.05", lambda v: v <= 1.05),
    "cold-find": ("tidewell / find", "<= floor / find", None),
    "ext4-find": ("tidewell / find", "<= 1.10", lambda v: v <= 1.10),
    "ext4-tmpreaper": ("tidewell / tmpreaper", "<= 0.75", lambda v: v <= 0.75),
}
FLOOR_SOURCE = os.path.join(TOP, "bench", "floor.c")
FLOOR = os.path.join(BUILD, "bench-floor")
FLOOR_STATIC = os.path.join(BUILD, "bench-floor-static")


def base36(i, width=4):
    text = ""
    for _ in range(width):
        text = DIGITS[i % 36] + text
        i //= 36
    return text


def noon_days_ago(days):
    now = time.localtime()
    return time.mktime((now.tm_year, now.tm_mon, now.tm_mday - days, 12, 0, 0, 0, 0, -1))


def is_old(i):
    return i % 2 == 0


# The log's lines, from tidewell_log_lines (tools/log_lines.py), which
# prints those of tests/expected_log.h: the benchmark spells no line's form
# of its own. Set by use_log_lines once tidewell is built.
LINES = None
# The printf forms of the lines whose words vary, for the logs of many
# lines made here: each built from a line with sentinels where the words go.
FORMS = {}


def use_log_lines(program):
    global LINES
    LINES = LogLines(program)
    clock = {b"@C@": b"%s"}
    FORMS.update({
        "killed": LINES.printf_form("killed", ("@N@", "@D@", 12345), {
            rb"@N@ *": padded, b"@D@": b"%s", b"12345": b"%d"}),
        "header": LINES.printf_form("header", ("@C@",), clock),
        "end": LINES.printf_form("end", ("@C@",), clock),
        "total": LINES.printf_form("total", (12345, 67890), {b"12345": b"%d",
                                                            b"67890": b"%d"}),
        "left": LINES.printf_form("left", ("MAIL7.DAT", "@D@", 40, "kept: read-only"),
                                  {b"@D@": b"%s"}),
    })


def log_line(kind, *words):
    """The line of KIND with WORDS, with its CR LF, in the form
    tidewell_log_lines gives it."""
    if kind in FORMS:
        words = tuple(w.encode() if isinstance(w, str) else w for w in words)
        return FORMS[kind] % words + b"\r\n"
    return LINES.line(kind, *words) + b"\r\n"


def killed_line(name, date, days):
    """The log's deletion line as tidewell writes it, with its line end."""
    return log_line("killed", name, date, days)


def earlier_log():
    """A log as a few weeks of nightly runs would have left it: CR LF lines
    that end whole, so that the run appends without repairing anything."""
    lines = []
    for night in range(20):
        lines.append(log_line("header", "11-%02d-2026 @ 03:00:01" % (night + 1)))
        lines.append(log_line("retention", "%d (from commandline)" % RETENTION))
        for k in range(10):
            lines.append(killed_line("MAIL%04d.DAT" % (night * 10 + k), "10-01-2026", 31))
        lines.append(log_line("total", 10, 40))
        lines.append(log_line("end", "11-%02d-2026 @ 03:00:01" % (night + 1)))
    return b"".join(lines)


def make_template(path, n, log_name, shuffled=False):
    """n mail files, every other one past the retention, n others, and the
    log (first, so that it stands in the same place in every variant).
    Shuffled, the files are made in an order of their own (always the same),
    so that neither the directory's order nor the inodes' follow the names."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    if log_name:
        with open(os.path.join(path, log_name), "wb") as log:
            log.write(earlier_log())
    old_other = noon_days_ago(90)
    order = list(range(n))
    if shuffled:
        random.Random(35).shuffle(order)
    for i in order:
        age = 31 + i % 30 if is_old(i) else 1 + i % 29
        for name, when in (("MAIL%s.DAT" % base36(i), noon_days_ago(age)),
                           ("NOTE%s.TXT" % base36(i), old_other)):
            full = os.path.join(path, name)
            os.close(os.open(full, os.O_CREAT | os.O_WRONLY, 0o644))
            os.utime(full, (when, when))


def fs_type(path):
    """The file system type of the mount that holds path."""
    path = os.path.realpath(path)
    best, kind = "", "unknown"
    with open("/proc/self/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            point = fields[1].replace("\\040", " ")
            if (path == point or path.startswith(point.rstrip("/") + "/")) and len(point) >= len(best):
                best, kind = point, fields[2]
    return kind


class Tool:
    def __init__(self, name, argv, log_name="TideWell.Log", expect=None, pipe=False):
        self.name = name
        self.argv = argv
        self.log_name = log_name  # the log of the template this tool runs on
        self.expect = expect      # check of the directory after a run
        self.pipe = pipe          # standard output through a pipe to cat, not /dev/null


class Sample:
    def __init__(self, wall, user, system):
        self.wall = wall
        self.user = user
        self.system = system


def timed_run(tool, cwd, cpu):
    """Wall time and CPU times of one run of tool in cwd."""
    pin = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
    with open(os.devnull, "wb") as null:
        # The reader of a pipe is running before the clock starts, and is
        # reaped after it stops: the tool's time is its writes into the pipe.
        reader = (subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=null)
                  if tool.pipe else None)
        out = reader.stdin if reader else null
        start = time.perf_counter()
        child = subprocess.Popen(tool.argv, cwd=cwd, stdout=out, stderr=null,
                                 stdin=subprocess.DEVNULL, preexec_fn=pin)
        if reader:
            reader.stdin.close()
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if reader:
            reader.wait()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s exited with %d in %s" % (tool.name, code, cwd))
    return Sample(wall, usage.ru_utime, usage.ru_stime)


def peak_memory(tool, cwd):
    """Peak resident memory in KiB, as /usr/bin/time reports it. Not from
    the rusage of a child of this process: its high-water mark includes
    the pages of the copy of Python that the child was before its exec."""
    result = subprocess.run([TIME, "-f", "%M"] + tool.argv, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True)
    if result.returncode != 0:
        sys.exit("%s exited with %d in %s" % (tool.name, result.returncode, cwd))
    return int(result.stderr.strip().splitlines()[-1])


def first_line(text):
    """The first line of a tool's complaints, and how many more there were:
    a copy that runs out of room says so once for each file it could not
    make."""
    lines = text.strip().splitlines()
    if not lines:
        return ""
    more = len(lines) - 1
    return lines[0] + ("" if more == 0 else " (and %d more lines)" % more)


def fresh_copy(template, work, synced, settle):
    """A copy of template at work. One that cannot be made (a tmpfs out of
    room or of inodes) fails the case, as a tool's failure does: the
    benchmark stops, naming it, and shows what it measured before."""
    shutil.rmtree(work, ignore_errors=True)
    try:
        result = subprocess.run(["cp", "-a", template, work], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, errors="replace")
    except OSError as error:
        sys.exit("copying %s to %s failed: %s" % (template, work, error))
    if result.returncode != 0:
        # What was copied goes, so that what follows has the room back.
        shutil.rmtree(work, ignore_errors=True)
        sys.exit("copying %s to %s failed: %s" % (
            template, work, first_line(result.stderr) or "cp exited with %d" % result.returncode))
    if synced:
        # Write out the copy (and the removal of the one before) now, so that
        # no tool pays for another's writes, as on a quiet night.
        os.sync()
    # The kernel frees the removed copy's inodes and dentries after a grace
    # period; a pause lets that work end before the clock starts instead of
    # landing on whichever tool runs next.
    if settle > 0:
        time.sleep(settle)


def pruned_as_expected(n):
    """After a run that deletes every old mail file and nothing else."""
    def check(path, names):
        mail = sum(1 for x in names if x.startswith("MAIL"))
        notes = sum(1 for x in names if x.startswith("NOTE"))
        if mail != n - (n + 1) // 2 or notes != n:
            return "left %d mail files and %d others" % (mail, notes)
        return None
    return check


def untouched(n):
    """After a preview, which deletes nothing."""
    def check(path, names):
        mail = sum(1 for x in names if x.startswith("MAIL"))
        notes = sum(1 for x in names if x.startswith("NOTE"))
        if mail != n or notes != n:
            return "left %d mail files and %d others" % (mail, notes)
        return None
    return check


class Bench:
    def __init__(self, args, tidewell, floor, reaper, tmpfs_dir, ext4_dir):
        self.args = args
        self.tidewell = tidewell
        self.floor = floor
        self.reaper = reaper
        self.dirs = {"tmpfs": tmpfs_dir, "ext4": ext4_dir}
        self.templates = {}
        self.measured = {}

    def tools(self, n, with_reaper=False, with_static_floor=False):
        expect = pruned_as_expected(n)
        tools = [
            Tool("tidewell", [self.tidewell, str(RETENTION)], expect=expect),
            Tool("find", ["find", ".", "-maxdepth", "1", "-daystart", "-iname", "MAIL*.DAT",
                          "-mtime", "+%d" % (RETENTION - 1), "-delete"], expect=expect),
            # In tidewell's own shape and order: every look first, then the
            # removals, in name order.
            Tool("floor", [self.floor, str(RETENTION), self.args.floor] + COLD_SHAPES[0].split(),
                 expect=expect),
        ]
        if with_static_floor and os.path.exists(FLOOR_STATIC):
            tools.append(Tool("floor-static", [FLOOR_STATIC, str(RETENTION), self.args.floor] +
                              COLD_SHAPES[0].split(), expect=expect))
        if with_reaper:
            tools.append(Tool("tmpreaper", [self.reaper, "--mtime", "--protect", "NOTE*",
                                            "%dd" % RETENTION, "."], expect=expect))
        return tools

    def template(self, fs, n, log_name):
        key = (fs, n, log_name)
        if key not in self.templates:
            path = os.path.join(self.dirs[fs], "template-%d-%s" % (n, log_name or "nolog"))
            try:
                make_template(path, n, log_name)
            except OSError as error:
                # As a copy that cannot be made: a failed case.
                shutil.rmtree(path, ignore_errors=True)
                sys.exit("making the template %s failed: %s" % (path, error))
            if fs == "ext4":
                os.sync()
            self.templates[key] = path
        return self.templates[key]

    def drop_templates(self, fs, n):
        for key in [k for k in self.templates if k[0] == fs and k[1] == n]:
            shutil.rmtree(self.templates.pop(key), ignore_errors=True)

    def rounds(self, n):
        if self.args.tmpfs_runs:
            return self.args.tmpfs_runs
        if self.args.runs:
            return self.args.runs
        if self.args.quick:
            return 3
        # Round to round, a ratio at 30,000 files moves by 10 to 20% on a shared
        # machine; this many rounds put its median within a few percent. A run
        # over 1,000 takes 10 ms, and its ratio moves by as much with a tenth
        # of the work to even it out: twice the rounds, which cost seconds.
        return 61 if n <= 1000 else 21 if n <= 30000 else 5

    def measure(self, label, fs, n, tools, runs=None, peak_rounds=1):
        """Samples of each tool, runs rounds in rotating order; memoized, so
        that cases that need the same measurement share it."""
        key = (label, fs, n)
        if key in self.measured:
            return self.measured[key]
        runs = runs or self.rounds(n)
        synced = fs == "ext4"
        work = os.path.join(self.dirs[fs], "run")
        templates = {t.name: self.template(fs, n, t.log_name) for t in tools}
        samples = {t.name: [] for t in tools}
        print("  %-12s %-5s %7d files, %2d rounds: %s" % (
            label, fs, n, runs, ", ".join(t.name for t in tools)), flush=True)
        # One untimed run of each first, so that no tool is timed while its
        # binary and libraries are still being read in.
        for r in range(-1, runs):
            shift = max(r, 0) % len(tools)
            for tool in tools[shift:] + tools[:shift]:
                fresh_copy(templates[tool.name], work, synced, self.args.settle)
                sample = timed_run(tool, work, self.args.cpu)
                problem = tool.expect(work, os.listdir(work)) if tool.expect else None
                if tool.log_name and not os.path.exists(os.path.join(work, tool.log_name)):
                    problem = "removed the log"
                if problem:
                    sys.exit("%s %s in %s" % (tool.name, problem, work))
                if r >= 0:
                    samples[tool.name].append(sample)
        peaks = {t.name: [] for t in tools}
        if os.access(TIME, os.X_OK):
            for _ in range(peak_rounds):
                for tool in tools:
                    fresh_copy(templates[tool.name], work, synced, 0)
                    peaks[tool.name].append(peak_memory(tool, work))
        shutil.rmtree(work, ignore_errors=True)
        self.measured[key] = (samples, peaks)
        return self.measured[key]


def median(values):
    return statistics.median(values)


def paired(samples, a, b):
    """Ratios a / b within each round, and their median and quartiles."""
    ratios = [x.wall / y.wall for x, y in zip(samples[a], samples[b])]
    if len(ratios) >= 4:
        q1, _, q3 = statistics.quantiles(ratios, n=4)
    else:
        q1, q3 = min(ratios), max(ratios)
    return {"median": median(ratios), "q1": q1, "q3": q3, "ratios": ratios}


def paired_user(samples, a, b):
    """User times a / b within each round, and their median and quartiles;
    None when b's user time was 0 in every round. The kernel counts user
    time in ticks, so a tool that spends less than one shows 0, and a ratio
    over it says nothing: such rounds are left out."""
    ratios = [x.user / y.user for x, y in zip(samples[a], samples[b]) if y.user > 0]
    if not ratios:
        return None
    if len(ratios) >= 4:
        q1, _, q3 = statistics.quantiles(ratios, n=4)
    else:
        q1, q3 = min(ratios), max(ratios)
    return {"median": median(ratios), "q1": q1, "q3": q3, "ratios": ratios}


def summary(samples, peaks=()):
    return {
        "runs": len(samples),
        "wall_ms": median([s.wall for s in samples]) * 1e3,
        "user_ms": median([s.user for s in samples]) * 1e3,
        "sys_ms": median([s.system for s in samples]) * 1e3,
        "peak_kib": max(peaks) if peaks else None,
    }


def run_cases(bench, cases, report):
    args = bench.args
    detail = report["detail"]
    goals = report["goals"]

    def record(case, fs, n, measured, note=""):
        samples, peaks = measured
        for name, s in samples.items():
            row = summary(s, peaks[name])
            row.update(case=case, fs=fs, files=n, tool=name, note=note,
                       walls_ms=[x.wall * 1e3 for x in s],
                       cpus_ms=[(x.user + x.system) * 1e3 for x in s])
            row["us_per_file"] = row["wall_ms"] * 1e3 / n
            detail.append(row)

    def goal(key, value, spread=None, note=""):
        what, text, test = GOALS[key]
        if value is None:
            goals.append({"goal": key, "what": what, "value": None, "spread": None,
                          "target": text, "verdict": "not run", "note": note})
            return
        verdict = "-" if test is None else ("meets" if test(value) else "MISSES")
        if args.quick and test is not None:
            verdict = "(quick)"
        goals.append({"goal": key, "what": what, "value": value, "spread": spread,
                      "target": text, "verdict": verdict, "note": note})

    def free_goal(key, what, ratio, note):
        """A figure shown without a goal of its own."""
        goals.append({"goal": key, "what": what, "value": ratio["median"],
                      "spread": (ratio["q1"], ratio["q3"]), "target": "none",
                      "verdict": "-", "note": note})

    sizes = sorted({int(x) for x in args.sizes.split(",")})
    if "tmpfs-large" in cases or "growth" in cases:
        sizes = sorted(set(sizes) | {args.large})
    if "tmpfs-small" in cases or "growth" in cases:
        sizes = sorted(set(sizes) | {args.small})
    wanted = set()
    if "growth" in cases:
        wanted |= set(sizes)
    if "tmpfs-large" in cases:
        wanted.add(args.large)
    if "tmpfs-small" in cases:
        wanted.add(args.small)

    per_file = {}
    for n in sorted(wanted):
        measured = bench.measure("tmpfs", "tmpfs", n, bench.tools(n, with_static_floor=True))
        record("tmpfs", "tmpfs", n, measured)
        samples = measured[0]
        per_file[n] = {name: summary(s)["wall_ms"] / n for name, s in samples.items()}
        ratio = paired(samples, "tidewell", "find")
        floor = paired(samples, "tidewell", "floor")
        user = paired_user(samples, "tidewell", "floor")
        setting = "%d + %d, log present" % (n, n)
        if "floor-static" in samples:
            # What the start-up of a shared C library costs: the floor linked
            # as tidewell is, over the same floor linked statically.
            free_goal("tmpfs-%d-static" % n, "tidewell / floor linked statically",
                      paired(samples, "tidewell", "floor-static"), setting)
            free_goal("tmpfs-%d-shared" % n, "floor / floor linked statically",
                      paired(samples, "floor", "floor-static"), setting)
        if n == args.large and "tmpfs-large" in cases:
            goal("tmpfs-large-floor", floor["median"], (floor["q1"], floor["q3"]), setting)
            user_ms = "ms: %.1f / %.1f" % (summary(samples["tidewell"])["user_ms"],
                                           summary(samples["floor"])["user_ms"])
            if user is None:
                goal("tmpfs-large-user", None,
                     note="%s; %s; the floor's user time is 0 in every round, "
                     "no ratio" % (setting, user_ms))
            else:
                goal("tmpfs-large-user", user["median"], (user["q1"], user["q3"]),
                     "%s; %s" % (setting, user_ms))
            goal("tmpfs-large", ratio["median"], (ratio["q1"], ratio["q3"]), setting)
        elif n == args.small and "tmpfs-small" in cases:
            goal("tmpfs-small-floor", floor["median"], (floor["q1"], floor["q3"]), setting)
            goal("tmpfs-small", ratio["median"], (ratio["q1"], ratio["q3"]), setting)
        else:
            free_goal("tmpfs-%d" % n, "tidewell / find", ratio, "%d + %d" % (n, n))
            free_goal("tmpfs-%d-floor" % n, "tidewell / floor", floor, "%d + %d" % (n, n))
        if n != max(wanted):
            bench.drop_templates("tmpfs", n)

    if "growth" in cases and len(sizes) > 1:
        small, large = sizes[0], sizes[-1]
        growth = per_file[large]["tidewell"] / per_file[small]["tidewell"]
        find_growth = per_file[large]["find"] / per_file[small]["find"]
        goal("growth", growth, None,
             "%d -> %d; find's own: %.2f" % (small, large, find_growth))

    if "capitals" in cases:
        n = args.large
        variants = [Tool("TideWell.Log", [bench.tidewell, str(RETENTION)], "TideWell.Log",
                         pruned_as_expected(n)),
                    Tool("Tidewell.log", [bench.tidewell, str(RETENTION)], "Tidewell.log",
                         pruned_as_expected(n)),
                    Tool("no log", [bench.tidewell, str(RETENTION)], None,
                         pruned_as_expected(n)),
                    Tool("floor", [bench.floor, str(RETENTION), args.floor], "TideWell.Log",
                         pruned_as_expected(n))]
        measured = bench.measure("capitals", "tmpfs", n, variants)
        record("capitals", "tmpfs", n, measured, "tidewell with this log")
        samples = measured[0]
        ratio = paired(samples, "Tidewell.log", "TideWell.Log")
        goal("capitals", ratio["median"], (ratio["q1"], ratio["q3"]), "%d + %d" % (n, n))
        ratio = paired(samples, "no log", "TideWell.Log")
        goal("first-run", ratio["median"], (ratio["q1"], ratio["q3"]),
             "%d + %d, log created" % (n, n))
        free_goal("capitals-floor", "TideWell.Log / floor",
                  paired(samples, "TideWell.Log", "floor"), "%d + %d" % (n, n))
    bench.drop_templates("tmpfs", args.large)

    if "memory" in cases:
        sizes_m = sorted({int(x) for x in str(args.memory_files).split(",")})
        for n in sizes_m:
            runs = args.runs or 3
            measured = bench.measure("memory", "tmpfs", n, bench.tools(n), runs,
                                     peak_rounds=runs)
            record("memory", "tmpfs", n, measured, "every mail file listed")
            samples, peaks = measured
            if not peaks["tidewell"]:
                goals.append({"goal": "memory", "what": "tidewell peak RSS", "value": None,
                              "spread": None, "target": "<= 10 MiB", "verdict": "not run",
                              "note": "%s is missing (apt-get install -y time)" % TIME})
                break
            peak, find_peak = max(peaks["tidewell"]), max(peaks["find"])
            note = "%d + %d, most of %d runs; find: %d KiB, floor: %d KiB" % (
                n, n, runs, find_peak, max(peaks["floor"]))
            if n >= 1000000:
                goal("memory-1m", peak, None, note)
                if peak >= find_peak and goals[-1]["verdict"] == "meets":
                    goals[-1]["verdict"] = "MISSES"
                    goals[-1]["note"] += " (not below find's)"
                if args.large in per_file:
                    mine = summary(samples["tidewell"])["wall_ms"] / n
                    goal("per-file-1m", mine / per_file[args.large]["tidewell"], None,
                         "%d -> %d; find's own: %.2f" % (
                             args.large, n, summary(samples["find"])["wall_ms"] / n /
                             per_file[args.large]["find"]))
            else:
                goal("memory", peak, None, note)
            bench.drop_templates("tmpfs", n)

    if "screen" in cases:
        # The deletion lines on the screen (-v) and the preview's (-n), each
        # beside a plain run with its standard output going the same way.
        n = args.large
        setting = "%d + %d, %d old" % (n, n, (n + 1) // 2)
        tools = []
        for pipe in (False, True):
            tail = " | cat" if pipe else ""
            tools += [Tool("plain" + tail, [bench.tidewell, str(RETENTION)],
                           expect=pruned_as_expected(n), pipe=pipe),
                      Tool("-v" + tail, [bench.tidewell, "-v", str(RETENTION)],
                           expect=pruned_as_expected(n), pipe=pipe),
                      Tool("-n" + tail, [bench.tidewell, "-n", str(RETENTION)],
                           expect=untouched(n), pipe=pipe)]
        measured = bench.measure("screen", "tmpfs", n, tools)
        record("screen", "tmpfs", n, measured, "standard output as the tool's name says")
        samples = measured[0]
        for key, mine, plain, where in (("screen-verbose", "-v", "plain", "/dev/null"),
                                        ("screen-verbose-pipe", "-v | cat", "plain | cat", "cat"),
                                        ("screen-preview", "-n", "plain", "/dev/null"),
                                        ("screen-preview-pipe", "-n | cat", "plain | cat", "cat")):
            ratio = paired(samples, mine, plain)
            goal(key, ratio["median"], (ratio["q1"], ratio["q3"]),
                 "%s, standard output to %s" % (setting, where))
        bench.drop_templates("tmpfs", n)

    if "ext4" in cases:
        n = args.large
        kind = fs_type(bench.dirs["ext4"])
        note = "%d + %d, synced" % (n, n) + ("" if kind == "ext4" else ", ON %s, NOT ext4" % kind)
        measured = bench.measure("ext4", "ext4", n, bench.tools(n, bench.reaper is not None),
                                 args.runs or (3 if args.quick else 11))
        record("ext4", kind, n, measured)
        samples = measured[0]
        ratio = paired(samples, "tidewell", "find")
        goal("ext4-find", ratio["median"], (ratio["q1"], ratio["q3"]), note)
        free_goal("ext4-floor", "tidewell / floor", paired(samples, "tidewell", "floor"), note)
        if bench.reaper:
            ratio = paired(samples, "tidewell", "tmpreaper")
            goal("ext4-tmpreaper", ratio["median"], (ratio["q1"], ratio["q3"]), note)
        else:
            goals.append({"goal": "ext4-tmpreaper", "what": "tidewell / tmpreaper",
                          "value": None, "spread": None, "target": "<= 0.75",
                          "verdict": "not run", "note": "tmpreaper is not installed"})
        bench.drop_templates("ext4", n)

    if "cold" in cases:
        for kind in [x.strip() for x in args.cold_fs.split(",") if x.strip()]:
            for n in sorted({int(x) for x in args.cold_sizes.split(",")}):
                measured = measure_cold(bench, kind, n,
                                        args.cold_runs or args.runs or (2 if args.quick else 5))
                record("cold", kind, n, measured, "fresh copy, fresh mount, direct I/O")
                samples = measured[0]
                setting = "%s %d + %d, cold" % (kind, n, n)
                floor = paired(samples, "tidewell", "floor")
                goal("cold-floor", floor["median"], (floor["q1"], floor["q3"]), setting)
                goals[-1]["goal"] = "cold-%s-%d" % (kind, n)
                mine = paired(samples, "tidewell", "find")
                floors = paired(samples, "floor", "find")
                goal("cold-find", mine["median"], (mine["q1"], mine["q3"]),
                     "%s; floor / find %.3f" % (setting, floors["median"]))
                goals[-1]["goal"] = "cold-%s-%d-find" % (kind, n)
                if not args.quick:
                    goals[-1]["verdict"] = ("meets" if mine["median"] <= floors["median"]
                                            else "MISSES")
                for shape in cold_shapes(args)[1:]:
                    free_goal("cold-%s-%d-shape" % (kind, n), "floor %s / floor" % shape,
                              paired(samples, "floor " + shape, "floor"), setting)


# The floor's shapes and orders in the cold case (floor.c's third and fourth
# words); the first is tidewell's own: every look first, in name order.
COLD_SHAPES = ["all name", "each name", "all dir", "each dir", "all inode", "each inode",
               "all dir-name", "all inode-name"]


def cold_shapes(args):
    """The floor's shapes the cold case times: tidewell's own, then those
    --cold-shapes names (every one by default)."""
    if args.cold_shapes is None:
        return COLD_SHAPES
    wanted = [x.strip() for x in args.cold_shapes.split(",") if x.strip()]
    unknown = [x for x in wanted if x not in COLD_SHAPES]
    if unknown:
        sys.exit("unknown floor shape %s; the shapes are %s" % (
            ", ".join(unknown), ", ".join(COLD_SHAPES)))
    return [COLD_SHAPES[0]] + [x for x in wanted if x != COLD_SHAPES[0]]


def cold_tools(bench, n):
    expect = pruned_as_expected(n)
    tools = [Tool("tidewell", [bench.tidewell, str(RETENTION)], expect=expect),
             Tool("find", ["find", ".", "-maxdepth", "1", "-daystart", "-iname", "MAIL*.DAT",
                           "-mtime", "+%d" % (RETENTION - 1), "-delete"], expect=expect)]
    for shape in cold_shapes(bench.args):
        name = "floor" if shape == COLD_SHAPES[0] else "floor " + shape
        tools.append(Tool(name, [bench.floor, str(RETENTION), bench.args.floor] + shape.split(),
                          expect=expect))
    return tools


def run_quietly(argv):
    result = subprocess.run(argv, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
    return result.stdout.strip()


def cold_image(bench, kind, n):
    """An image of a `kind` file system holding the template (shuffled) in
    its directory "mail", made once and written out."""
    image = os.path.join(bench.dirs["cold"], "%s-%d.img" % (kind, n))
    if os.path.exists(image):
        return image
    with open(image, "wb") as out:
        out.truncate(max(512, n // 250) * 1024 * 1024)  # xfs takes 300 MiB at least
    if kind == "ext4":
        # Room for the inodes: by default one per 16 KiB would run out.
        run_quietly(["mkfs.ext4", "-q", "-F", "-N", str(2 * n + 1000), image])
    else:
        run_quietly(["mkfs." + kind, "-q", "-f", image])
    point = os.path.join(bench.dirs["cold"], "mnt")
    os.makedirs(point, exist_ok=True)
    run_quietly(["mount", "-o", mount_options(kind, "loop"), image, point])
    try:
        make_template(os.path.join(point, "mail"), n, "TideWell.Log", shuffled=True)
    finally:
        run_quietly(["umount", point])
    os.sync()
    return image


def mount_options(kind, options):
    """Every copy of an xfs image carries the image's UUID, which xfs refuses
    to mount twice (a copy still known to the kernel): nouuid."""
    return options + (",nouuid" if kind == "xfs" else "")


def measure_cold(bench, kind, n, runs):
    """Rounds as Bench.measure makes them, each run on a fresh copy of the
    image, set up on its own loop device with direct I/O and freshly mounted:
    nothing of it is in any cache when the clock starts."""
    tools = cold_tools(bench, n)
    image = cold_image(bench, kind, n)
    work = os.path.join(bench.dirs["cold"], "run.img")
    point = os.path.join(bench.dirs["cold"], "mnt")
    samples = {t.name: [] for t in tools}
    print("  %-12s %-5s %7d files, %2d rounds: %s" % (
        "cold", kind, n, runs, ", ".join(t.name for t in tools)), flush=True)
    for r in range(-1, runs):
        shift = max(r, 0) % len(tools)
        for tool in tools[shift:] + tools[:shift]:
            run_quietly(["cp", "--sparse=always", image, work])
            with open(work, "rb+") as copy:
                os.fsync(copy.fileno())
            device = run_quietly(["losetup", "--direct-io=on", "-f", "--show", work])
            try:
                run_quietly(["mount", "-o", mount_options(kind, "defaults"), device, point])
                try:
                    if bench.args.settle > 0:
                        time.sleep(bench.args.settle)
                    mail = os.path.join(point, "mail")
                    sample = timed_run(tool, mail, bench.args.cpu)
                    problem = tool.expect(mail, os.listdir(mail))
                    if problem:
                        sys.exit("%s %s in %s" % (tool.name, problem, mail))
                finally:
                    run_quietly(["umount", point])
            finally:
                run_quietly(["losetup", "-d", device])
            os.unlink(work)
            if r >= 0:
                samples[tool.name].append(sample)
    return samples, {t.name: [] for t in tools}


# --history over a log of about 100 MB, as a directory that has been pruned
# every night for centuries would have: its time beside wc -l over the same
# file, and its peak memory, which stays the same at any size of log.
CASES.append("history")
GOALS.update({
    "history-time": ("tidewell --history / wc -l", "none", None),
    "history-c-time": ("tidewell --history, C locale / wc -l", "none", None),
    "history-last-time": ("tidewell --history=10 / wc -l", "none", None),
    "history-memory": ("tidewell --history peak RSS", "<= 8 MiB", lambda v: v <= 8 * 1024),
})
HISTORY_LOG_BYTES = 100 * 1024 * 1024


def history_log(path, size):
    """A log of whole blocks of this program's form, about `size` bytes, each
    block a night with a few deletions, one in fifty a run that stopped (its
    last line saying why), one in ten with a file left."""
    separator = log_line("separator")
    retention = log_line("retention", "30 (default)")
    stopped = log_line("stopped", "MAIL9.DAT: read-only, not removed (Path/File access error)")
    written = 0
    night = 0
    with open(path, "wb") as log:
        while written < size:
            date = "%02d-%02d-%04d" % (night % 12 + 1, night % 28 + 1, 1995 + night // 336)
            block = log_line("header", date + " @ 03:00:01") + retention
            for i in range(night % 7):
                name = "MAIL%d.DAT" % ((night * 7 + i) % 100000)
                block += killed_line(name[:12], date, 30 + i)
            if night % 10 == 3:
                block += log_line("left", date)
            if night % 50 == 49:
                block += stopped
            else:
                block += (log_line("total", night % 7, 40 + night % 9) +
                          log_line("end", date + " @ 03:00:02") + separator)
            log.write(block)
            written += len(block)
            night += 1
    return night


def run_history_case(args, tidewell, report):
    """Times tidewell --history against wc -l on one log, in rounds, and
    takes the peak memory of each of --history and --history=10."""
    where = os.path.abspath(args.ext4_dir or WORK)
    os.makedirs(where, exist_ok=True)
    work = tempfile.mkdtemp(prefix="history-", dir=where)
    try:
        size = HISTORY_LOG_BYTES // (10 if args.quick else 1)
        nights = history_log(os.path.join(work, "TideWell.Log"), size)
        # In the C locale the lines go out as they are, not converted to
        # UTF-8: the reading's cost with less of the screen's. --history=10
        # reads the log's tail alone.
        tools = [Tool("tidewell --history", [tidewell, "--history"]),
                 Tool("tidewell --history, C", ["env", "LC_ALL=C", tidewell, "--history"]),
                 Tool("tidewell --history=10", [tidewell, "--history=10"]),
                 Tool("wc -l", ["wc", "-l", "TideWell.Log"])]
        runs = args.runs or (3 if args.quick else 11)
        samples = {t.name: [] for t in tools}
        for r in range(runs):
            for tool in tools[r % len(tools):] + tools[:r % len(tools)]:
                samples[tool.name].append(timed_run(tool, work, args.cpu))
        note = "%d MB, %d runs" % (size // (1024 * 1024), nights)
        for name, s in samples.items():
            row = summary(s)
            row.update(case="history", fs=fs_type(work), files=nights, tool=name, note=note,
                       walls_ms=[x.wall * 1e3 for x in s],
                       cpus_ms=[(x.user + x.system) * 1e3 for x in s])
            row["us_per_file"] = row["wall_ms"] * 1e3 / nights
            report["detail"].append(row)
        for key, name in (("history-time", "tidewell --history"),
                          ("history-c-time", "tidewell --history, C"),
                          ("history-last-time", "tidewell --history=10")):
            ratio = paired(samples, name, "wc -l")
            report["goals"].append({"goal": key, "what": GOALS[key][0],
                                    "value": ratio["median"],
                                    "spread": (ratio["q1"], ratio["q3"]), "target": "none",
                                    "verdict": "-", "note": note + ", in the page cache"})
        if os.access(TIME, os.X_OK):
            peaks = [peak_memory(Tool("history", [tidewell] + words), work)
                     for words in (["--history"], ["--history=10"])]
            test = GOALS["history-memory"][2]
            report["goals"].append({
                "goal": "history-memory", "what": GOALS["history-memory"][0],
                "value": max(peaks), "spread": None, "target": GOALS["history-memory"][1],
                "verdict": "(quick)" if args.quick else ("meets" if test(max(peaks)) else "MISSES"),
                "note": "%s; --history %d KiB, --history=10 %d KiB" % (note, peaks[0], peaks[1])})
    finally:
        shutil.rmtree(work, ignore_errors=True)


def print_report(report):
    print()
    print("%-9s %-6s %7s %-13s %5s %10s %8s %8s %8s %9s" % (
        "case", "fs", "files", "tool", "runs", "median ms", "us/file", "user ms", "sys ms",
        "peak KiB"))
    for row in report["detail"]:
        print("%-9s %-6s %7d %-13s %5d %10.2f %8.2f %8.2f %8.2f %9s" % (
            row["case"], row["fs"], row["files"], row["tool"], row["runs"], row["wall_ms"],
            row["us_per_file"], row["user_ms"], row["sys_ms"],
            "n/a" if row["peak_kib"] is None else row["peak_kib"]))
    print()
    print("%-18s %-34s %10s %-13s %-9s %-8s %s" % (
        "goal", "measure", "result", "(q1-q3)", "target", "verdict", "setting"))
    for g in report["goals"]:
        if g["value"] is None:
            value = "-"
        elif g["goal"] in ("memory", "history-memory"):
            value = "%.2f MiB" % (g["value"] / 1024)
        else:
            value = "%.3f" % g["value"]
        spread = "(%.3f-%.3f)" % g["spread"] if g["spread"] else ""
        print("%-18s %-34s %10s %-13s %-9s %-8s %s" % (
            g["goal"], g["what"], value, spread, g["target"], g["verdict"], g["note"]))
    print()
    print("Ratios are medians of the ratios within each round (tidewell's run over the"
          " other's, on identical fresh copies); q1-q3 are their quartiles.")


def c_string(data):
    """DATA as a C string literal: octal escapes for all but plain ASCII."""
    return '"' + "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else "\\%03o" % b
                         for b in data) + '"'


def floor_lines():
    """The lines the floor writes, as tidewell writes them, given to it when
    it is compiled: its deletion line a printf form of the name."""
    clock = "01-01-2026 @ 03:00:00"
    lines = {
        "FLOOR_KILLED_FORM": LINES.printf_form("killed", ("@N@", "01-01-2026", RETENTION),
                                               {rb"@N@ *": padded}) + b"\r\n",
        "FLOOR_HEADER": log_line("header", clock),
        "FLOOR_RETENTION": log_line("retention", "%d (from commandline)" % RETENTION),
        "FLOOR_TOTAL": log_line("total", 1, 2),
        "FLOOR_END": log_line("end", clock),
        "FLOOR_SEPARATOR": log_line("separator"),
    }
    return ["-D%s=%s" % (name, c_string(line)) for name, line in lines.items()]


def build_floor():
    """The floor program, built and linked as tidewell is: hardened alike
    (the stack's guard, the checked string calls, every symbol bound at the
    start and the tables made read-only after), and the C library, libm and
    zlib shared (the C++ runtime that tidewell carries inside needs libm for
    its reading of numbers; zlib reads the compressed rotated logs of
    --history, and is loaded at every start), so that the start-up of the
    two is the same; and
    beside it the same floor linked statically, where the C library allows,
    whose difference is what the shared libraries cost."""
    os.makedirs(BUILD, exist_ok=True)
    lines = floor_lines()
    hardened = ["-fstack-protector-strong", "-U_FORTIFY_SOURCE", "-D_FORTIFY_SOURCE=2",
                "-Wl,-z,relro", "-Wl,-z,now"]
    result = subprocess.run(["cc", "-O2", "-Wall", "-fPIE", "-pie"] + hardened + lines +
                            ["-o", FLOOR, FLOOR_SOURCE, "-Wl,--no-as-needed", "-lm", "-lz"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("cannot build %s: %s" % (FLOOR_SOURCE, result.stderr.strip()))
    result = subprocess.run(["cc", "-O2", "-Wall", "-static"] + hardened + lines +
                            ["-o", FLOOR_STATIC, FLOOR_SOURCE, "-lm", "-lz"],
                            capture_output=True, text=True)
    if result.returncode != 0 and os.path.exists(FLOOR_STATIC):
        os.remove(FLOOR_STATIC)
    return FLOOR


def build(args):
    if args.binary:
        return os.path.abspath(args.binary)
    subprocess.run(["cmake", "--preset", "release"], cwd=TOP, check=True,
                   stdout=subprocess.DEVNULL)
    # tidewell_log_lines too, which the release build has no tests to build.
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "tidewell",
                    "tidewell_log_lines"], cwd=TOP, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "tidewell")


def machine_line(tidewell):
    uname = os.uname()
    cpu = ""
    try:
        with open("/proc/cpuinfo") as info:
            cpu = next(l.split(":", 1)[1].strip() for l in info if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    try:
        rev = subprocess.run(["git", "-C", TOP, "describe", "--always", "--dirty"],
                             capture_output=True, text=True).stdout.strip()
    except OSError:
        rev = ""
    return "machine: %s %s, %s, %d cores; %s%s; %s" % (
        uname.sysname, uname.release, cpu or uname.machine, os.cpu_count() or 1, tidewell,
        " (source at %s)" % rev if rev else "", time.strftime("%Y-%m-%d %H:%M"))


class Tmpfs:
    """A tmpfs of the benchmark's own while root, else one the user names."""

    def __init__(self, wanted, given):
        self.wanted = wanted
        self.given = given
        self.mounted = None
        self.path = None
        self.why_not = None

    def __enter__(self):
        if not self.wanted:
            return self
        if self.given:
            kind = fs_type(self.given)
            if kind != "tmpfs":
                self.why_not = "%s is on %s, not a tmpfs" % (self.given, kind)
            else:
                self.path = tempfile.mkdtemp(prefix="tidewell-bench-", dir=self.given)
                print("tmpfs: using %s (given with --tmpfs-dir)" % self.path)
            return self
        if os.geteuid() != 0:
            self.why_not = ("not root, so no tmpfs can be mounted; run as root, or give an "
                            "existing tmpfs with --tmpfs-dir /dev/shm")
            return self
        os.makedirs(WORK, exist_ok=True)
        point = tempfile.mkdtemp(prefix="tmpfs-", dir=WORK)
        # No cap on the inodes: the memory case holds two copies of a
        # directory of a million mail files and a million others.
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1g,nr_inodes=0,mode=0755",
                                 "tidewell-bench", point], capture_output=True, text=True)
        if result.returncode != 0:
            os.rmdir(point)
            self.why_not = "mount -t tmpfs failed: %s" % result.stderr.strip()
            return self
        self.mounted = self.path = point
        print("tmpfs: mounted at %s (unmounted at the end)" % point)
        return self

    def __exit__(self, *exc):
        if self.mounted:
            result = subprocess.run(["umount", self.mounted], capture_output=True, text=True)
            if result.returncode == 0:
                os.rmdir(self.mounted)
            else:
                print("could not unmount %s: %s" % (self.mounted, result.stderr.strip()),
                      file=sys.stderr)
        elif self.path:
            shutil.rmtree(self.path, ignore_errors=True)
        return False


def main():
    parser = argparse.ArgumentParser(
        description="Time tidewell against find -delete and tmpreaper, case by case.")
    parser.add_argument("--cases", default=",".join(CASES),
                        help="comma-separated, from: " + ", ".join(CASES))
    parser.add_argument("--list", action="store_true", help="list the cases and goals")
    parser.add_argument("--quick", action="store_true",
                        help="smoke check in under a minute: small sizes, 3 rounds, no "
                        "verdicts, and no cold case unless --cases names it")
    parser.add_argument("--runs", type=int, default=0, help="rounds per case (default by size)")
    parser.add_argument("--large", type=int, help="mail files of the large cases (30000)")
    parser.add_argument("--small", type=int, help="mail files of the small case (1000)")
    parser.add_argument("--sizes", help="sizes for the growth case (1000,10000,30000)")
    parser.add_argument("--memory-files",
                        help="mail files of the memory case, comma-separated (300000,1000000)")
    parser.add_argument("--cold-sizes", default="30000,100000",
                        help="mail files of the cold case, comma-separated (30000,100000)")
    parser.add_argument("--cold-fs", default="ext4,xfs",
                        help="file systems of the cold case (ext4,xfs)")
    parser.add_argument("--tmpfs-runs", type=int, default=0,
                        help="rounds of the tmpfs cases (default --runs, else by size)")
    parser.add_argument("--cold-runs", type=int, default=0,
                        help="rounds of the cold case (default --runs, else 5)")
    parser.add_argument("--cold-shapes",
                        help="the floor's shapes the cold case times beside its own "
                        "(comma-separated, from: %s; default all)" % ", ".join(COLD_SHAPES[1:]))
    parser.add_argument("--settle", type=float,
                        help="seconds of pause between making a copy and timing a run (0.2; "
                        "0.02 with --quick)")
    parser.add_argument("--cpu", type=int,
                        help="run every timed tool on this one CPU (default: let the kernel choose)")
    parser.add_argument("--tmpfs-dir", help="an existing tmpfs to use instead of mounting one")
    parser.add_argument("--ext4-dir", help="where the ext4 case runs (build/release/bench)")
    parser.add_argument("--binary", help="time this tidewell instead of building one")
    parser.add_argument("--log-lines",
                        help="the tidewell_log_lines that prints the log's lines as the "
                        "tests expect them (default: beside the tidewell timed)")
    parser.add_argument("--floor", choices=("lease", "look"), default="lease",
                        help="the floor's delete: open, lease and unlink (lease, the default), "
                        "or look and unlink, as before the in-use lease (look)")
    parser.add_argument("--json", help="also write every figure to this file")
    args = parser.parse_args()

    if args.list:
        for key, (what, target, _) in GOALS.items():
            print("%-18s %-36s %s" % (key, what, target))
        return 0
    cases = [c.strip() for c in args.cases.split(",") if c.strip()]
    if args.quick and args.cases == parser.get_default("cases"):
        # The cold case makes and mounts file system images: minutes, not a
        # smoke check's seconds.
        cases = [c for c in cases if c != "cold"]
    unknown = [c for c in cases if c not in CASES]
    if unknown:
        parser.error("unknown case %s; the cases are %s" % (", ".join(unknown), ", ".join(CASES)))
    if args.quick:
        # Past the table's limit still, so that the memory case keeps its point.
        defaults = {"large": 3000, "small": 300, "sizes": "300,3000", "memory_files": "34000"}
    else:
        defaults = {"large": 30000, "small": 1000, "sizes": "1000,10000,30000",
                    "memory_files": "300000,1000000"}
    defaults["settle"] = 0.02 if args.quick else 0.2
    for key, value in defaults.items():
        if getattr(args, key) is None:
            setattr(args, key, value)

    # A stop by signal still unmounts the tmpfs and removes the copies.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))

    tidewell = build(args)
    log_lines = os.path.abspath(args.log_lines or beside(tidewell))
    if not os.access(log_lines, os.X_OK):
        sys.exit("no %s (built with the tests and by the release build here; or give "
                 "--log-lines)" % log_lines)
    use_log_lines(log_lines)
    floor = build_floor()
    reaper = shutil.which("tmpreaper") or (
        "/usr/sbin/tmpreaper" if os.path.exists("/usr/sbin/tmpreaper") else None)
    if "ext4" in cases and not reaper:
        print("tmpreaper is not installed (apt-get install -y tmpreaper): the ext4 case "
              "times tidewell against find only")
    print(machine_line(tidewell))
    if not os.access(TIME, os.X_OK):
        print("%s is missing (apt-get install -y time): no peak memory figures" % TIME)

    needs_tmpfs = any(c in cases for c in ("tmpfs-large", "tmpfs-small", "growth",
                                           "capitals", "memory", "screen"))
    ext4_dir = os.path.abspath(args.ext4_dir or WORK)
    report = {"machine": machine_line(tidewell), "detail": [], "goals": []}
    with Tmpfs(needs_tmpfs, args.tmpfs_dir) as tmpfs:
        if needs_tmpfs and not tmpfs.path:
            print("tmpfs: %s" % (tmpfs.why_not or "none"), file=sys.stderr)
            print("refusing the tmpfs cases: on a disk their figures would not be the "
                  "ones their goals speak of (--cases ext4 runs the rest)", file=sys.stderr)
            return 2
        cold_dir = None
        if "cold" in cases:
            if os.geteuid() != 0:
                print("cold: not root, so no loop device can be set up; the case is left out",
                      file=sys.stderr)
                cases.remove("cold")
            else:
                os.makedirs(WORK, exist_ok=True)
                cold_dir = tempfile.mkdtemp(prefix="cold-", dir=WORK)
        if "ext4" in cases:
            os.makedirs(ext4_dir, exist_ok=True)
            ext4_dir = tempfile.mkdtemp(prefix="ext4-", dir=ext4_dir)
            print("ext4: %s (%s)" % (ext4_dir, fs_type(ext4_dir)))
        bench = Bench(args, tidewell, floor, reaper, tmpfs.path, ext4_dir)
        bench.dirs["cold"] = cold_dir
        failed = None
        try:
            run_cases(bench, cases, report)
            if "history" in cases:
                run_history_case(args, tidewell, report)
        except SystemExit as stop:
            # A case that fails (a tool that exits with an error, a directory
            # left other than expected) ends the benchmark, but what was
            # already measured is still shown below.
            failed = stop
        finally:
            for path in list(bench.templates.values()):
                shutil.rmtree(path, ignore_errors=True)
            if "ext4" in cases:
                shutil.rmtree(ext4_dir, ignore_errors=True)
            if cold_dir:
                shutil.rmtree(cold_dir, ignore_errors=True)
    print_report(report)
    if args.json:
        with open(args.json, "w") as out:
            json.dump(report, out, indent=1)
    if failed is not None:
        print("stopped: %s" % failed.code, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
