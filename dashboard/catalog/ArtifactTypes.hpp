#pragma once

#include <string_view>

namespace qddash {

// The artifact types that change what the metrics do with an artifact: the
// references, which the hierarchy metrics walk through without counting
// them; the functions and methods, whose code the host's code analysis
// reads; and the usual chart and file types (a chart's code is its script,
// a file holds others through `parent`). A type a slip away from one of
// these is most likely meant to be it.
namespace artifacttype {
inline constexpr std::string_view referenceTypes[]
    = {"qd_subsystem_reference", "qd_model_reference", "qd_ref", "qd_telvar_ref"};
inline constexpr std::string_view codeTypes[] = {"m_func", "m_method"};
inline constexpr std::string_view chart = "pv_chart";
inline constexpr std::string_view file = "qd_file";

// Whether an artifact of `type` is a file, which holds others through
// `parent`: any type that ends in "_file", the usual one `file`.
inline bool isFile(std::string_view type)
{
    constexpr std::string_view suffix = "_file";
    return type.size() >= suffix.size() && type.substr(type.size() - suffix.size()) == suffix;
}
} // namespace artifacttype

} // namespace qddash
