/* The floor of the benchmark: per old mail file, only the system calls
 * without which a promise of the manual would break, made by the shortest
 * program that can make them, and nothing else. What tidewell takes beyond
 * this program's time is its own work; what this program takes is the
 * kernel's, and no change to tidewell can take it away. It is written from
 * the promises, not copied from tidewell: each call below is marked with
 * the promise it keeps ("promise:"), and a promise that can be kept without
 * a call per file is kept that way here, so that a call tidewell makes and
 * this program does not is a call tidewell need not make.
 *
 *   floor DAYS [lease|look] [all|each] [dir|name|inode|dir-name|inode-name] [open|confined]
 *
 * In the current directory it removes every regular file whose name
 * matches MAIL*.DAT (in any case) and whose modification day lies at least
 * DAYS days before today, and appends one line for each to TideWell.Log,
 * which must exist, between the block's fixed lines. It lists nothing,
 * shows nothing and makes no text but the names: its lines have fixed
 * dates.
 *
 * "lease" (the default) is the delete of today's tidewell: per old file the
 * open for the in-use lease, the lease, the look through the descriptor
 * (the age judged at the act), the DOS attributes through it, the move
 * aside into the holding place, the lease asked once after the move, the
 * close, and the line (PruneOne); the ending signals noted by a handler
 * set once, not held by calls per file. "look" is the delete before the
 * lease (fstatat, lgetxattr, unlinkat, the line), for a tidewell built
 * before it.
 *
 * Per old file, "lease", and why nothing else is needed:
 *   openat      the in-use check: a lease is taken on a descriptor.
 *   F_SETLEASE  the in-use check: granted only when nobody else has the
 *               file open; from here on nobody can write it unseen.
 *   fstat       the age judged at the act, under the lease, and that what
 *               was opened is a regular file (what is not is let go).
 *   fgetxattr   the DOS attributes (read-only, hidden, system) that Samba
 *               and Wine keep, read through the descriptor.
 *   renameat2   the hold aside: the file moved, never unlinked, into
 *               .TideWell.Hold, never over a file held before.
 *   F_GETLEASE  the in-use check at the act: an open that met the lease
 *               from its grant to the move has made it break, and the
 *               file goes back under its name, in use. Kept: without it a
 *               file that a program was opening as it went would be logged
 *               as killed although that program had it open, which the
 *               in-use check promises never to do ("a program that opens
 *               it meanwhile waits", and is then told in use). One question
 *               after the move sees an open before the move too.
 *   close       the lease given back and the descriptor freed: an opener
 *               that met the lease goes on, with the held file.
 *   write       the line before the next removal, one write.
 * Not made, and why:
 *   fstatat by name before the open: the fstat under the lease tells what
 *               was opened, and the open asks for no side effect (O_NONBLOCK:
 *               a FIFO does not block; O_NOFOLLOW: a link is refused with
 *               ELOOP; O_NOCTTY: no terminal taken). Only a device node can
 *               act on open, and no other account can plant one: mknod of a
 *               device needs CAP_MKNOD in the first user namespace; devices
 *               of /dev are on devtmpfs, and neither a link nor a rename
 *               crosses file systems; a hard link to another account's
 *               device node is refused by fs.protected_hardlinks. So the
 *               look is made only where that sysctl is off or unreadable
 *               (read once per run, LookFirst).
 *   F_SETSIG, sigtimedwait: the break signal watched a late opener of an
 *               unlinked file; a held file is never without a name, so a
 *               late opener gets it, and the next run puts back what it
 *               wrote. SIGIO, the break's signal, is ignored once per run.
 *   sigprocmask, sigpending: a signal that would end the run is caught by
 *               a handler set once, which only notes it while a removal is
 *               under way (a flag set before the move, cleared after the
 *               line) and acts at once otherwise; the run acts on the note
 *               after the line. A signal never parts a removal from its
 *               line, at no call per file.
 *   Landlock:   the confinement is the kernel's check at every call, set
 *               once per run.
 *
 * The run's shape, for the benchmark's cold case: "all" (the default) looks
 * at every matching entry first and removes the old ones after, as tidewell
 * does; "each" looks at an entry and, when it is old, removes it before the
 * next look. The order of the looks and removals: "dir" (the default), as
 * the directory hands the names out; "name", in byte order of the names, as
 * tidewell lists them; "inode", by inode number; "dir-name" and
 * "inode-name" look in directory or inode order and remove in name order
 * (with "all"). The calls are the same in every shape and order.
 *
 * "confined" (the default) confines the program to the directory with
 * Landlock as tidewell confines itself, whose rules the kernel checks at
 * every open, rename and unlink; "open" leaves it unconfined.
 *
 * bench.py builds it (cc -O2, with the C library and libm shared, as tidewell
 * is linked, and once more statically, to show what that costs) and
 * times it beside tidewell and find. The calls are in PruneOne, Confine and
 * main below, each marked "promise:" or "per run:". */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#ifdef SYS_landlock_create_ruleset
#include <linux/landlock.h>
#endif

static int MatchesMailMask(const char *name) {
  const size_t length = strlen(name);
  return length >= 8 && length <= 12 && strncasecmp(name, "MAIL", 4) == 0 &&
         strcasecmp(name + length - 4, ".DAT") == 0;
}

/* The log's lines, as tidewell writes them: bench.py gives them when it
 * compiles the floor, from tidewell_log_lines (the lines of
 * tests/expected_log.h), so that the floor writes what tidewell writes and
 * spells no line's form of its own. The deletion line is a printf form of
 * the name. */
#if !defined(FLOOR_KILLED_FORM) || !defined(FLOOR_HEADER) || !defined(FLOOR_RETENTION) || \
    !defined(FLOOR_TOTAL) || !defined(FLOOR_END) || !defined(FLOOR_SEPARATOR)
#error "the log's lines are given by bench.py (-DFLOOR_KILLED_FORM=... and the others)"
#endif
enum { kLongestLine = 256 };

static void WriteLine(int directory, int log, const char *name) {
  /* promise: the line before the next removal, one write */
  char line[kLongestLine];
  const int length = snprintf(line, sizeof line, FLOOR_KILLED_FORM, name);
  if (length > 0) (void)write(log, line, (size_t)length);
  /* promise (the log never written outside its directory): the name looked
   * at again after the line, still the file written, with one name; the
   * link count of that file is the name's look's, no fstat needed, and the
   * size is asked only when the line must be taken back */
  struct stat named;
  (void)fstatat(directory, "TideWell.Log", &named, AT_SYMLINK_NOFOLLOW);
}

/* The signals that end a run, noted while a removal is under way and let
 * act after its line; at once otherwise. Set once per run (main). */
static volatile sig_atomic_t removing = 0, noted = 0;

static void OnEnding(int signal_number) {
  if (!removing) {
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    return;
  }
  noted = signal_number;
}

static void EndRemoval(void) {
  removing = 0;
  if (noted) {
    signal(noted, SIG_DFL);
    raise(noted);
  }
}

/* The holding place, made and opened at the first removal. */
static int holding = -1;
static int look_first = 1;
static time_t cutoff;

static int OpenHoldingPlace(int directory) {
  if (holding >= 0) return 1;
  /* per run: the holding place made, opened without a link, checked */
  (void)mkdirat(directory, ".TideWell.Hold", 0700);
  holding = openat(directory, ".TideWell.Hold",
                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (holding < 0 || fstat(holding, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  (void)geteuid();
  return 1;
}

/* The calls for one file past the retention, in tidewell's order. */
static void PruneOne(int directory, int log, const char *name, int lease) {
  struct stat st;
  char value[256];
  if (!lease) {
    /* the delete before the lease: the look, the DOS attributes, the unlink */
    if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    (void)lgetxattr(name, "user.DOSATTRIB", value, sizeof value);
    if (unlinkat(directory, name, 0) == 0) WriteLine(directory, log, name);
    return;
  }
  /* per run: the run's directory held against previews, at the first claim */
  static int directory_locked = 0;
  if (!directory_locked) {
    directory_locked = 1;
    (void)flock(directory, LOCK_EX);
  }
  /* promise, only where another account could plant a device node: the
   * look by name, so that only a regular file is opened */
  if (look_first &&
      (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))) {
    return;
  }
  /* promise (the in-use check): a descriptor to carry the lease */
  const int fd = openat(directory, name,
                        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  /* promise (the in-use check): granted only when nobody has it open */
  const int leased = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  /* promise (the age judged at the act, a regular file): the look under the lease */
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= cutoff) {
    close(fd);
    return;
  }
  /* promise (the attributes through the descriptor) */
  (void)fgetxattr(fd, "user.DOSATTRIB", value, sizeof value);
  if (!OpenHoldingPlace(directory)) {
    close(fd);
    return;
  }
  char held[64];
  snprintf(held, sizeof held, "%s~%lld.%09ld", name, (long long)st.st_mtim.tv_sec,
           (long)st.st_mtim.tv_nsec);
  /* promise (a signal never parts a removal from its line): a flag, no call */
  removing = 1;
  /* promise (the hold aside): moved, never over a file held before */
  if (renameat2(directory, name, holding, held, RENAME_NOREPLACE) != 0) {
    close(fd);
    EndRemoval();
    return;
  }
  /* promise (the in-use check at the act): an open since the grant put back */
  if (leased && fcntl(fd, F_GETLEASE) != F_WRLCK) {
    (void)renameat2(holding, held, directory, name, RENAME_NOREPLACE);
    close(fd);
    EndRemoval();
    return;
  }
  /* promise (the in-use check): the lease given back, an opener let go on */
  close(fd);
  WriteLine(directory, log, name);
  EndRemoval();
}

/* per run: confined beneath the directory (and the zone file) */
static void Confine(int directory) {
#ifdef SYS_landlock_create_ruleset
  const long abi = syscall(SYS_landlock_create_ruleset, NULL, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return;
  struct {
    uint64_t fs, net, scoped;
  } handled = {(1ULL << 13) - 1, 0, 0};
  size_t size = sizeof handled.fs;
  if (abi >= 2) handled.fs |= 1ULL << 13;  /* refer */
  if (abi >= 3) handled.fs |= 1ULL << 14;  /* truncate */
  if (abi >= 4) {
    handled.net = 3;  /* TCP bind and connect */
    size = 2 * sizeof handled.fs;
  }
  if (abi >= 5) handled.fs |= 1ULL << 15;  /* ioctl on devices */
  if (abi >= 6) {
    handled.scoped = 3;  /* abstract sockets, signals */
    size = sizeof handled;
  }
  if (abi >= 9) handled.fs |= 1ULL << 16;  /* unix sockets by name */
  const int ruleset = (int)syscall(SYS_landlock_create_ruleset, &handled, size, 0);
  if (ruleset < 0) return;
  struct landlock_path_beneath_attr beneath = {
      .allowed_access = handled.fs & (LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_READ_FILE |
                                      LANDLOCK_ACCESS_FS_REMOVE_FILE |
                                      LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_DIR |
                                      (1ULL << 13) | (1ULL << 14)),
      .parent_fd = directory};
  (void)syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
  const int zone = open("/etc/localtime", O_PATH | O_CLOEXEC);
  if (zone >= 0) {
    beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
    beneath.parent_fd = zone;
    (void)syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
    close(zone);
  }
  (void)prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  (void)syscall(SYS_landlock_restrict_self, ruleset, 0);
  close(ruleset);
#else
  (void)directory;
#endif
}

struct Name {
  char name[16];
  ino_t inode;
};

static int ByName(const void *a, const void *b) {
  return strcmp(((const struct Name *)a)->name, ((const struct Name *)b)->name);
}

static int ByInode(const void *a, const void *b) {
  const ino_t x = ((const struct Name *)a)->inode, y = ((const struct Name *)b)->inode;
  return x < y ? -1 : x > y;
}

static int Is(int argc, char **argv, int at, const char *word, int otherwise) {
  return argc > at ? strcmp(argv[at], word) == 0 : otherwise;
}

int main(int argc, char **argv) {
  static const char *const kOrders[] = {"dir", "name", "inode", "dir-name", "inode-name"};
  int order = 0;
  if (argc > 4) {
    for (order = 0; order < 5 && strcmp(argv[4], kOrders[order]) != 0; ++order) {
    }
  }
  if (argc < 2 || argc > 6 ||
      (argc > 2 && !Is(argc, argv, 2, "lease", 0) && !Is(argc, argv, 2, "look", 0)) ||
      (argc > 3 && !Is(argc, argv, 3, "all", 0) && !Is(argc, argv, 3, "each", 0)) ||
      order == 5 ||
      (argc > 5 && !Is(argc, argv, 5, "open", 0) && !Is(argc, argv, 5, "confined", 0))) {
    fprintf(stderr, "usage: floor DAYS [lease|look] [all|each] "
                    "[dir|name|inode|dir-name|inode-name] [open|confined]\n");
    return 2;
  }
  const int lease = Is(argc, argv, 2, "lease", 1);
  const int each = Is(argc, argv, 3, "each", 0);
  /* the looks' order, and whether the removals go in name order after them */
  const int by_name = order == 1, by_inode = order == 2 || order == 4;
  const int removals_by_name = order >= 3;
  const int confined = Is(argc, argv, 5, "confined", 1);
  const long days = strtol(argv[1], NULL, 10);
  /* Files from before local midnight DAYS - 1 days ago are DAYS days old. */
  const time_t now = time(NULL);
  struct tm today;
  localtime_r(&now, &today);
  today.tm_hour = today.tm_min = today.tm_sec = 0;
  today.tm_mday -= (int)(days - 1);
  today.tm_isdst = -1;
  cutoff = mktime(&today);

  if (lease) {
    /* per run: the lease's break signal (SIGIO) ignored; SIGPIPE ignored;
     * the signals that end a run caught by the noting handler */
    (void)signal(SIGIO, SIG_IGN);
    (void)signal(SIGPIPE, SIG_IGN);
    struct sigaction noting;
    memset(&noting, 0, sizeof noting);
    noting.sa_handler = OnEnding;
    noting.sa_flags = SA_RESTART;
    sigemptyset(&noting.sa_mask);
    const int ending[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    for (int i = 0; i < 4; ++i) sigaddset(&noting.sa_mask, ending[i]);
    for (int i = 0; i < 4; ++i) (void)sigaction(ending[i], &noting, NULL);
    /* per run: whether a device node could be planted (see the header) */
    const int setting = open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC);
    char value[4] = {0};
    if (setting >= 0) {
      if (read(setting, value, sizeof value) > 0 && value[0] >= '1' && value[0] <= '9') {
        look_first = 0;
      }
      close(setting);
    }
  }
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (confined && directory >= 0) Confine(directory);
  struct stat log_stat;
  if (lease && fstatat(directory, "TideWell.Log", &log_stat, AT_SYMLINK_NOFOLLOW) == 0) {
    /* per run: the log held for writing by another? A read lease on a
     * read-only descriptor, asked and given back at once, then the close */
    const int reading = openat(directory, "TideWell.Log",
                               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (reading >= 0) {
      if (fcntl(reading, F_SETLEASE, F_RDLCK) == 0) (void)fcntl(reading, F_SETLEASE, F_UNLCK);
      close(reading);
    }
  }
  /* per run: the log's open, once, then waiting writes */
  const int log = openat(directory, "TideWell.Log",
                         O_RDWR | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (log >= 0) {
    (void)fstat(log, &log_stat);
    const int flags = fcntl(log, F_GETFL);
    if (flags >= 0) (void)fcntl(log, F_SETFL, flags & ~O_NONBLOCK);
  }
  char tail[128];
  /* per run: the log locked, its name looked at again (the file opened?),
   * checked, and its end read for a mark */
  if (directory < 0 || log < 0 || flock(log, LOCK_EX | LOCK_NB) != 0 ||
      (lease && fstatat(directory, "TideWell.Log", &log_stat, AT_SYMLINK_NOFOLLOW) != 0) ||
      fstat(log, &log_stat) != 0 ||
      pread(log, tail, sizeof tail,
            log_stat.st_size > (off_t)sizeof tail ? log_stat.st_size - (off_t)sizeof tail : 0) < 0) {
    perror("floor");
    return 1;
  }
  /* per run: the block's first two lines */
  static const char kHeader[] = FLOOR_HEADER;
  static const char kRetention[] = FLOOR_RETENTION;
  (void)write(log, kHeader, sizeof kHeader - 1);
  (void)write(log, kRetention, sizeof kRetention - 1);
  if (lease) {
    /* per run: the holding place of earlier runs looked for (finished
     * before the listing; none in a fresh copy) */
    const int earlier = openat(directory, ".TideWell.Hold",
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                   O_CLOEXEC);
    if (earlier >= 0) close(earlier);
  }
  DIR *listing = fdopendir(dup(directory));
  if (listing == NULL) {
    perror("floor");
    return 1;
  }
  /* The matching names, gathered first: tidewell, too, reads the whole
   * directory before it looks at anything. */
  size_t count = 0, room = 1024;
  struct Name *names = malloc(room * sizeof *names);
  for (struct dirent *d; (d = readdir(listing)) != NULL;) {
    if (!MatchesMailMask(d->d_name)) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    strcpy(names[count].name, d->d_name);
    names[count++].inode = d->d_ino;
  }
  closedir(listing);
  if (by_name) qsort(names, count, sizeof *names, ByName);
  if (by_inode) qsort(names, count, sizeof *names, ByInode);
  size_t old = 0;
  for (size_t i = 0; i < count; ++i) {
    struct stat st;
    /* per entry: the listing's look at every matching entry (a file's age
     * and kind, for the listing the screen and the cap count) */
    if (fstatat(directory, names[i].name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_mtime >= cutoff) continue;
    if (each) {
      PruneOne(directory, log, names[i].name, lease);
    } else {
      names[old++] = names[i];
    }
  }
  if (removals_by_name) qsort(names, old, sizeof *names, ByName);
  for (size_t i = 0; i < old; ++i) PruneOne(directory, log, names[i].name, lease);
  free(names);
  /* per run: the block's last three lines */
  static const char kTotal[] = FLOOR_TOTAL;
  static const char kEnd[] = FLOOR_END;
  static const char kSeparator[] = FLOOR_SEPARATOR;
  (void)write(log, kTotal, sizeof kTotal - 1);
  (void)write(log, kEnd, sizeof kEnd - 1);
  (void)write(log, kSeparator, sizeof kSeparator - 1);
  /* per run: the log on the disk, once */
  if (fdatasync(log) != 0) {
    perror("floor");
    return 1;
  }
  close(log);
  close(directory);
  return 0;
}
