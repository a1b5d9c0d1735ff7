/* The floor of the benchmark: the system calls that tidewell keeps, made
 * by the shortest program that can make them, and nothing else. What
 * tidewell takes beyond this program's time is its own work; what this
 * program takes is the kernel's, and no change to tidewell can take it
 * away.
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
 * "lease" (the default) is the delete that holds the file open under an
 * in-use lease while it is judged and removed, with every call tidewell
 * makes around it (the lease's break signal, the lease asked again around
 * the unlink, the ending signals held across the removal and its line, the
 * lease kept over the line until the next file's claim, the directory's
 * lock at the first claim); "look" is the delete before the lease, which
 * looks (fstatat, lgetxattr) and removes.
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
 * every open and unlink; "open" leaves it unconfined.
 *
 * bench.py builds it (cc -O2, with the C library and libm shared, as tidewell
 * is linked, and once more statically, to show what that costs) and
 * times it beside tidewell and find. The calls are in
 * PruneOne, Release, Confine and main below, each marked "kept call"; when
 * tidewell keeps other calls (strace -f shows them), change them there. */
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

static void WriteLine(int log, const char *name) {
  /* kept call: the file's line of the log, one write */
  char line[80];
  const int length = snprintf(line, sizeof line, "- Killed : %-13s01-01-2026  30 Days Old\r\n",
                              name);
  if (length > 0) (void)write(log, line, (size_t)length);
}

/* The lease's break signal, blocked for the whole run, and the signals
 * that end a run, held across a removal and its line. */
static sigset_t break_signal, ending;

/* The removed file whose lease is kept over its line, until the next claim. */
static int kept = -1;
static int directory_locked = 0;

static void Release(void) {
  if (kept < 0) return;
  /* kept calls: the lease asked a last time, given back with the close,
   * and the queue of break signals read once it is */
  (void)fcntl(kept, F_GETLEASE);
  close(kept);
  const struct timespec now = {0, 0};
  siginfo_t info;
  while (sigtimedwait(&break_signal, &info, &now) > 0) {
  }
  kept = -1;
}

/* The calls for one file past the retention, in tidewell's order. */
static void PruneOne(int directory, int log, const char *name, int lease) {
  struct stat st;
  if (!lease) {
    /* kept call: the look before the delete (a regular file?) */
    if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    char value[256];
    /* kept calls: the DOS attributes, then the removal */
    (void)lgetxattr(name, "user.DOSATTRIB", value, sizeof value);
    if (unlinkat(directory, name, 0) == 0) WriteLine(log, name);
    return;
  }
  /* kept call: the run's directory held against previews, at the first claim */
  if (!directory_locked) {
    directory_locked = 1;
    (void)flock(directory, LOCK_EX);
  }
  /* the file removed before let go, at this claim */
  Release();
  /* kept call: the look before the open (a regular file?) */
  if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  /* kept call: the open that holds the file while it is judged */
  const int fd = openat(directory, name,
                        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  /* kept calls: the lease's break signal, then the in-use lease */
  (void)fcntl(fd, F_SETSIG, SIGRTMIN);
  const int leased = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  /* kept call: the opened thing is the file looked at, its time stamp under the lease */
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  /* kept call: the DOS attributes Samba and Wine keep */
  char value[256];
  (void)fgetxattr(fd, "user.DOSATTRIB", value, sizeof value);
  /* kept call: the ending signals held from before the unlink to the line */
  sigset_t before;
  (void)sigprocmask(SIG_BLOCK, &ending, &before);
  /* kept calls: the lease asked just before the unlink, the unlink, and
   * the lease asked again after it and before the line */
  if (leased) (void)fcntl(fd, F_GETLEASE);
  const int removed = unlinkat(directory, name, 0) == 0;
  if (leased && removed) {
    (void)fcntl(fd, F_GETLEASE);
    (void)fcntl(fd, F_GETLEASE);
  }
  if (removed) WriteLine(log, name);
  /* kept calls: a signal waiting at the line, then the signals let through */
  sigset_t pending;
  (void)sigpending(&pending);
  (void)sigprocmask(SIG_SETMASK, &before, NULL);
  /* the lease kept over the line, until the next claim */
  if (removed && leased) {
    kept = fd;
  } else {
    close(fd);
  }
}

/* kept calls: confined beneath the directory (and the zone file) */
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
                                      LANDLOCK_ACCESS_FS_MAKE_REG | (1ULL << 14)),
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
  const time_t cutoff = mktime(&today);

  if (lease) {
    /* kept calls: the lease's break signal blocked for the run, SIGIO ignored */
    sigemptyset(&break_signal);
    sigaddset(&break_signal, SIGRTMIN);
    (void)sigprocmask(SIG_BLOCK, &break_signal, NULL);
    (void)signal(SIGIO, SIG_IGN);
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGQUIT);
    sigaddset(&ending, SIGPIPE);
  }
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (confined && directory >= 0) Confine(directory);
  struct stat log_stat;
  if (lease && fstatat(directory, "TideWell.Log", &log_stat, AT_SYMLINK_NOFOLLOW) == 0) {
    /* kept calls: the log held for writing by another? A read lease on a
     * read-only descriptor, asked and given back at once, then the close */
    const int reading = openat(directory, "TideWell.Log",
                               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (reading >= 0) {
      if (fcntl(reading, F_SETLEASE, F_RDLCK) == 0) (void)fcntl(reading, F_SETLEASE, F_UNLCK);
      close(reading);
    }
  }
  /* kept calls: the log's open, once, then waiting writes */
  const int log = openat(directory, "TideWell.Log",
                         O_RDWR | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (log >= 0) {
    (void)fstat(log, &log_stat);
    const int flags = fcntl(log, F_GETFL);
    if (flags >= 0) (void)fcntl(log, F_SETFL, flags & ~O_NONBLOCK);
  }
  char tail[128];
  /* kept calls: the log locked, its name looked at again (the file opened?),
   * checked, and its end read for a mark */
  if (directory < 0 || log < 0 || flock(log, LOCK_EX | LOCK_NB) != 0 ||
      (lease && fstatat(directory, "TideWell.Log", &log_stat, AT_SYMLINK_NOFOLLOW) != 0) ||
      fstat(log, &log_stat) != 0 ||
      pread(log, tail, sizeof tail,
            log_stat.st_size > (off_t)sizeof tail ? log_stat.st_size - (off_t)sizeof tail : 0) < 0) {
    perror("floor");
    return 1;
  }
  /* kept calls: the block's first two lines */
  static const char kHeader[] = "* TideWell Runtime : 01-01-2026 @ 03:00:00\r\n";
  static const char kRetention[] = "* Maximum Days Before Deletion : 30 (from commandline)\r\n";
  (void)write(log, kHeader, sizeof kHeader - 1);
  (void)write(log, kRetention, sizeof kRetention - 1);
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
    /* kept call: the look at every matching entry */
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
  Release();
  free(names);
  /* kept calls: the block's last three lines */
  static const char kTotal[] = "+ Total 1/2 deleted this run\r\n";
  static const char kEnd[] = "* TideWell Endtime : 01-01-2026 @ 03:00:00\r\n";
  static const char kSeparator[] = "-----------\r\n";
  (void)write(log, kTotal, sizeof kTotal - 1);
  (void)write(log, kEnd, sizeof kEnd - 1);
  (void)write(log, kSeparator, sizeof kSeparator - 1);
  /* kept call: the log on the disk, once */
  if (fdatasync(log) != 0) {
    perror("floor");
    return 1;
  }
  close(log);
  close(directory);
  return 0;
}
