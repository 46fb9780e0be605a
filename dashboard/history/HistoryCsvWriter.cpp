/*
 * Writes stored history, or the difference of two runs, as comma-separated lines under a header.
 * Texts, values and id lists pass through csvField, while run numbers, status, counts and deltas
 * are written as they are.
 */
#include "dashboard/history/HistoryCsvWriter.hpp"

#include "dashboard/report/ReportText.hpp"

#include <map>

namespace qddash {

void HistoryCsvWriter::writeHistory(const std::vector<RunRecord>& runs, const std::vector<HistoryValue>& values)
{
    // Holds pointers into `runs`, to look up each value's run by id.
    std::map<std::int64_t, const RunRecord*> byId;
    for (const RunRecord& run : runs) {
        byId[run.id] = &run;
    }
    out_ << "run,time,label,metric,value,artifacts,for,status,failing,kept\n";
    for (const HistoryValue& v : values) {
        // Each value's run must be among `runs`; otherwise at() throws, with the header already
        // written.
        const RunRecord& run = *byId.at(v.run);
        const RunInfo& info = run.info;
        out_ << v.run << "," << csvField(info.time) << "," << csvField(info.label) << "," << csvField(v.result.metric)
             << "," << csvField(valueText(v.result.value)) << "," << csvField(idsText(v.result.artifacts)) << ","
             << csvField(idsText(v.result.forIds)) << "," << run.status << "," << run.failing << "," << run.kept
             << "\n";
    }
}

void HistoryCsvWriter::writeDiff(const RunRecord& /*from*/, const RunRecord& /*to*/, const RunDifference& difference)
{
    out_ << "metric,artifacts,for,before,after,delta,artifacts_before\n";
    for (const RunChange& c : difference.changes) {
        // An absent value, delta or earlier artifact list becomes an empty field, so the later
        // columns keep their places.
        out_ << csvField(c.metric) << "," << csvField(idsText(c.artifacts)) << "," << csvField(idsText(c.forIds)) << ","
             << (c.before ? csvField(valueText(*c.before)) : "") << ","
             << (c.after ? csvField(valueText(*c.after)) : "") << "," << deltaText(c.before, c.after).value_or("")
             << "," << (c.artifactsBefore ? csvField(idsText(*c.artifactsBefore)) : "") << "\n";
    }
}

} // namespace qddash
