/*
 * Writes results so that the target name appears only after a complete write. The order of calls
 * is open, any number of writes, then commit, which renames the temporary file over the target. A
 * failed write is remembered and makes commit refuse the rename. write_table formats the rows and
 * passes them on in blocks of about 1 MiB.
 */
#include "output.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestravane::tool {

OutputFile::~OutputFile() {
  // Reached with an open file when commit was not called, in which case the temporary is
  // discarded. commit clears file_, so a finished file is left alone.
  if (file_ && file_ != stdout) {
    std::fclose(file_);
    std::remove(temporary_.c_str());
  }
}

bool OutputFile::open(const std::string& path, std::string& error) {
  if (path.empty() || path == "-") {
    file_ = stdout;
    return true;
  }
  path_ = path;
#ifdef _WIN32
  temporary_ = path + ".partial";
  file_ = std::fopen(temporary_.c_str(), "wb");
#else
  std::string name = path + ".XXXXXX";
  // Replaces the six X's in name with a unique suffix. The file lies in the target's folder, so
  // the later rename stays within one file system.
  const int fd = mkstemp(name.data());
  if (fd >= 0) {
    temporary_ = name;
    file_ = fdopen(fd, "wb");
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the old mask is put back at once. A mask of 022
    // gives the file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
#endif
  if (!file_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  return !failed_;
}

bool OutputFile::commit(std::string& error) {
  // Buffered bytes may first meet a full disk here, so the flush counts as part of writing.
  if (std::fflush(file_) != 0) failed_ = true;
  if (file_ == stdout) {
    if (failed_) error = std::string("cannot write standard output: ") + std::strerror(errno);
    return !failed_;
  }
  const bool closed = std::fclose(file_) == 0;
  // Cleared so that the destructor does not close the file a second time.
  file_ = nullptr;
  bool ok = !failed_ && closed;
#ifdef _WIN32
  // rename does not replace an existing file on Windows, so the old target is removed first.
  if (ok) std::remove(path_.c_str());
#endif
  if (ok && std::rename(temporary_.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    std::remove(temporary_.c_str());
  }
  return ok;
}

// The returned view points into buffer and lasts until the buffer is used again; write_table
// appends it before the next call.
std::string_view shortest(float v, char (&buffer)[32]) {
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
}

namespace {

void append_field(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // Quotes inside a quoted field are doubled: a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

bool write_table(OutputFile& out, const Series& series, std::string_view result_name,
                 const float* result) {
  const bool keyed = !series.key_name.empty();
  std::string text;
  if (keyed) {
    append_field(text, series.key_name);
    text += ',';
  }
  append_field(text, series.value_name);
  text += ',';
  append_field(text, result_name);
  text += '\n';
  char number[32];
  for (size_t i = 0; i < series.values.size(); ++i) {
    if (keyed) {
      append_field(text, series.key(i));
      text += ',';
    }
    text += shortest(series.values[i], number);
    text += ',';
    text += shortest(result[i], number);
    text += '\n';
    if (text.size() >= (1u << 20)) {
      if (!out.write(text)) return false;
      text.clear();
    }
  }
  return out.write(text);
}

}  // namespace kestravane::tool
