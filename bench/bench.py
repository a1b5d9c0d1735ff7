#!/usr/bin/env python3
"""Times tidewell against the tools people would use instead.

Builds the release binary, then for 1,000, 10,000 and 30,000 mail files
(half older than the 30-day retention, half younger, plus as many files that
do not match) times, side by side and each on a fresh identical copy of the
directory:

  tidewell 30
  find . -maxdepth 1 -daystart -iname 'MAIL*.DAT' -mtime +29 -delete
  tmpreaper --mtime --protect 'NOTE*' 30d .        (when installed)

and prints the median of each, the time per mail file, the ratio
tidewell / find, and the peak resident memory of one run of each (with
/usr/bin/time, Debian package time). Every copy is synced to disk before it
is timed, so that no tool pays for writing out the previous copy.
Usage: python3 bench/bench.py [--runs N] [--sizes 1000,10000,30000]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(TOP, "build", "release")
WORK = os.path.join(BUILD, "bench")
DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
DAY = 86400


def base36(i, width=4):
    text = ""
    for _ in range(width):
        text = DIGITS[i % 36] + text
        i //= 36
    return text


def noon_days_ago(days):
    now = time.localtime()
    return time.mktime((now.tm_year, now.tm_mon, now.tm_mday - days, 12, 0, 0, 0, 0, -1))


def make_template(path, n):
    """n mail files, every other one past the retention, and n others."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for i in range(n):
        age = 31 + i % 30 if i % 2 == 0 else 1 + i % 29
        for name in ("MAIL%s.DAT" % base36(i), "NOTE%s.TXT" % base36(i)):
            full = os.path.join(path, name)
            os.close(os.open(full, os.O_CREAT | os.O_WRONLY, 0o644))
            when = noon_days_ago(age if name.startswith("MAIL") else 90)
            os.utime(full, (when, when))


def timed_run(command, cwd):
    """Wall time of one run, in seconds."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        code = subprocess.call(command, cwd=cwd, stdout=null, stderr=null,
                               stdin=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
    if code != 0:
        sys.exit("%s exited with %d" % (command[0], code))
    return elapsed


def peak_memory(command, cwd):
    """Peak resident memory in KiB, as /usr/bin/time -v reports it."""
    if not os.path.exists("/usr/bin/time"):
        return None
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def fresh_copy(template, work):
    """An identical copy, written out to disk, so every tool starts alike."""
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run(["cp", "-a", template, work], check=True)
    os.sync()


def check_pruned(path, n):
    names = os.listdir(path)
    mail = sum(1 for x in names if x.startswith("MAIL"))
    notes = sum(1 for x in names if x.startswith("NOTE"))
    if mail != n - (n + 1) // 2 or notes != n:
        sys.exit("a tool left %d mail files and %d others in %s" % (mail, notes, path))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=0, help="runs per tool and size")
    parser.add_argument("--sizes", default="1000,10000,30000")
    args = parser.parse_args()

    subprocess.run(["cmake", "--preset", "release"], cwd=TOP, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release"], cwd=TOP, check=True,
                   stdout=subprocess.DEVNULL)
    tidewell = os.path.join(BUILD, "tidewell")

    tools = [
        ("tidewell", [tidewell, "30"]),
        ("find", ["find", ".", "-maxdepth", "1", "-daystart", "-iname", "MAIL*.DAT",
                  "-mtime", "+29", "-delete"]),
    ]
    reaper = shutil.which("tmpreaper") or (
        "/usr/sbin/tmpreaper" if os.path.exists("/usr/sbin/tmpreaper") else None)
    if reaper:
        tools.append(("tmpreaper", [reaper, "--mtime", "--protect", "NOTE*", "30d", "."]))
    else:
        print("tmpreaper is not installed (Debian package tmpreaper); timing without it")

    uname = os.uname()
    cpu = ""
    try:
        with open("/proc/cpuinfo") as info:
            cpu = next(l.split(":", 1)[1].strip() for l in info if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    print("machine: %s %s, %s, %d cores" % (uname.sysname, uname.release, cpu or uname.machine,
                                            os.cpu_count() or 1))
    print()
    print("%-10s %8s %12s %14s %10s" % ("tool", "files", "median ms", "us per file", "peak KiB"))

    per_file = {}
    ratios = {}
    for n in [int(x) for x in args.sizes.split(",")]:
        runs = args.runs or (11 if n <= 1000 else 7 if n <= 10000 else 5)
        template = os.path.join(WORK, "template-%d" % n)
        work = os.path.join(WORK, "run")
        make_template(template, n)
        times = {name: [] for name, _ in tools}
        for r in range(runs):
            # Each round runs every tool once, in a rotating order, each on
            # its own fresh copy.
            order = tools[r % len(tools):] + tools[:r % len(tools)]
            for name, command in order:
                fresh_copy(template, work)
                times[name].append(timed_run(command, work))
                check_pruned(work, n)
        peaks = {}
        for name, command in tools:
            fresh_copy(template, work)
            peaks[name] = peak_memory(command, work)
        medians = {name: statistics.median(t) for name, t in times.items()}
        for name, _ in tools:
            per_file[(name, n)] = medians[name] / n
            peak = "n/a" if peaks[name] is None else str(peaks[name])
            print("%-10s %8d %12.2f %14.2f %10s" % (name, n, medians[name] * 1e3,
                                                    medians[name] / n * 1e6, peak))
        ratios[n] = medians["tidewell"] / medians["find"]
        print("%-10s %8d  tidewell / find = %.2f" % ("", n, ratios[n]))
        shutil.rmtree(template, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)

    sizes = sorted({n for _, n in per_file})
    if len(sizes) > 1:
        small, large = sizes[0], sizes[-1]
        growth = per_file[("tidewell", large)] / per_file[("tidewell", small)]
        print()
        print("tidewell time per file at %d / at %d = %.2f" % (large, small, growth))


if __name__ == "__main__":
    main()
