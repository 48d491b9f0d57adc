// Fuzz target: the kestravane tool's input reader on arbitrary bytes.
//
// The first byte picks a column choice, whether missing values are allowed
// and a chunk size; the rest is the input. The reader must either accept it,
// every value finite, or reject it with a message, and never crash or hang;
// it must reach the same outcome, row for row and field for field, whether
// the input arrives whole or in chunks; and where the input has no quotes, lone CRs in place
// of its LFs must read the same rows (a lone CR ends a line as LF does).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reader.h"
#include "shortest.h"

namespace {

struct Rows : kestravane::tool::RowSink {
  std::string seen;  // every key, value and missing flag, in order
  size_t values = 0;
  bool columns(const kestravane::tool::Columns& c) override {
    for (const auto& k : c.keys) seen += k + '\x1f';
    seen += c.value + '\n';
    // The names of every column hold the keys' and the value's.
    if (c.value_index != c.keys.size() || c.names.size() <= c.value_index || c.names[c.value_index] != c.value ||
        !std::equal(c.keys.begin(), c.keys.end(), c.names.begin()))
      std::abort();
    for (const auto& n : c.names) seen += n + '\x1e';
    return true;
  }
  bool row(const kestravane::tool::Row& row) override {
    if (!row.missing && !std::isfinite(row.value)) std::abort();
    // How the value was written gives its shortest form back, and a row's
    // text, where the reader gives one, is its fields joined by commas, as
    // they were read.
    char shortest[64], echoed[64];
    const auto standard = std::to_chars(shortest, shortest + sizeof shortest, row.value).ptr;
    if (!row.missing && std::string_view(echoed, kestravane::tool::put_shortest(echoed, row.value, row.written)) !=
                            std::string_view(shortest, static_cast<size_t>(standard - shortest)))
      std::abort();
    if (!row.text.empty()) {
      std::string joined;
      for (std::string_view f : row.fields) (joined += f) += ',';
      joined.pop_back();
      if (row.text != joined) std::abort();
    }
    // The keys are the fields before the value's, which is there.
    if (row.fields.size() <= row.keys.size() || !std::equal(row.keys.begin(), row.keys.end(), row.fields.begin()))
      std::abort();
    for (std::string_view k : row.keys) (seen += k) += '\x1f';
    for (std::string_view f : row.fields) (seen += f) += '\x1e';
    seen += row.missing ? std::string("-") : std::to_string(row.value);
    seen += '\n';
    values += !row.missing;
    return true;
  }
};

struct Outcome {
  bool accepted;
  std::string rows, error;
};

Outcome read(const std::string& column, bool missing, std::string_view text, size_t chunk) {
  Rows rows;
  kestravane::tool::SeriesReader reader(column, missing, rows);
  bool ok = true;
  for (size_t at = 0; ok && at < text.size(); at += chunk) ok = reader.feed(text.substr(at, chunk));
  ok = ok && reader.finish();
  if (!ok && reader.error().empty()) std::abort();
  if (ok && rows.values == 0 && !missing) std::abort();
  return {ok, rows.seen, reader.error()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const columns[] = {"", "close", "2", "Price", "1"};
  const std::string column = columns[data[0] % 5];
  const bool missing = (data[0] / 5) % 2;
  const size_t chunk = 1 + data[0] / 10;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const Outcome whole = read(column, missing, text, text.size() + 1);
  const Outcome pieces = read(column, missing, text, chunk);
  if (whole.accepted != pieces.accepted || whole.rows != pieces.rows || whole.error != pieces.error)
    std::abort();

  if (text.find('"') == std::string_view::npos && text.find('\r') == std::string_view::npos) {
    std::string with_cr(text);
    std::replace(with_cr.begin(), with_cr.end(), '\n', '\r');
    const Outcome cr = read(column, missing, with_cr, chunk);
    if (cr.accepted != whole.accepted || cr.rows != whole.rows) std::abort();
  }
  return 0;
}
