#pragma once

#include <string>

namespace qddash {

// Whether `target` names a PostgreSQL server (a postgresql:// or
// postgres:// URI) rather than an SQLite file.
bool isPostgresUri(const std::string& target);

// `target` as it may be shown: in a URI the password of the user part and
// every password= parameter replaced by "***"; a file path unchanged.
std::string maskedTarget(const std::string& target);

// `text` with every PostgreSQL URI in it (up to the next blank or quote)
// masked as maskedTarget() masks one: for messages that quote what was given,
// such as a command-line parser's.
std::string maskedUris(const std::string& text);

// `message` with every occurrence of the password in `target` (as written
// and percent-decoded) replaced by "***": for texts a client library builds
// from the URI, such as a complaint about a malformed escape.
std::string scrubbedMessage(std::string message, const std::string& target);

} // namespace qddash
