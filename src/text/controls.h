// How messages name the user's controls. The reader's and the table's
// messages tell the user what to change; the tool's options are the
// defaults, and the page passes the names of its own boxes.
#ifndef KESTRAVANE_TEXT_CONTROLS_H
#define KESTRAVANE_TEXT_CONTROLS_H

#include <string>

namespace kestravane::tool {

struct Controls {
  std::string column = "--column N";            // chooses the value column
  std::string skip_missing = "--missing skip";  // passes over missing values
  std::string reverse = "--reverse";            // filters a newest-first file oldest first
};

}  // namespace kestravane::tool

#endif
