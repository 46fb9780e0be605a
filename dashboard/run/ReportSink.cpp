/*
 * Defines the sinks' virtual destructor out of line, in one place.
 */
#include "dashboard/run/ReportSink.hpp"

namespace qddash {

ReportSink::~ReportSink() = default;

} // namespace qddash
