/*
 * Turns an error's category into the exit status and message style that end the program. The
 * category's number is the index into a constant table, and a compile-time check of the row order
 * is what lets errorEnding() do without a search.
 */
#include "dashboard/status/DashboardError.hpp"

#include <array>
#include <cstddef>

namespace qddash {

namespace {

// One row a category, in the order of ErrorCategory.
constexpr std::array<ErrorEnding, 7> endings = {{
    {ErrorCategory::Usage, ExitStatus::NotRun, false},
    {ErrorCategory::Settings, ExitStatus::NotRun, false},
    {ErrorCategory::Model, ExitStatus::NotRun, true},
    {ErrorCategory::Limits, ExitStatus::NotRun, false},
    {ErrorCategory::Service, ExitStatus::NotRun, false},
    {ErrorCategory::Store, ExitStatus::NotRun, false},
    {ErrorCategory::Output, ExitStatus::OutputFailed, false},
}};

constexpr bool inCategoryOrder()
{
    for (std::size_t i = 0; i < endings.size(); ++i) {
        if (static_cast<std::size_t>(endings[i].category) != i) {
            return false;
        }
    }
    // Catches a table that stops short: six rows in order would pass the loop, but the last would
    // be Store.
    return endings.back().category == ErrorCategory::Output;
}

static_assert(inCategoryOrder(), "one row a category, in the order of ErrorCategory, the last Output");

} // namespace

DashboardError::DashboardError(ErrorCategory category, const std::string& message)
    : std::runtime_error(message), category_(category)
{
}

const ErrorEnding& errorEnding(ErrorCategory category)
{
    return endings.at(static_cast<std::size_t>(category));
}

} // namespace qddash
