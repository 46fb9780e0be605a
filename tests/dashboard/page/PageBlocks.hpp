#pragma once

// Reading back what the page writers wrote: a data block, and the encodings
// of its long lists and texts.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qdtest {

// The JSON value of the page's <script type="application/json"> block `id`.
nlohmann::json pageBlock(const std::string& page, const std::string& id);

// The words of a writePageWords string.
std::vector<std::uint32_t> words(const nlohmann::json& base64);

// The texts written as `name`Text and `name`Ends: each the slice up to its
// end, counted in UTF-16 units.
std::vector<std::string> texts(const nlohmann::json& detail, const std::string& name);

} // namespace qdtest
