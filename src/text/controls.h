// How messages name the user's controls, and what reads the input. The
// reader's and the order check's messages tell the user what to change; the
// tool's options are the defaults, and the page passes its own boxes' names.
#ifndef KESTRAVANE_TEXT_CONTROLS_H
#define KESTRAVANE_TEXT_CONTROLS_H

#include <string>

namespace kestravane::tool {

struct Controls {
  std::string reader = "the tool";              // what reads the input
  std::string column = "--column N";            // chooses the value column
  std::string skip_missing = "--missing skip";  // passes over missing values
  std::string reverse = "--reverse";            // filters a newest-first file oldest first
};

}  // namespace kestravane::tool

#endif
