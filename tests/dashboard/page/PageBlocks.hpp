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

// The numbers of a writePageNumbers string.
std::vector<std::uint32_t> numbers(const nlohmann::json& text);

// The texts written as `name`Text and `name`Lengths, each length counted in
// UTF-16 units.
std::vector<std::string> texts(const nlohmann::json& detail, const std::string& name);

} // namespace qdtest
