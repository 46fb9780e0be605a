#pragma once

#include "dashboard/store/StoredRun.hpp"

#include <string>

namespace qddash {

// How both engines keep the lists and values of a row in text columns: as
// compact JSON (ids ["a",null], values 4 or [1,2]), so that two rows match
// exactly when their texts do and a stored row reads back as it was.

std::string idsColumn(const IdList& ids);
// Throws a store error naming `column` when the text is not a list of ids.
IdList idsFromColumn(const std::string& text, const char* column);

std::string valueColumn(const ResultValue& value);
// Throws a store error naming `column` when the text is not a count or a list
// of counts.
ResultValue valueFromColumn(const std::string& text, const char* column);

// A limit as a text column keeps it: every 64-bit count, which not every
// engine's integer holds.
std::string limitColumn(std::uint64_t limit);
std::uint64_t limitFromColumn(const std::string& text, const char* column);

// `text` as a text column takes it everywhere: bytes that are not UTF-8 and
// NUL replaced by U+FFFD (PostgreSQL refuses both).
std::string storableText(const std::string& text);

} // namespace qddash
