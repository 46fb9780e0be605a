/*
 * Carries out the list and run commands on an output the caller supplies: listMetrics commits it
 * itself, while runMetrics leaves that to DashboardRun.
 */
#include "tools/qd-dashboard/MetricCommands.hpp"

#include "tools/qd-dashboard/ProgramEnd.hpp"

#include "dashboard/run/AlgorithmService.hpp"
#include "dashboard/session/DashboardRun.hpp"

#include <iostream>

namespace qdcli {

qddash::ExitStatus listMetrics(const std::string& bundle, qddash::OutputFile& out)
{
    const qddash::AlgorithmService service(bundle.empty() ? qddash::AlgorithmService::defaultBundlePath() : bundle);
    // Warnings go to standard error, so the output holds nothing but identifiers, one to a line.
    for (const std::string& warning : service.getWarnings()) {
        std::cerr << "qd-dashboard: warning: " << warning << "\n";
    }
    for (const std::string& id : service.getPublishedIDs()) {
        out.stream() << id << "\n";
    }
    out.commit();
    return qddash::ExitStatus::Ok;
}

qddash::ExitStatus runMetrics(const RunOptions& options, qddash::OutputFile& out)
{
    qddash::DashboardRun run(options, out, std::cerr);
    // The run has committed every output once it gives its status.
    const qddash::ExitStatus status = run.run();
    // endRun needs the finished run's exit code, so it follows run() and comes before the caller
    // gets the status.
    endRun(qddash::exitCode(status));
    return status;
}

} // namespace qdcli
