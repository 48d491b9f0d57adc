#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
// Windows has no links to follow, special files to keep, signal masks or
// SIGHUP and SIGPIPE; a file is replaced with MoveFileEx, and every file is
// written in binary mode so that the bytes are the same as elsewhere.
#include <io.h>
#include <windows.h>
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#else
#include <sys/uio.h>
#define O_BINARY 0
#endif

namespace kestravane::tool {
namespace {

constexpr size_t buffer_size = size_t{1} << 20;

// The temporary files that exist now, for the signal handler: fixed storage
// and flags, since a handler may only use async-signal-safe calls.
constexpr int max_temporaries = 4;
char temporary_paths[max_temporaries][4096];
volatile sig_atomic_t temporary_used[max_temporaries];

extern "C" void remove_temporaries_and_reraise(int signal_number) {
  for (int i = 0; i < max_temporaries; ++i)
    if (temporary_used[i]) unlink(temporary_paths[i]);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

#ifndef _WIN32
void die_of_broken_pipe() {
  for (int i = 0; i < max_temporaries; ++i)
    if (temporary_used[i]) unlink(temporary_paths[i]);
  std::signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
}

// Signals are held off while a temporary file is made and listed, so none
// can leave one the handler does not know of.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};
#else
struct SignalsHeld {
  SignalsHeld() {}  // a user-provided constructor: not an unused variable
};
#endif

[[maybe_unused]] std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path leads to after its symbolic links (which may not exist
// yet); a loop of links is left to fail when the file is opened.
std::string without_links(std::string path) {
#ifdef _WIN32
  return path;
#endif
#ifndef _WIN32
  for (int depth = 0; depth < 40; ++depth) {
    struct stat s;
    if (lstat(path.c_str(), &s) != 0 || !S_ISLNK(s.st_mode)) return path;
    std::string target(static_cast<size_t>(s.st_size > 0 ? s.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return path;
    target.resize(static_cast<size_t>(n));
    path = target.front() == '/' ? target : directory_of(path) + "/" + target;
  }
  return path;
#endif
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const std::string& what) {
  if (error_.empty()) error_ = what + " " + name_ + ": " + std::strerror(errno);
  return false;
}

bool OutputFile::open(const std::string& path, std::string& error) {
  buffer_.resize(buffer_size);
  next_ = buffer_.data();
  end_ = next_ + buffer_.size();
  if (path.empty() || path == "-") {
    name_ = "standard output";
    fd_ = 1;
    return true;
  }
  name_ = path;
  target_ = without_links(path);
  struct stat existing;
  const bool exists = stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    fail("cannot write");
  } else if (exists && !S_ISREG(existing.st_mode)) {
    // A device, FIFO or socket: what is written goes to it, as with a
    // shell's redirection; it is not the tool's to replace.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_BINARY);
    owned_ = fd_ >= 0;
    target_.clear();
    if (fd_ < 0) fail("cannot write");
  } else {
    SignalsHeld held;
    for (slot_ = 0; slot_ < max_temporaries && temporary_used[slot_]; ++slot_) {
    }
    std::string name = target_ + ".XXXXXX";
    if (slot_ == max_temporaries || name.size() >= sizeof temporary_paths[0]) {
      errno = ENAMETOOLONG;
      fail("cannot write");
    } else if ((fd_ = mkstemp(name.data())) < 0) {
      fail("cannot write");
    } else {
      std::memcpy(temporary_paths[slot_], name.c_str(), name.size() + 1);
      temporary_used[slot_] = 1;
      temporary_ = name;
      owned_ = true;
#ifdef _WIN32
      _setmode(fd_, O_BINARY);
#else
      if (exists) {
        // The replacement keeps the file's owner (where allowed) and mode.
        if (fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
        }
        fchmod(fd_, existing.st_mode & 07777);
      } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
      }
#endif
    }
  }
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  return true;
}

bool OutputFile::flush() {
  const size_t n = used();
  next_ = buffer_.data();
  return write_out(buffer_.data(), n);
}

bool OutputFile::write_all(std::string_view bytes) {
  if (!error_.empty() || !flush()) return false;
  return write_out(bytes.data(), bytes.size());
}

// A new file's blocks allocated ahead of its writes, in steps that grow
// with it (1 to 64 MiB): Linux's ext4 then writes it a third faster (1 GB
// in writes of 1 MiB: 0.33 s, 0.22 s so allocated), where it would otherwise
// reserve room page by page. The blocks past the end go again when the file
// is complete. Only the temporary file, which is the tool's own, and only
// as long as the system allows: the writes report a full disk themselves.
void OutputFile::reserve_for(size_t n) {
#if defined(__linux__)
  if (!reserving_ || temporary_.empty() || written_ + n <= reserved_) return;
  const unsigned long long step = std::min<unsigned long long>(std::max<unsigned long long>(written_ + n, 1ull << 20), 1ull << 26);
  const unsigned long long end = written_ + n + step;
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_), static_cast<off_t>(end - reserved_)) == 0)
    reserved_ = end;
  else
    reserving_ = false;
#else
  (void)n;
#endif
}

bool OutputFile::write_out(const char* p, size_t left) {
  reserve_for(left);
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return write_failed();
    p += n;
    left -= static_cast<size_t>(n);
    written_ += static_cast<unsigned long long>(n);
  }
  return true;
}

bool OutputFile::write_all(std::span<const std::string_view> blocks) {
  if (!error_.empty() || !flush()) return false;
#ifdef _WIN32
  for (std::string_view block : blocks)
    if (!write_out(block.data(), block.size())) return false;
  return true;
#else
  // A new file's writes cost the system much per call (on Linux's ext4, a
  // quarter more time for writes of 256 KiB than for writes of 1 MiB), so
  // blocks go out together, as many as a call takes; a short write resumes
  // where it stopped.
  size_t total = 0;
  for (std::string_view block : blocks) total += block.size();
  reserve_for(total);
  size_t next = 0, done = 0;  // the next block, and its bytes written
  while (next < blocks.size()) {
    iovec pieces[64];
    int count = 0;
    for (size_t i = next; i < blocks.size() && count < 64; ++i, ++count) {
      const size_t skip = i == next ? done : 0;
      pieces[count] = {const_cast<char*>(blocks[i].data() + skip), blocks[i].size() - skip};
    }
    ssize_t n = ::writev(fd_, pieces, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return write_failed();
    written_ += static_cast<unsigned long long>(n);
    for (; next < blocks.size() && static_cast<size_t>(n) >= blocks[next].size() - done; ++next) {
      n -= static_cast<ssize_t>(blocks[next].size() - done);
      done = 0;
    }
    done += static_cast<size_t>(n);
  }
  return true;
#endif
}

bool OutputFile::write_failed() {
#ifndef _WIN32
  if (errno == EPIPE && !owned_) die_of_broken_pipe();
#endif
  end_ = next_;  // no more room
  return fail("cannot write");
}

bool OutputFile::pass_on() {
  if (!error_.empty()) return false;
  return !temporary_.empty() || used() == 0 || flush();
}

char* OutputFile::make_room(size_t n) {
  // After a failure the room stays empty, so that every row comes here.
  end_ = next_;
  if (!error_.empty() || !flush()) return nullptr;
  if (n > buffer_.size()) buffer_.resize(n);
  next_ = buffer_.data();
  end_ = next_ + buffer_.size();
  return next_;
}

bool OutputFile::complete() {
  if (!error_.empty()) return false;
  if (!flush()) return false;
  if (owned_) {
    const int fd = fd_;
    fd_ = -1;
    owned_ = false;
#if defined(__linux__)
    // Frees the blocks allocated past the end.
    if (reserved_ > written_ && ftruncate(fd, static_cast<off_t>(written_)) != 0) {
      close(fd);
      return fail("cannot write");
    }
#endif
    if (close(fd) != 0) return fail("cannot write");
  }
  return true;
}

bool OutputFile::commit() {
  if (temporary_.empty()) return error_.empty();
#ifdef _WIN32
  const bool renamed = MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!renamed) errno = EACCES;
#else
  const bool renamed = rename(temporary_.c_str(), target_.c_str()) == 0;
#endif
  if (!renamed) {
    fail("cannot write");
    discard();
    return false;
  }
  temporary_used[slot_] = 0;
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (owned_) {
    close(fd_);
    owned_ = false;
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_used[slot_] = 0;
    temporary_.clear();
  }
}

void open_standard_descriptors() {
#ifdef _WIN32
  _setmode(0, O_BINARY);
  _setmode(1, O_BINARY);
#else
  const int modes[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int opened = ::open("/dev/null", modes[fd]);
      if (opened >= 0 && opened != fd) close(opened);
    }
#endif
}

void widen_standard_pipes() {
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
  constexpr int pipe_bytes = 1 << 20;
  for (int fd = 0; fd < 2; ++fd) {
    struct stat s;
    if (fstat(fd, &s) != 0 || !S_ISFIFO(s.st_mode)) continue;
    const int size = fcntl(fd, F_GETPIPE_SZ);
    if (size >= 0 && size < pipe_bytes) fcntl(fd, F_SETPIPE_SZ, pipe_bytes);  // refused: the pipe stays as it is
  }
#endif
}

void remove_temporaries_on_signals() {
#ifdef _WIN32
  std::signal(SIGINT, remove_temporaries_and_reraise);
  std::signal(SIGTERM, remove_temporaries_and_reraise);
#else
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction previous;
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporaries_and_reraise;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
#endif
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::string ta = without_links(a), tb = without_links(b);
  if (ta == tb) return true;
#ifdef _WIN32
  char ra[4096], rb[4096];
  return _fullpath(ra, ta.c_str(), sizeof ra) && _fullpath(rb, tb.c_str(), sizeof rb) && _stricmp(ra, rb) == 0;
#else
  struct stat sa, sb;
  if (stat(ta.c_str(), &sa) == 0 && stat(tb.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Neither there yet: the same folder and name is the same file.
  char ra[4096], rb[4096];
  if (realpath(directory_of(ta).c_str(), ra) && realpath(directory_of(tb).c_str(), rb))
    return std::string(ra) == rb && ta.substr(ta.find_last_of('/') + 1) == tb.substr(tb.find_last_of('/') + 1);
  return false;
#endif
}

}  // namespace kestravane::tool
