"""The log's lines as tests/expected_log.h has them, for the Python tools.

The tidewell_log_lines program, built with the tests, prints each line of
tests/expected_log.h byte for byte. The fault sweep and the benchmark take
their lines from it, and build the patterns they read lines with (and the
printf forms the benchmark's floor writes with) from a line it prints with
sentinels where the words vary, so that a line's form is spelt only in
tests/expected_log.h.

Python 3 standard library only.
"""

from __future__ import annotations

import functools
import os
import re
import subprocess
from typing import Callable, Union

PROGRAM_NAME = "tidewell_log_lines"

# What stands for a sentinel: the bytes, or a function of the sentinel's
# text in the line (a name and the blanks after it, say).
Hole = Union[bytes, Callable[[bytes], bytes]]


def beside(binary: str) -> str:
    """The program in the build directory of BINARY, where the build puts
    it."""
    return os.path.join(os.path.dirname(os.path.abspath(binary)), PROGRAM_NAME)


class LogLines:
    def __init__(self, program: str):
        self.program = program

    @functools.lru_cache(maxsize=None)
    def line(self, kind: str, *words: object) -> bytes:
        """The line of KIND ("killed", "left", "total", "header", "end",
        "retention", "held", "stopped", "separator", "killed-start") with
        WORDS, without its CR LF."""
        result = subprocess.run([self.program, "-n", kind] + [str(w) for w in words],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise RuntimeError("%s %s %s: %s" % (self.program, kind, " ".join(map(str, words)),
                                                 result.stderr.decode(errors="replace").strip()))
        return result.stdout

    def _filled(self, kind: str, words: tuple, holes: dict[bytes, Hole],
                literal: Callable[[bytes], bytes]) -> bytes:
        # HOLES: a regular expression of each sentinel's text in the line,
        # and what stands in its place; the rest of the line is LITERAL.
        line = self.line(kind, *words)
        keys = list(holes)
        splitter = re.compile(b"(" + b"|".join(b"(?:" + k + b")" for k in keys) + b")")
        pieces = splitter.split(line)
        filled = b""
        found = set()
        for i, piece in enumerate(pieces):
            if i % 2 == 0:
                filled += literal(piece)
                continue
            key = next(k for k in keys if re.fullmatch(k, piece))
            found.add(key)
            hole = holes[key]
            filled += hole(piece) if callable(hole) else hole
        if found != set(keys) or len(pieces) != 2 * len(keys) + 1:
            raise RuntimeError("the %s line %r does not hold each of %r once" % (kind, line, keys))
        return filled

    def pattern(self, kind: str, words: tuple, holes: dict[bytes, Hole]) -> re.Pattern:
        """The line of KIND printed with WORDS, some of them sentinels, as a
        regular expression of bytes: each sentinel's text, found by the
        regular expression that is its key in HOLES, stands for the regular
        expression that is its value; the rest of the line is literal."""
        return re.compile(self._filled(kind, words, holes, re.escape))

    def printf_form(self, kind: str, words: tuple, holes: dict[bytes, Hole]) -> bytes:
        """As pattern, but a printf form: the rest of the line with each %
        doubled."""
        return self._filled(kind, words, holes, lambda piece: piece.replace(b"%", b"%%"))


def padded(piece: bytes) -> bytes:
    """A printf conversion for a name as wide as PIECE, a sentinel name and
    the blanks the line fills its columns with after it."""
    return b"%%-%ds" % len(piece)
