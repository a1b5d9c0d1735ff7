#!/usr/bin/env python3
"""Runs the Linux build and the Windows build under Wine on copies of one
fixture whose DOS attributes Wine's own attrib set, and checks that both
decide alike: the same screen, standard error, log (clock lines masked),
exit status and files left, and each the outcome its case expects.

  tools/check_builds_alike.py LINUX_BINARY WINDOWS_EXE

Wine writes hidden and system as hex text into user.DOSATTRIB and
read-only into the mode. Samba's own values (version 5 binary) are not
used: Wine 8 does not read them, so the two builds could not see the same
attributes from them.

Exit status: 0 alike; 1 a difference or an unexpected outcome; 2 usage;
77 the Windows build or Wine is missing, or Wine does not start, or the
temporary directory keeps no user extended attributes, with the reason on
standard error.
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

HARNESS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       "tests", "harness")
ATTRIB = "user.DOSATTRIB"

FIND_STOP = b"File not found in module TIDEWELL at address 2C20:0058"
ACCESS_STOP = b"Path/File access error in module TIDEWELL at address 2C20:009E"

# One folder per case, since a stop ends the run: (name, files, last screen
# line). Each file: (name, days old, attrib flags for Wine, one call each).
CASES = (
    ("hidden", (("MAIL1.DAT", 100, ()), ("MAIL9.DAT", 100, ("+h",))), FIND_STOP),
    ("system", (("MAIL1.DAT", 100, ()), ("MAIL9.DAT", 100, ("+s",))), FIND_STOP),
    ("read-only", (("MAIL1.DAT", 100, ()), ("MAIL9.DAT", 100, ("+r",))), ACCESS_STOP),
    ("all three", (("MAIL1.DAT", 100, ()), ("MAIL9.DAT", 100, ("+h", "+s", "+r"))),
     FIND_STOP),
    # Young marked files are listed and counted, kept; a mark taken back
    # leaves an old file as any other.
    ("kept young, unmarked old",
     (("MAIL1.DAT", 100, ()), ("MAIL2.DAT", 3, ("+h",)), ("MAIL3.DAT", 3, ("+s",)),
      ("MAIL4.DAT", 3, ("+r",)), ("MAIL5.DAT", 100, ("+h", "-h")),
      ("MAIL6.DAT", 100, ("+s", "-s"))),
     b"Finis"),
)

CLOCK = re.compile(rb"(\* TideWell (?:Runtime|Endtime) : )\d\d-\d\d-\d\d\d\d @ \d\d:\d\d:\d\d")


def cannot_run(why):
    print("check_builds_alike: cannot compare: " + why, file=sys.stderr)
    sys.exit(77)


def noon(days_ago):
    day = datetime.date.today() - datetime.timedelta(days=days_ago)
    return datetime.datetime.combine(day, datetime.time(12)).timestamp()


def run(command, cwd, env):
    done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout, done.stderr


HOLDING_PLACE = ".TideWell.Hold"


def outcome(folder, status, out, err):
    """What a run leaves, as the two builds must leave it alike."""
    log_path = os.path.join(folder, "TideWell.Log")
    log = b""
    if os.path.exists(log_path):
        with open(log_path, "rb") as f:
            log = CLOCK.sub(rb"\1<clock>", f.read())
    return {
        "exit status": status,
        "screen": out,
        # Each system ends the lines of standard error its own way (CR LF on
        # Windows); the words are what must be alike.
        "standard error": err.replace(b"\r\n", b"\n"),
        "log": log,
        # The Linux build holds what it removes in its holding place until
        # the next run; Windows, whose delete waits for the last handle,
        # needs none. The mail folder as a listing of Brix's sees it.
        "files left": sorted(n for n in os.listdir(folder) if n != HOLDING_PLACE),
    }


def main():
    if len(sys.argv) != 3:
        print("usage: check_builds_alike.py LINUX_BINARY WINDOWS_EXE", file=sys.stderr)
        return 2
    linux, exe = (os.path.abspath(p) for p in sys.argv[1:])
    if not os.access(linux, os.X_OK):
        print("check_builds_alike: no Linux build at " + linux, file=sys.stderr)
        return 2
    if not os.path.isfile(exe):
        cannot_run("no Windows build at " + exe + " (cmake --workflow --preset windows)")
    wine = shutil.which("wine") or shutil.which("wine64")
    if wine is None:
        cannot_run("Wine is not installed (package wine)")

    scratch = tempfile.mkdtemp(prefix="tidewell-alike-")
    env = dict(os.environ, LC_ALL="C", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINEPREFIX=os.path.join(scratch, "prefix"))
    # One Wine server for every call, up until the end: one that stops and
    # starts again between calls can, under load, fail the call that meets
    # it going down.
    prefix = ["sh", os.path.join(HARNESS, "wine_prefix.sh")]
    subprocess.run(prefix + ["up", env["WINEPREFIX"]], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    try:
        probe = os.path.join(scratch, "probe")
        open(probe, "wb").close()
        try:
            os.setxattr(probe, ATTRIB, b"0x0")
        except OSError as e:
            cannot_run("the temporary directory keeps no user extended attributes: " +
                       e.strerror)
        return compare(linux, exe, wine, scratch, env)
    finally:
        subprocess.run(prefix + ["down", env["WINEPREFIX"]], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(scratch, ignore_errors=True)


def compare(linux, exe, wine, scratch, env):
    fixture = os.path.join(scratch, "fixture")
    failures = []
    for name, files, last_line in CASES:
        folder = os.path.join(fixture, name)
        os.makedirs(folder)
        for file_name, _, flags in files:
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(b"mail\r\n")
            if flags:
                status, out, err = run(["sh", os.path.join(HARNESS, "wine_attrib.sh"), folder,
                                        file_name] + list(flags), folder, env)
                if status == 77:
                    cannot_run(err.decode(errors="replace").strip())
                if status != 0:
                    print(f"wine_attrib.sh {file_name} {' '.join(flags)} failed:\n"
                          + (out + err).decode(errors="replace"), file=sys.stderr)
                    return 1
        # Dated after attrib, which may touch the times.
        for file_name, days, _ in files:
            when = noon(days)
            os.utime(os.path.join(folder, file_name), (when, when))

    for name, files, last_line in CASES:
        seen = {}
        for build in ("linux", "windows"):
            copy = os.path.join(scratch, build, name)
            # The copies keep the attributes, user.DOSATTRIB included, and
            # the dates.
            shutil.copytree(os.path.join(fixture, name), copy, copy_function=shutil.copy2)
            command = [linux, "30"] if build == "linux" else [wine, exe, "30"]
            seen[build] = outcome(copy, *run(command, copy, env))
        for name_of_file, _, flags in files:
            original = os.path.join(fixture, name, name_of_file)
            for build in seen:
                copy = os.path.join(scratch, build, name, name_of_file)
                if os.path.exists(copy) and (os.listxattr(copy) != os.listxattr(original)):
                    failures.append(f"{name}: the {build} copy of {name_of_file} lost its "
                                    "user.DOSATTRIB")
        before = len(failures)
        for what in seen["linux"]:
            if seen["linux"][what] != seen["windows"][what]:
                failures.append(f"{name}: {what} differs\n  linux:   {seen['linux'][what]!r}\n"
                                f"  windows: {seen['windows'][what]!r}")
        screen = seen["linux"]["screen"].rstrip(b"\r\n").split(b"\r\n")
        if screen[-1] != last_line:
            failures.append(f"{name}: the run ended with {screen[-1]!r}, not {last_line!r}")
        verdict = "alike" if len(failures) == before else "NOT ALIKE"
        print(f"{name}: {verdict}; ended with {screen[-1].decode('cp437')}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
