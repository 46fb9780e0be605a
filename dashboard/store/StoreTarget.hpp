#pragma once

#include <string>

namespace qddash {

// Whether `target` names a PostgreSQL server (a postgresql:// or
// postgres:// URI, the scheme in any case) rather than an SQLite file.
bool isPostgresUri(const std::string& target);

// The URI `target` as libpq takes it: its scheme in lower case.
std::string connectionUri(const std::string& target);

// `target` as it may be shown. In a URI the values libpq itself hides (its
// options shown as '*': password, sslpassword) are replaced by "***",
// wherever they are and however their keys are spelt or encoded, the user
// part's password up to its last '@' (a raw '?' or '@' inside it). A URI
// libpq cannot read (a malformed or %00 escape), or reads with part of the
// user part as its port (a raw '/' in a password), shows everything up to
// its last '@' and its query as "***". A file path is unchanged.
std::string maskedTarget(const std::string& target);

// `text` with every PostgreSQL URI in it (up to the next blank or quote)
// masked as maskedTarget() masks one: for messages that quote what was given,
// such as a command-line parser's.
std::string maskedUris(const std::string& text);

// `message` with `target` masked and every secret of it (what
// maskedTarget() hides, as written and percent-decoded, and every value of
// a URI libpq cannot read) replaced by "***", and so each part of a secret
// that stands alone as libpq cuts a URI (at '/', '@', ':', '?', '&', '=',
// ','): for texts a client library builds from the URI whatever it quotes,
// such as a complaint about a malformed escape or a port.
std::string scrubbedMessage(std::string message, const std::string& target);

} // namespace qddash
