#include "dashboard/sink/ReportSink.hpp"

namespace qddash {

ReportSink::~ReportSink() = default;

} // namespace qddash
