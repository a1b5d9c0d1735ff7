/* The floor of the benchmark: the system calls that tidewell keeps, made
 * by the shortest program that can make them, and nothing else. What
 * tidewell takes beyond this program's time is its own work; what this
 * program takes is the kernel's, and no change to tidewell can take it
 * away.
 *
 *   floor DAYS [lease|look] [all|each] [dir|name|inode]
 *
 * In the current directory it removes every regular file whose name
 * matches MAIL*.DAT (in any case) and whose modification day lies at least
 * DAYS days before today, and appends one line for each to TideWell.Log,
 * which must exist, between the block's fixed lines. It lists nothing,
 * sorts nothing, shows nothing and makes no text but the names: its lines
 * have fixed dates.
 *
 * "lease" (the default) is the delete that holds the file open under an
 * in-use lease while it is judged and removed; "look" is the delete before
 * the lease, which looks (fstatat, lgetxattr) and removes.
 *
 * The run's shape, for the benchmark's cold case: "all" (the default) looks
 * at every matching entry first and removes the old ones after, as tidewell
 * does; "each" looks at an entry and, when it is old, removes it before the
 * next look. The order of the looks and removals: "dir" (the default), as
 * the directory hands the names out; "name", in byte order of the names, as
 * tidewell lists them; "inode", by inode number. The calls are the same in
 * every shape and order.
 *
 * bench.py builds it (cc -O2, static like tidewell where the C library
 * allows) and times it beside tidewell and find. The calls are in
 * PruneOne and main below, each marked "kept call"; when tidewell keeps
 * other calls (strace -f shows them), change them there. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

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

/* The calls for one file past the retention, in tidewell's order. */
static void PruneOne(int directory, int log, const char *name, int lease) {
  struct stat st;
  /* kept call: the look before the delete (a regular file?) */
  if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  if (!lease) {
    char value[256];
    /* kept calls: the DOS attributes, then the removal */
    (void)lgetxattr(name, "user.DOSATTRIB", value, sizeof value);
    if (unlinkat(directory, name, 0) == 0) WriteLine(log, name);
    return;
  }
  /* kept call: the open that holds the file while it is judged */
  const int fd = openat(directory, name,
                        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  /* kept call: the opened thing is the file looked at */
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  /* kept call: the DOS attributes Samba and Wine keep */
  char value[256];
  (void)fgetxattr(fd, "user.DOSATTRIB", value, sizeof value);
  /* kept calls: the in-use lease, held across the unlink */
  const int leased = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  const int removed = unlinkat(directory, name, 0) == 0;
  if (leased) (void)fcntl(fd, F_SETLEASE, F_UNLCK);
  /* kept call */
  close(fd);
  if (removed) WriteLine(log, name);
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
  if (argc < 2 || argc > 5 ||
      (argc > 2 && !Is(argc, argv, 2, "lease", 0) && !Is(argc, argv, 2, "look", 0)) ||
      (argc > 3 && !Is(argc, argv, 3, "all", 0) && !Is(argc, argv, 3, "each", 0)) ||
      (argc > 4 && !Is(argc, argv, 4, "dir", 0) && !Is(argc, argv, 4, "name", 0) &&
       !Is(argc, argv, 4, "inode", 0))) {
    fprintf(stderr, "usage: floor DAYS [lease|look] [all|each] [dir|name|inode]\n");
    return 2;
  }
  const int lease = Is(argc, argv, 2, "lease", 1);
  const int each = Is(argc, argv, 3, "each", 0);
  const int by_name = Is(argc, argv, 4, "name", 0), by_inode = Is(argc, argv, 4, "inode", 0);
  const long days = strtol(argv[1], NULL, 10);
  /* Files from before local midnight DAYS - 1 days ago are DAYS days old. */
  const time_t now = time(NULL);
  struct tm today;
  localtime_r(&now, &today);
  today.tm_hour = today.tm_min = today.tm_sec = 0;
  today.tm_mday -= (int)(days - 1);
  today.tm_isdst = -1;
  const time_t cutoff = mktime(&today);

  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  /* kept calls: the log's open and lock, once */
  const int log = openat(directory, "TideWell.Log",
                         O_RDWR | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat log_stat;
  char tail[128];
  /* kept calls: the log checked, locked and its end read for a mark */
  if (directory < 0 || log < 0 || fstat(log, &log_stat) != 0 ||
      flock(log, LOCK_EX | LOCK_NB) != 0 ||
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
  for (size_t i = 0; i < old; ++i) PruneOne(directory, log, names[i].name, lease);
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
