/*
 * By default a sink takes a buffer by having it replayed into its own row methods.
 */
#include "dashboard/sink/ReportSink.hpp"

#include "dashboard/sink/RowBuffer.hpp"

namespace qddash {

ReportSink::~ReportSink() = default;

void ReportSink::takeRows(const RowBuffer& rows)
{
    rows.replay(*this);
}

} // namespace qddash
