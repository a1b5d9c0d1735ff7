#!/usr/bin/env python3
"""How often a program that opens a mail file as tidewell removes it gets
the removed file, and how many such cases tidewell tells.

An adversarial opener runs beside each run: in a loop it opens the first
mail file that is still there (the one the run comes to next, since the
run goes in name order), appends a marker, looks at the file's link count
through its descriptor, and closes it. A count of 0 is an open that got a
file without a name: what it wrote is lost. tidewell runs with -k, so that
a file found in use is told and left, and the run goes on. Compare two
binaries (before and after a change) with --binary twice.

With --swap-loop, it counts instead the runs, beside another account's
hard link swapped in and out as the log's name, that wrote to the linked
file; with --preview-beside, the real runs that a dry run started just
before them stopped, and the files they left.

Run on demand, not in CI: it measures a race, and its numbers depend on
the machine.

    python3 tools/race_rates.py --binary OLD --binary build/default/tidewell
    python3 tools/race_rates.py --binary build/default/tidewell --swap-loop 3000
    python3 tools/race_rates.py --binary build/default/tidewell --preview-beside 20 --files 8000
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

TOLD = b"removed as another program opened it"
IN_USE = b"in use by another program"


def make_files(directory: str, count: int) -> list[str]:
    names = [f"MAIL{i:04d}.DAT" for i in range(count)]
    old = time.time() - 100 * 86400
    for name in names:
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(b"mail\n")
        os.utime(path, (old, old))
    return names


# The opener, in C so that its loop is as tight as a real program's: opens
# the first mail file still there, appends, puts the time stamp back (so
# that the file stays old to the run: the race is with the open, not with
# the date), fstats, closes; it moves on past a file that the run has left
# (the next one is gone). On SIGTERM it writes how many opens it made and
# how many got a file without a name, and those files' names.
OPENER_C = r"""
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
static volatile sig_atomic_t stop;
static void on_term(int s) { (void)s; stop = 1; }
int main(int argc, char** argv) {
  signal(SIGTERM, on_term);
  long opens = 0, lost = 0;
  int at = 2;
  struct stat st;
  static char lost_names[1 << 20];
  size_t lost_length = 0;
  while (!stop && at < argc) {
    if (at + 1 < argc && lstat(argv[at + 1], &st) != 0) { ++at; continue; }
    int fd = open(argv[at], O_WRONLY | O_APPEND);
    if (fd < 0) { ++at; continue; }
    ++opens;
    if (fstat(fd, &st) == 0 && write(fd, "marker\n", 7) == 7) {
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      futimens(fd, times);
      if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
        ++lost;
        lost_length += (size_t)snprintf(lost_names + lost_length,
                                        sizeof lost_names - lost_length, "%s\n", argv[at]);
      }
    }
    close(fd);
  }
  FILE* report = fopen(argv[1], "w");
  fprintf(report, "%ld %ld\n%s", opens, lost, lost_names);
  fclose(report);
  return 0;
}
"""


def build_opener(directory: str) -> str:
    source = os.path.join(directory, "opener.c")
    binary = os.path.join(directory, "opener")
    with open(source, "w", encoding="ascii") as f:
        f.write(OPENER_C)
    subprocess.run(["cc", "-O2", "-o", binary, source], check=True)
    return binary


def told_names(stderr: bytes) -> set[bytes]:
    """The files standard error tells as opened while they were removed."""
    return {line.split(b": ")[1] for line in stderr.splitlines() if TOLD in line}


def one_run(binary: str, opener: str, count: int) -> tuple[int, int, int, int, int]:
    with tempfile.TemporaryDirectory(prefix="tidewell-race-") as directory:
        names = make_files(directory, count)
        report = os.path.join(directory, "report")
        child = subprocess.Popen([opener, report] + names, cwd=directory)
        # The opener is at work on the first file before the run starts.
        while child.poll() is None and os.path.getsize(os.path.join(directory, names[0])) < 40:
            time.sleep(0.001)
        run = subprocess.run([binary, "-k"], cwd=directory, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env={**os.environ, "LC_ALL": "C"}, check=False)
        child.terminate()
        child.wait()
        with open(report, "rb") as f:
            first, *lost_names = f.read().split(b"\n")
        opens, lost = (int(n) for n in first.split())
        untold = len(set(n for n in lost_names if n) - told_names(run.stderr))
        return opens, lost, run.stderr.count(TOLD), untold, run.stderr.count(IN_USE)


# The swapper, in C for the same reason: another account's hard link to a
# file of its own, put in and taken out as the log's name, in a loop.
SWAPPER_C = r"""
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argc;
  for (;;) {
    if (link(argv[1], argv[2]) != 0) continue;
    (void)unlink(argv[2]);
  }
}
"""


def swap_loop(binary: str, runs: int) -> None:
    """Runs beside the swapper; how many wrote to the outside file."""
    with tempfile.TemporaryDirectory(prefix="tidewell-swap-") as work:
        source = os.path.join(work, "swapper.c")
        swapper = os.path.join(work, "swapper")
        with open(source, "w", encoding="ascii") as f:
            f.write(SWAPPER_C)
        subprocess.run(["cc", "-O2", "-o", swapper, source], check=True)
        directory = os.path.join(work, "mail")
        os.mkdir(directory)
        theirs = os.path.join(work, "theirs")
        with open(theirs, "wb") as f:
            f.write(b"theirs\n")
        child = subprocess.Popen([swapper, theirs, os.path.join(directory, "TideWell.Log")])
        written = refused = 0
        try:
            for _ in range(runs):
                run = subprocess.run([binary], cwd=directory, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     check=False)
                refused += run.returncode == 1
                with open(theirs, "rb") as f:
                    if f.read() != b"theirs\n":
                        written += 1
                        with open(theirs, "wb") as g:
                            g.write(b"theirs\n")
        finally:
            child.kill()
            child.wait()
        print(f"{binary}: swap loop, {runs} runs: {written} wrote to the outside file, "
              f"{refused} refused the log")


def preview_beside(binary: str, trials: int, count: int, keep_going: bool) -> None:
    """A dry run started just before a real run in the same directory, each
    trial in a fresh directory of `count` old files: how many real runs
    stopped (exit status not 0) and how many files they left."""
    stopped = left = previews_refused = 0
    for _ in range(trials):
        with tempfile.TemporaryDirectory(prefix="tidewell-preview-") as directory:
            names = make_files(directory, count)
            env = {**os.environ, "LC_ALL": "C"}
            preview = subprocess.Popen([binary, "-n"], cwd=directory, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       env=env)
            real = subprocess.run([binary] + (["-k"] if keep_going else []), cwd=directory,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=env, check=False)
            previews_refused += preview.wait() != 0
            stopped += real.returncode != 0
            left += sum(os.path.exists(os.path.join(directory, n)) for n in names)
    form = "with -k" if keep_going else "plain"
    print(f"{binary}: a dry run beside a real run ({form}), {trials} trials of {count} files: "
          f"{stopped} real runs stopped, {left} files left, {previews_refused} previews "
          f"said a run is in progress")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", action="append", required=True,
                        help="a tidewell to measure; give it again to compare")
    parser.add_argument("--files", type=int, default=2000, help="old mail files per run")
    parser.add_argument("--runs", type=int, default=20, help="runs per binary")
    parser.add_argument("--swap-loop", type=int, metavar="RUNS",
                        help="instead: RUNS runs beside a hard link swapped in and out as "
                             "the log's name (3000 for the figure the manual gives)")
    parser.add_argument("--preview-beside", type=int, metavar="TRIALS",
                        help="instead: TRIALS trials of a dry run beside a real run, plain "
                             "and with -k, over --files old files (8000 and 20 for the "
                             "manual's figure)")
    args = parser.parse_args()
    if args.swap_loop is not None or args.preview_beside is not None:
        for binary in (os.path.abspath(b) for b in args.binary):
            if args.swap_loop is not None:
                swap_loop(binary, args.swap_loop)
            if args.preview_beside is not None:
                for keep_going in (False, True):
                    preview_beside(binary, args.preview_beside, args.files, keep_going)
        return 0
    work = tempfile.mkdtemp(prefix="tidewell-race-opener-")
    opener = build_opener(work)
    for binary in (os.path.abspath(b) for b in args.binary):
        opens = lost = told = untold = in_use = 0
        for _ in range(args.runs):
            o, l, t, n, u = one_run(binary, opener, args.files)
            opens, lost, told, untold, in_use = (opens + o, lost + l, told + t, untold + n,
                                                 in_use + u)
        rate = 1000.0 * lost / opens if opens else 0.0
        untold_rate = 1000.0 * untold / opens if opens else 0.0
        print(f"{binary}: {args.runs} runs of {args.files} files, {opens} opens: "
              f"{lost} got the removed file ({rate:.3f} per 1,000 opens), "
              f"{told} told as opened during the removal, {untold} of them not told "
              f"({untold_rate:.3f} per 1,000 opens), {in_use} kept as in use")
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
