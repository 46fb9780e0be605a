#pragma once

#include <string>
#include <string_view>

// Text from outside the program (a model, a store, a limits file, the
// command line) made safe to show, byte for byte readable back.
namespace qddash {

// Appends `text` to `out` with '%', the control characters (C0, DEL and, in
// UTF-8, C1) and, where `blankToo`, the blank written as "%XX" escapes of
// their bytes (two upper-case hex digits), so that no text breaks a row or
// reaches a terminal as a command, and every text can be read back.
void appendEscaped(std::string& out, std::string_view text, bool blankToo);

// `text` escaped so (appendEscaped), blanks kept.
std::string escaped(std::string_view text);

// Appends `text` to `out` with the control characters but the line feed
// escaped as appendEscaped() escapes them: a message's own lines are kept
// and its '%' signs left, nothing else reaches a terminal as a command.
// A C1 character is two bytes: `text` should not end between them.
void appendWithoutControls(std::string& out, std::string_view text);

} // namespace qddash
