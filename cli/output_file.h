// Where results go: files that appear whole or not at all, standard output
// as a stream, and never a file the user did not mean.
//
//   regular file, or a path not there yet   written to a temporary file in the
//                                           same folder, renamed over it by
//                                           commit(); an existing file keeps
//                                           its permissions
//   symbolic link                           followed: its target is replaced
//   device, FIFO, socket                    written to directly, never replaced
//   "-" or empty                            standard output, as the rows come
//
// Temporary files are removed on every way out: a failure, discard(), the
// destructor, and the signals that end a filter (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE), whose handler removes them and then re-raises the signal. A
// broken pipe on standard output ends the tool as it ends other filters: by
// SIGPIPE, status 141 in the shell.
#ifndef KESTRAVANE_CLI_OUTPUT_FILE_H
#define KESTRAVANE_CLI_OUTPUT_FILE_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "row_output.h"

namespace kestravane::tool {

class OutputFile : public RowOutput {
 public:
  OutputFile() { next_ = end_ = buffer_.data(); }
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open(const std::string& path, std::string& error);
  // Writes out what is buffered when the output is a stream (standard
  // output, a pipe, a device), so that rows go out as their input comes in;
  // a file written whole keeps its buffer. False once a write has failed.
  bool pass_on();
  // Writes what is buffered, then `bytes`, straight out: for large blocks,
  // which a copy into the buffer would only slow. False once a write has
  // failed.
  bool write_all(std::string_view bytes);
  // The same for several blocks in turn, in one system call where there is
  // one for it.
  bool write_all(std::span<const std::string_view> blocks);
  // Writes out the buffer and closes the temporary file, ready for commit().
  bool complete();
  // Puts a completed temporary file in place.
  bool commit();
  // Removes the temporary file, if any.
  void discard();

  bool is_standard_output() const { return fd_ == 1 && !owned_; }
  bool wrote_anything() const { return written_ > 0 || used() > 0; }
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  // Buffered; nullptr once a write has failed (error() says why).
  char* make_room(size_t n) override;
  size_t used() const { return static_cast<size_t>(next_ - buffer_.data()); }
  bool flush();
  bool write_out(const char* p, size_t n);
  bool write_failed();
  bool fail(const std::string& what);
  void reserve_for(size_t n);

  std::string name_;          // for messages: the path, or "standard output"
  std::string target_;        // the file that commit() replaces
  std::string temporary_;
  int slot_ = -1;             // the temporary's place in the signal handler's list
  int fd_ = -1;
  bool owned_ = false;        // fd_ was opened here and is closed here
  std::string buffer_;         // sized buffer_size; used() bytes hold data
  unsigned long long written_ = 0;
  unsigned long long reserved_ = 0;  // the temporary's blocks allocated ahead, up to here
  bool reserving_ = true;             // until the system refuses to
  std::string error_;
};

// Makes sure descriptors 0, 1 and 2 are open, so that no file the tool opens
// takes their place: a closed standard input reads as empty, a closed
// standard output refuses writes (the tool then fails rather than lose its
// output), a closed standard error swallows messages.
void open_standard_descriptors();

// Raises the buffer of a pipe on standard input or output to 1 MiB where
// the system lets the tool (Linux, up to /proc/sys/fs/pipe-max-size; never
// lowers it; nothing elsewhere). With the default 64 KiB, each 1 MiB
// write or read waits for the process at the other end some sixteen times:
// 10^7 rows through a pipe in and out took 0.30 s on every thread against
// 0.11 s with 1 MiB pipes, and 0.09 s from a file to a file.
void widen_standard_pipes();

// Installs the handlers that remove temporary files on SIGINT, SIGTERM,
// SIGHUP and SIGPIPE (a signal the parent set to be ignored stays ignored).
void remove_temporaries_on_signals();

// Whether two output paths name the same file (as given, or after links).
bool same_file(const std::string& a, const std::string& b);

}  // namespace kestravane::tool

#endif
