#!/usr/bin/env python3
"""How often a Samba client that opens a mail file as tidewell removes it
loses what it writes, and what the run and the client are told.

It starts its own smbd, with a config of its own, in a network namespace
of its own (`unshare --net`: the client library of python3-samba always
connects to port 445, which is then the namespace's own), serving a
scratch directory as the guest share SHARE. Several clients (python3-samba's
libsmb bindings, each its own connection) work beside each run, each on
its own share of the names (client k of n on every n-th, from the k-th,
so that no two open one file: the bindings cannot answer an oplock break):
in a loop each opens over SMB the first of its files that is still there
and still old (the one of them the run comes to next, since the run goes
in name order; they find it as the adversarial opener of
tools/race_rates.py does, by looking at the directory on this machine),
asks for a batch oplock, writes a marker of its own into it, and closes
it. tidewell runs with -k, so that a
file found in use is told and left, and the run goes on; then the next run
runs, with no client.

Each write whose close succeeded is then looked for: in the mail file under
its name after the run (kept in place: the file was in use, young, or put
back as its lease broke), in the holding place after the run and under its
name after the next run (held, then put back), still in the holding place
after the next run (still held), or nowhere (lost: the client was told its
write and close succeeded). An open refused with NT_STATUS_OBJECT_NAME_NOT_FOUND
told the client that the file is gone, and lost nothing. Standard error's
lines of both runs are counted by what they say. A binary from before the
holding place unlinks the removed file, and a write that smbd made through
a descriptor it reached before the removal lands in a file without a name.

Settings: SMB1 (NT1) and SMB3, each with `kernel oplocks = no` (Samba's
default) and `yes`. Compare two binaries with --binary twice.

With --hold-smbd it checks instead, for each protocol, the case behind the
numbers: smbd held 1 s (strace's syscall delay) on the getxattr of
user.DOSATTRIB through /proc/self/fd/N that comes between its O_PATH open of
the file's name and its reopen through /proc/self/fd/N; the run removes the
file meanwhile, the client's open then succeeds, and its write and close
too. It says where the write went and what the next run did with it, and
ends with exit status 1 when a binary's write was not put back under its
name (as with a binary from before the holding place).

With --durable it shows instead what a disconnected durable handle looks
like from the server, with Samba's defaults, `kernel oplocks = yes` and
`durable handles = no`: a client of its own (SMB 3.0.2, anonymous, a batch
oplock and a durable handle asked for) opens an old mail file, writes to
it or not, and drops its connection; whether any process has the file
open, /proc/locks and smbstatus -L then; a run; the client reconnects the
handle and writes; the next run. --share-option adds a line to the share's
section in every mode (`veto files = /.TideWell.Hold/`).

Needs root (for the namespace), smbd (package samba), python3-samba,
strace (for --hold-smbd) and util-linux's unshare. Run on demand, not in
CI: it measures a race, and its numbers depend on the machine. The defaults
take a few minutes for two binaries.

    python3 tools/samba_race_rates.py --binary OLD --binary build/default/tidewell
    python3 tools/samba_race_rates.py --binary build/default/tidewell --runs 40
    python3 tools/samba_race_rates.py --binary OLD --binary build/default/tidewell --hold-smbd
    python3 tools/samba_race_rates.py --binary build/default/tidewell --durable
"""

import argparse
import collections
import json
import os
import pwd
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

# The old mail files of a run, made as the local race's are (100 days old).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from race_rates import make_files  # noqa: E402

HOLDING_PLACE = ".TideWell.Hold"
IN_NAMESPACE = "TIDEWELL_SAMBA_RACE_NAMESPACE"
OLD_AGE = 100 * 86400

SMB_CONF = """[global]
  smb ports = 445
  interfaces = lo
  bind interfaces only = yes
  pid directory = {work}/pid
  lock directory = {work}/lock
  state directory = {work}/state
  cache directory = {work}/cache
  private dir = {work}/private
  ncalrpc dir = {work}/ncalrpc
  log file = {work}/log/log.%m
  map to guest = Bad User
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = NT1
[SHARE]
  path = {share}
  guest ok = yes
  read only = no
  force user = {owner}
  kernel oplocks = {kernel_oplocks}
"""

# One client: its own connection, opens and writes as described above until
# SIGTERM, then writes what it did to its report. With "once" it opens the
# first name once when a line comes on standard input, and reports at once.
CLIENT_PY = r"""
import json, os, signal, sys
from samba.samba3 import libsmb_samba_internal as libsmb
from samba.samba3 import param as s3param
from samba import credentials, NTSTATUSError

protocol, index, clients, directory, names_file, report, young_from, mode = sys.argv[1:9]
index, clients, young_from = int(index), int(clients), float(young_from)
with open(names_file) as f:
    names = f.read().split()
lp = s3param.get_context()
lp.load("/dev/null")
if protocol == "NT1":
    lp.set("client min protocol", "NT1")
    lp.set("client max protocol", "NT1")
else:
    lp.set("client min protocol", protocol)
    lp.set("client max protocol", protocol)
creds = credentials.Credentials()
creds.guess(lp)
creds.set_anonymous()
def connect():
    return libsmb.Conn("127.0.0.1", "SHARE", lp=lp, creds=creds, force_smb1=protocol == "NT1")
conn = connect()
# The bindings cannot answer an oplock break, which the server sends when
# the run's open breaks the kernel oplock (lease) that smbd took for the
# client (kernel oplocks = yes); over SMB2 and later that ends the
# connection: counted, and the client connects again.
DROPPED = (0xC000020C, 0xC00000C3, 0xC000023C)
dropped = 0
def drop(e):
    global conn, dropped
    if e.args[0] & 0xFFFFFFFF not in DROPPED:
        return False
    dropped += 1
    conn = connect()
    return True
stop = False
def on_term(signum, frame):
    global stop
    stop = True
signal.signal(signal.SIGTERM, on_term)
STATUS = {0xC0000034: "NT_STATUS_OBJECT_NAME_NOT_FOUND",
          0xC000003A: "NT_STATUS_OBJECT_PATH_NOT_FOUND",
          0xC0000043: "NT_STATUS_SHARING_VIOLATION",
          0xC0000022: "NT_STATUS_ACCESS_DENIED",
          0xC0000056: "NT_STATUS_DELETE_PENDING",
          0xC0000033: "NT_STATUS_OBJECT_NAME_INVALID",
          0xC000020C: "NT_STATUS_CONNECTION_DISCONNECTED",
          0xC00000C3: "NT_STATUS_INVALID_NETWORK_RESPONSE",
          0xC000023C: "NT_STATUS_NETWORK_UNREACHABLE"}
def status(e):
    code = e.args[0] & 0xFFFFFFFF
    return STATUS.get(code, "0x%08X" % code)
opens, written, refused, failed = 0, [], {}, {}
def one(name):
    global opens
    marker = ("<%d:%s>" % (index, name)).ljust(31) + "\n"
    opens += 1
    try:
        # Read and write, every share mode, a batch oplock asked for, the
        # file opened only if it is there.
        fnum = conn.create(name, CreateFlags=6, DesiredAccess=0x0012019F, ShareAccess=7,
                           CreateDisposition=1)
    except NTSTATUSError as e:
        if drop(e):
            opens -= 1
        else:
            refused[status(e)] = refused.get(status(e), 0) + 1
        return
    try:
        conn.write(fnum, marker.encode(), 5 + 32 * index)
    except NTSTATUSError as e:
        failed["write " + status(e)] = failed.get("write " + status(e), 0) + 1
        if not drop(e):
            try:
                conn.close(fnum)
            except NTSTATUSError as e:
                drop(e)
        return
    try:
        conn.close(fnum)
    except NTSTATUSError as e:
        failed["close " + status(e)] = failed.get("close " + status(e), 0) + 1
        drop(e)
        return
    written.append([name, marker.strip()])
print("ready", flush=True)
if mode == "once":
    sys.stdin.readline()
    one(names[0])
else:
    def old(name):
        try:
            return os.lstat(os.path.join(directory, name)).st_mtime < young_from
        except FileNotFoundError:
            return False
    # Client k opens only the names whose place in the order is k modulo
    # the number of clients, so that no two clients open one file (the
    # bindings cannot answer an oplock break); of those, the first still
    # there and still old, the one of them the run comes to next (once
    # written it is young, and the run leaves it).
    at = index
    while not stop and at < len(names):
        try:
            young = os.lstat(os.path.join(directory, names[at])).st_mtime >= young_from
        except FileNotFoundError:
            young = True
        if not young:
            one(names[at])
        at += clients
with open(report, "w") as f:
    json.dump({"opens": opens, "written": written, "refused": refused, "failed": failed,
               "dropped": dropped}, f)
"""


# A client of its own for the durable handles: the bindings ask for none.
NT_STATUS = {0: "NT_STATUS_OK", 0xC0000034: "NT_STATUS_OBJECT_NAME_NOT_FOUND",
             0xC0000016: "NT_STATUS_MORE_PROCESSING_REQUIRED",
             0xC0000022: "NT_STATUS_ACCESS_DENIED", 0xC0000043: "NT_STATUS_SHARING_VIOLATION",
             0xC000000D: "NT_STATUS_INVALID_PARAMETER", 0xC0000008: "NT_STATUS_INVALID_HANDLE"}


def status_name(code):
    return NT_STATUS.get(code, "0x%08X" % code)


def der(tag, body):
    n = len(body)
    if n < 0x80:
        length = bytes([n])
    elif n < 0x100:
        length = bytes([0x81, n])
    else:
        length = bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + length + body


NTLMSSP_OID = bytes.fromhex("060a2b06010401823702020a")
SPNEGO_OID = bytes.fromhex("06062b0601050502")
FLAGS = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00080000 | 0x20000000 | 0x80000000


class Smb2:
    """Just enough of SMB 3.0.2 over TCP for an anonymous session that opens a
    file with a durable handle, writes, drops the connection, and reconnects
    the handle."""

    def __init__(self, host="127.0.0.1", port=445):
        self.sock = socket.create_connection((host, port), timeout=30)
        self.message_id = 0
        self.session_id = 0
        self.tree_id = 0
        self.request(0, self.negotiate_body())
        mechanisms = der(0xA0, der(0x30, NTLMSSP_OID))
        mechanism_token = der(0xA2, der(0x04, self.ntlm_negotiate()))
        token = der(0x60, SPNEGO_OID + der(0xA0, der(0x30, mechanisms + mechanism_token)))
        status, _, _ = self.request(1, self.session_body(token))
        if status != 0xC0000016:
            raise OSError("session setup: " + status_name(status))
        auth = der(0xA1, der(0x30, der(0xA2, der(0x04, self.ntlm_authenticate()))))
        status, _, _ = self.request(1, self.session_body(auth))
        if status != 0:
            raise OSError("session setup: " + status_name(status))
        path = ("\\\\%s\\SHARE" % host).encode("utf-16-le")
        status, header, _ = self.request(3, struct.pack("<HHHH", 9, 0, 72, len(path)) + path)
        if status != 0:
            raise OSError("tree connect: " + status_name(status))
        self.tree_id = header[10]

    @staticmethod
    def negotiate_body():
        dialects = (0x0202, 0x0210, 0x0300, 0x0302)
        return (struct.pack("<HHHHI16sQ", 36, len(dialects), 1, 0, 0, os.urandom(16), 0)
                + b"".join(struct.pack("<H", d) for d in dialects))

    @staticmethod
    def session_body(token):
        return struct.pack("<HBBIIHHQ", 25, 0, 1, 0, 0, 88, len(token), 0) + token

    @staticmethod
    def ntlm_negotiate():
        return (b"NTLMSSP\0" + struct.pack("<II", 1, FLAGS)
                + struct.pack("<HHIHHI", 0, 0, 0, 0, 0, 0))

    @staticmethod
    def ntlm_authenticate():
        # Anonymous: an LM response of one zero byte, everything else empty.
        offset = 64
        fields = struct.pack("<HHI", 1, 1, offset)  # LM
        fields += struct.pack("<HHI", 0, 0, offset + 1) * 5  # NT, domain, user, workstation, key
        return (b"NTLMSSP\0" + struct.pack("<I", 3) + fields + struct.pack("<I", FLAGS | 0x800)
                + b"\0")

    def request(self, command, body):
        header = struct.pack("<4sHHIHHIIQIIQ16s", b"\xfeSMB", 64, 1, 0, command, 64, 0, 0,
                             self.message_id, 0xFEFF, self.tree_id, self.session_id, b"\0" * 16)
        mine = self.message_id
        self.message_id += 1
        packet = header + body
        self.sock.sendall(struct.pack(">I", len(packet)) + packet)
        while True:
            length = struct.unpack(">I", self.receive(4))[0] & 0xFFFFFF
            packet = self.receive(length)
            fields = struct.unpack("<4sHHIHHIIQIIQ16s", packet[:64])
            status, flags, message_id = fields[3], fields[6], fields[8]
            if message_id != mine:
                continue  # an oplock break or another message's answer
            if status == 0x103 and flags & 2:
                continue  # interim answer: the real one follows
            if command == 1:
                self.session_id = fields[11]
            return status, fields, packet[64:]

    def receive(self, n):
        data = b""
        while len(data) < n:
            got = self.sock.recv(n - len(data))
            if not got:
                raise OSError("connection closed")
            data += got
        return data

    def create(self, name, context_name=None, context_data=b"", oplock=9):
        encoded = name.encode("utf-16-le")
        contexts = b""
        if context_name is not None:
            contexts = (struct.pack("<IHHHHI", 0, 16, 4, 0, 24, len(context_data))
                        + context_name + b"\0" * 4 + context_data)
        name_offset = 64 + 56
        padded = encoded + b"\0" * ((8 - len(encoded) % 8) % 8)
        contexts_offset = name_offset + len(padded) if contexts else 0
        body = struct.pack("<HBBIQQIIIIIHHII", 57, 0, oplock, 2, 0, 0, 0x0012019F, 0x80, 7, 1, 0x40,
                           name_offset, len(encoded), contexts_offset, len(contexts))
        body += padded + contexts
        status, _, answer = self.request(5, body)
        if status != 0:
            return status, None, 0, []
        oplock_level = answer[2]
        file_id = answer[64:80]
        offset, length = struct.unpack("<II", answer[80:88])
        got = []
        at = offset - 64
        while length and at < len(answer):
            next_entry, name_off, name_len = struct.unpack("<IHH", answer[at:at + 8])
            got.append(answer[at + name_off:at + name_off + name_len])
            if not next_entry:
                break
            at += next_entry
        return status, file_id, oplock_level, got

    def write(self, file_id, data, offset):
        body = struct.pack("<HHIQ16sIIHHI", 49, 112, len(data), offset, file_id, 0, 0, 0, 0, 0)
        body += data
        return self.request(9, body)[0]

    def close(self, file_id):
        return self.request(6, struct.pack("<HHI16s", 24, 0, 0, file_id))[0]

    def drop(self):
        # As a cable pulled: no logoff, no close.
        self.sock.shutdown(socket.SHUT_RDWR)
        self.sock.close()


def samba_python() -> str:
    """A Python that has python3-samba's bindings."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        probe = [candidate, "-c", "import samba.samba3.libsmb_samba_internal"]
        if candidate and subprocess.run(probe, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, check=False).returncode == 0:
            return candidate
    sys.exit("samba_race_rates: python3-samba is not installed (apt-get install python3-samba)")


class Smbd:
    """smbd serving `share` as SHARE, stopped with its helpers by stop()."""

    def __init__(self, work: str, share: str, kernel_oplocks: str, extra: str = ""):
        self.work = os.path.join(work, f"smbd-{kernel_oplocks}")
        shutil.rmtree(self.work, ignore_errors=True)
        for sub in ("pid", "lock", "state", "cache", "private", "ncalrpc", "log"):
            os.makedirs(os.path.join(self.work, sub), exist_ok=True)
        self.conf = os.path.join(self.work, "smb.conf")
        with open(self.conf, "w", encoding="ascii") as f:
            f.write(SMB_CONF.format(work=self.work, share=share, kernel_oplocks=kernel_oplocks,
                                    owner=pwd_name(os.stat(share).st_uid)) + extra)
        smbd = shutil.which("smbd") or "/usr/sbin/smbd"
        out = open(os.path.join(self.work, "smbd.out"), "wb")
        # A session of its own: smbd signals its whole process group when
        # it stops.
        self.process = subprocess.Popen([smbd, "-F", "--no-process-group", "-s", self.conf,
                                         "--debug-stdout", "-d1"], stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        for _ in range(100):
            if self.process.poll() is not None:
                sys.exit(f"samba_race_rates: smbd exited: {self.process.returncode}")
            probe = subprocess.run(["smbclient", "-N", "//127.0.0.1/SHARE", "-c", "ls"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   check=False)
            if probe.returncode == 0:
                return
            time.sleep(0.1)
        self.stop()
        sys.exit("samba_race_rates: smbd did not answer within 10 s")

    def connection_pid(self) -> int:
        """The smbd process of the one client connected."""
        out = subprocess.run(["smbstatus", "-s", self.conf, "-p"], capture_output=True,
                             text=True, check=False).stdout
        pids = [int(line.split()[0]) for line in out.splitlines()
                if line.split() and line.split()[0].isdigit()]
        return pids[-1] if pids else 0

    def stop(self) -> None:
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()


def pwd_name(uid: int) -> str:
    return pwd.getpwuid(uid).pw_name


def empty(directory: str) -> None:
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)


MARKER = re.compile(rb"<\d+:[^>]+>")


def markers_in(directory: str) -> set[str]:
    found = set()
    if not os.path.isdir(directory):
        return found
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                found.update(m.decode() for m in MARKER.findall(f.read()))
    return found


def line_kinds(stderr: bytes) -> collections.Counter:
    """Standard error's lines, the file names taken out."""
    kinds = collections.Counter()
    for line in stderr.splitlines():
        kinds[re.sub(rb"MAIL\d+\.DAT(~[0-9.]+)?", b"F", line).decode(errors="replace")] += 1
    return kinds


def run_tidewell(binary: str, directory: str) -> subprocess.CompletedProcess:
    return subprocess.run([binary, "-k"], cwd=directory, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env={**os.environ, "LC_ALL": "C"}, check=False, timeout=300)


def start_client(python: str, work: str, protocol: str, index: int, clients: int, share: str,
                 names_file: str, young_from: float, mode: str) -> tuple[subprocess.Popen, str]:
    source = os.path.join(work, "client.py")
    if not os.path.exists(source):
        with open(source, "w", encoding="ascii") as f:
            f.write(CLIENT_PY)
    report = os.path.join(work, f"report.{index}")
    if os.path.exists(report):
        os.unlink(report)
    child = subprocess.Popen([python, source, protocol, str(index), str(clients), share,
                              names_file, report,
                              str(young_from), mode], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return child, report


def wait_ready(child: subprocess.Popen) -> None:
    line = child.stdout.readline()
    if line.strip() != "ready":
        sys.exit(f"samba_race_rates: a client did not connect: {child.stderr.read().strip()}")


def end_client(child: subprocess.Popen, report: str) -> dict:
    child.send_signal(signal.SIGTERM)
    try:
        child.wait(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    if not os.path.exists(report):
        sys.exit(f"samba_race_rates: a client wrote no report: {child.stderr.read().strip()}")
    with open(report, encoding="ascii") as f:
        return json.load(f)


Totals = collections.namedtuple("Totals", "opens writes lost kept put_back still_held not_found "
                                          "refused failed dropped lines")


def one_run(binary: str, python: str, work: str, share: str, protocol: str, clients: int,
            count: int) -> Totals:
    empty(share)
    names = make_files(share, count)
    names_file = os.path.join(work, "names")
    with open(names_file, "w", encoding="ascii") as f:
        f.write("\n".join(names))
    young_from = time.time() - OLD_AGE / 2
    started = [start_client(python, work, protocol, i, clients, share, names_file, young_from,
                            "loop")
               for i in range(clients)]
    for child, _ in started:
        wait_ready(child)
    # The clients are at work on the first files before the run starts.
    first = os.path.join(share, names[0])
    bound = time.monotonic() + 10
    while os.stat(first).st_mtime < young_from and time.monotonic() < bound:
        time.sleep(0.001)
    run = run_tidewell(binary, share)
    reports = [end_client(child, report) for child, report in started]
    held_after_run = markers_in(os.path.join(share, HOLDING_PLACE))
    nxt = run_tidewell(binary, share)
    in_place = markers_in(share)
    held_after_next = markers_in(os.path.join(share, HOLDING_PLACE))
    lost = kept = put_back = still_held = 0
    opens = writes = not_found = dropped = 0
    refused = collections.Counter()
    failed = collections.Counter()
    for report in reports:
        opens += report["opens"]
        for status, n in report["refused"].items():
            if status == "NT_STATUS_OBJECT_NAME_NOT_FOUND":
                not_found += n
            else:
                refused[status] += n
        failed.update(report["failed"])
        dropped += report["dropped"]
        for _, marker in report["written"]:
            writes += 1
            if marker in held_after_run:
                if marker in in_place:
                    put_back += 1
                elif marker in held_after_next:
                    still_held += 1
                else:
                    lost += 1
            elif marker in in_place:
                kept += 1
            else:
                lost += 1
    lines = line_kinds(run.stderr) + line_kinds(nxt.stderr)
    return Totals(opens, writes, lost, kept, put_back, still_held, not_found, refused, failed,
                  dropped, lines)


def measure(binaries: list[str], python: str, work: str, share: str, args) -> None:
    for kernel_oplocks in args.kernel_oplocks:
        smbd = Smbd(work, share, kernel_oplocks, args.share_options)
        try:
            for protocol in args.protocol:
                for binary in binaries:
                    total = None
                    for _ in range(args.runs):
                        one = one_run(binary, python, work, share, protocol, args.clients,
                                      args.files)
                        total = one if total is None else Totals(
                            *(a + b for a, b in zip(total, one)))
                    rate = 1000.0 * total.lost / total.opens if total.opens else 0.0
                    print(f"{binary}: {protocol}, kernel oplocks = {kernel_oplocks}, "
                          f"{args.runs} runs of {args.files} files, {args.clients} clients, "
                          f"{total.opens} opens, {total.writes} writes closed: "
                          f"{total.lost} lost ({rate:.3f} per 1,000 opens), "
                          f"{total.kept} kept in place, {total.put_back} held then put back, "
                          f"{total.still_held} still held, {total.not_found} refused as "
                          f"NT_STATUS_OBJECT_NAME_NOT_FOUND", flush=True)
                    for what, n in sorted(total.refused.items()):
                        print(f"    open refused {what}: {n}")
                    for what, n in sorted(total.failed.items()):
                        print(f"    {what}: {n}")
                    if total.dropped:
                        print(f"    connections dropped at an oplock break: {total.dropped}")
                    for line, n in sorted(total.lines.items(), key=lambda kv: -kv[1]):
                        print(f"    {n:6d}  {line}")
        finally:
            smbd.stop()


def hold_smbd(binaries: list[str], python: str, work: str, share: str, args) -> int:
    """The case behind the numbers, made certain by holding smbd 1 s."""
    strace = shutil.which("strace")
    if strace is None:
        sys.exit("samba_race_rates: --hold-smbd needs strace (apt-get install strace)")
    smbd = Smbd(work, share, "no", args.share_options)
    failures = 0
    try:
        for protocol in args.protocol:
            for binary in binaries:
                empty(share)
                names = make_files(share, 1)
                name = names[0]
                names_file = os.path.join(work, "names")
                with open(names_file, "w", encoding="ascii") as f:
                    f.write(name)
                child, report = start_client(python, work, protocol, 0, 1, share, names_file,
                                             time.time(), "once")
                wait_ready(child)
                pid = smbd.connection_pid()
                trace = os.path.join(work, "trace")
                tracer = subprocess.Popen(
                    [strace, "-f", "-p", str(pid), "-o", trace, "-e", "trace=openat,getxattr",
                     "-e", "inject=getxattr:delay_enter=1000000"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                tracer.stderr.readline()  # "strace: Process N attached"
                child.stdin.write("go\n")
                child.stdin.flush()
                # The run starts once smbd has opened the name with O_PATH and
                # is held before its reopen.
                seen = False
                bound = time.monotonic() + 20
                while not seen and time.monotonic() < bound:
                    time.sleep(0.01)
                    with open(trace, encoding="ascii", errors="replace") as f:
                        seen = any(name in line and "O_PATH" in line for line in f)
                run = run_tidewell(binary, share)
                removed = not os.path.exists(os.path.join(share, name))
                child.stdin.close()
                child.wait(timeout=60)
                with open(report, encoding="ascii") as f:
                    done = json.load(f)
                tracer.send_signal(signal.SIGINT)
                tracer.wait(timeout=10)
                with open(trace, encoding="ascii", errors="replace") as f:
                    reopened = any("/proc/self/fd/" in line and "openat" in line
                                   and "= -1" not in line for line in f)
                held = markers_in(os.path.join(share, HOLDING_PLACE))
                nxt = run_tidewell(binary, share)
                in_place = markers_in(share)
                wrote = bool(done["written"])
                marker = done["written"][0][1] if wrote else None
                put_back = wrote and marker in held and marker in in_place
                told = [line.decode() for line in nxt.stderr.splitlines()]
                where = ("put back under its name by the next run" if put_back else
                         "in the holding place, not put back" if wrote and marker in held else
                         "under its name" if wrote and marker in in_place else
                         "nowhere: lost" if wrote else "not written")
                print(f"{binary}: {protocol}, smbd held 1 s before its reopen: "
                      f"O_PATH open seen {seen}, reopened through /proc/self/fd {reopened}, "
                      f"the run removed the file {removed} (status {run.returncode}), "
                      f"the client's open, write and close succeeded {wrote} "
                      f"{done['refused'] or ''}{done['failed'] or ''}; its write: {where}; "
                      f"the next run said: {told}", flush=True)
                failures += not (seen and removed and wrote and put_back)
    finally:
        smbd.stop()
    return 1 if failures else 0


def open_anywhere(inode: int) -> bool:
    """Whether any process has the inode open, as /proc shows it."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    if os.stat(f"/proc/{pid}/fd/{fd}").st_ino == inode:
                        return True
                except OSError:
                    pass
        except OSError:
            pass
    return False


def locks_on(inode: int) -> int:
    with open("/proc/locks", encoding="ascii") as f:
        return sum(1 for line in f if f":{inode} " in line)


DURABLE_SETTINGS = [
    ("Samba's defaults", ""),
    ("kernel oplocks = yes", "  kernel oplocks = yes\n"),
    ("durable handles = no", "  durable handles = no\n"),
]


def durable(binaries: list[str], work: str, share: str, args) -> int:
    """A client that opens an old mail file with a durable handle (SMB 3.0.2, a
    batch oplock), writes to it or not, and loses its connection; a run; the
    client reconnects its handle and writes; the next run."""
    for setting, extra in DURABLE_SETTINGS:
        smbd = Smbd(work, share, "yes" if "kernel" in setting else "no",
                    extra + args.share_options)
        try:
            for binary in binaries:
                for written in (False, True):
                    empty(share)
                    name = make_files(share, 1)[0]
                    path = os.path.join(share, name)
                    inode = os.stat(path).st_ino
                    client = Smb2()
                    status, file_id, oplock, contexts = client.create(name, b"DHnQ", b"\0" * 16)
                    granted = b"DHnQ" in contexts
                    before = "<9:before the drop>".ljust(31) + "\n"
                    after = "<9:after the reconnect>".ljust(31) + "\n"
                    if written:
                        client.write(file_id, before.encode(), 5)
                    client.drop()
                    bound = time.monotonic() + 10
                    while open_anywhere(inode) and time.monotonic() < bound:
                        time.sleep(0.05)
                    seen_open = open_anywhere(inode)
                    locks = locks_on(inode)
                    listed = name in subprocess.run(["smbstatus", "-s", smbd.conf, "-L"],
                                                    capture_output=True, text=True,
                                                    check=False).stdout
                    run = run_tidewell(binary, share)
                    moved = not os.path.exists(path)
                    again = Smb2()
                    status2, file_id2, _, _ = again.create(name, b"DHnC", file_id)
                    wrote_after = ""
                    if status2 == 0:
                        wrote_after = status_name(again.write(file_id2, after.encode(), 37))
                        again.close(file_id2)
                        plain = ""
                    else:
                        status3, file_id3, _, _ = again.create(name)
                        plain = f", an open of the name then: {status_name(status3)}"
                        if status3 == 0:
                            again.close(file_id3)
                    again.drop()
                    nxt = run_tidewell(binary, share)
                    in_place = markers_in(share)
                    held = markers_in(os.path.join(share, HOLDING_PLACE))
                    def where(marker: str) -> str:
                        text = marker.strip()
                        return ("under its name" if text in in_place else
                                "held" if text in held else "nowhere")
                    print(f"{binary}: {setting}, "
                          f"{'written' if written else 'not written'} before the drop: "
                          f"open {status_name(status)}, oplock {oplock}, durable granted "
                          f"{granted}; after the drop: open by a process {seen_open}, "
                          f"/proc/locks lines {locks}, smbstatus -L lists it {listed}; "
                          f"the run moved it aside {moved} (status {run.returncode}); "
                          f"the reconnect: {status_name(status2)}"
                          f"{', its write ' + wrote_after if wrote_after else ''}{plain}; "
                          f"the next run: {[l.decode() for l in nxt.stderr.splitlines()]}; "
                          f"the write before the drop {where(before) if written else '-'}, "
                          f"after the reconnect {where(after) if wrote_after else '-'}",
                          flush=True)
        finally:
            smbd.stop()
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     epilog="\n\n".join(__doc__.split("\n\n")[1:]),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", action="append", required=True,
                        help="a tidewell to measure; give it again to compare")
    parser.add_argument("--files", type=int, default=8000, help="old mail files per run")
    parser.add_argument("--runs", type=int, default=10, help="runs per binary and setting")
    parser.add_argument("--clients", type=int, default=4, help="SMB clients beside each run")
    parser.add_argument("--protocol", action="append", choices=["NT1", "SMB3"],
                        help="SMB1 (NT1) or SMB3; both unless given")
    parser.add_argument("--kernel-oplocks", action="append", choices=["no", "yes"],
                        help="the share's kernel oplocks; both unless given")
    parser.add_argument("--hold-smbd", action="store_true",
                        help="instead: hold smbd 1 s between its O_PATH open and its reopen, "
                             "run meanwhile, and say where the client's write went")
    parser.add_argument("--durable", action="store_true",
                        help="instead: a client's durable handle, its connection dropped, a "
                             "run, the handle reconnected, the next run; with Samba's "
                             "defaults, kernel oplocks = yes and durable handles = no")
    parser.add_argument("--share-option", action="append", default=[], metavar="'NAME = VALUE'",
                        help="a line more for the share's section of smb.conf "
                             "('veto files = /.TideWell.Hold/')")
    args = parser.parse_args()
    args.share_options = "".join(f"  {line}\n" for line in args.share_option)
    args.protocol = args.protocol or ["NT1", "SMB3"]
    args.kernel_oplocks = args.kernel_oplocks or ["no", "yes"]
    binaries = [os.path.abspath(b) for b in args.binary]
    if os.environ.get(IN_NAMESPACE) != "1":
        # A network namespace of its own, whose port 445 nothing else uses.
        unshare = shutil.which("unshare")
        if unshare is None or os.geteuid() != 0:
            sys.exit("samba_race_rates: run as root, with util-linux's unshare")
        os.environ[IN_NAMESPACE] = "1"
        os.execv(unshare, [unshare, "--net", "--", sys.executable, os.path.abspath(__file__)]
                 + sys.argv[1:])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    python = samba_python()
    work = tempfile.mkdtemp(prefix="tidewell-samba-race-")
    share = os.path.join(work, "mail")
    os.mkdir(share)
    try:
        if args.durable:
            return durable(binaries, work, share, args)
        if args.hold_smbd:
            return hold_smbd(binaries, python, work, share, args)
        measure(binaries, python, work, share, args)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
