#include "e2e/scratch_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tidewell::testing {
namespace {

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) +
         static_cast<char>('0' + value % 10);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

time_t NoonDaysAgo(int days_ago) {
  const time_t now = time(nullptr);
  struct tm parts {};
  localtime_r(&now, &parts);
  parts.tm_mday -= days_ago;
  parts.tm_hour = 12;
  parts.tm_min = 0;
  parts.tm_sec = 0;
  parts.tm_isdst = -1;
  return mktime(&parts);
}

std::string ListedDate(time_t when) {
  struct tm parts {};
  localtime_r(&when, &parts);
  const int year = parts.tm_year + 1900;
  return TwoDigits(parts.tm_mon + 1) + "-" + TwoDigits(parts.tm_mday) + "-" +
         (year < 2000 ? TwoDigits(year - 1900) : std::to_string(year));
}

ScratchDir::ScratchDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "tidewell-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Give back any write bit a test took away, so everything can go.
  for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (!e.is_symlink()) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream(At(name), std::ios::binary) << content;
}

void ScratchDir::WriteDatedDaysAgo(const std::string& name, int days_ago) const {
  Write(name);
  SetTime(name, NoonDaysAgo(days_ago));
}

void ScratchDir::SetTime(const std::string& name, time_t when) const {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  if (utimensat(AT_FDCWD, At(name).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat " + name);
  }
}

std::string ScratchDir::Read(const std::string& name) const {
  return ReadFile(At(name));
}

bool ScratchDir::Exists(const std::string& name) const {
  struct stat st {};
  return lstat(At(name).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

RunResult ScratchDir::Run(const std::vector<std::string>& arguments) const {
  char out_path[] = "/tmp/tidewell-out-XXXXXX";
  char err_path[] = "/tmp/tidewell-err-XXXXXX";
  const int out = mkstemp(out_path);
  const int err = mkstemp(err_path);
  if (out < 0 || err < 0) throw std::runtime_error("mkstemp");
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(path_.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    std::string program = TIDEWELL_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  close(out);
  close(err);
  RunResult result;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  unlink(out_path);
  unlink(err_path);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

}  // namespace tidewell::testing
