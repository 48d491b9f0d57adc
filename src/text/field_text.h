// The text of a field as the reader compares it and shows it in messages.
//
//   trim        spaces and tabs removed at both ends (nothing else: a field's
//               other bytes are its own)
//   same_text   equal when ASCII letters are compared without their case;
//               other bytes, UTF-8 included, must be equal
//   shown       the text in a message: between single quotes, cut after 40
//               bytes ("..."), control and non-ASCII bytes as \xNN, so that a
//               message is plain ASCII whatever the input holds
#ifndef KESTRAVANE_TEXT_FIELD_TEXT_H
#define KESTRAVANE_TEXT_FIELD_TEXT_H

#include <string>
#include <string_view>

namespace kestravane::tool {

std::string_view trim(std::string_view s);
bool same_text(std::string_view a, std::string_view b);
std::string shown(std::string_view text);

}  // namespace kestravane::tool

#endif
