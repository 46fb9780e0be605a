#pragma once

#include "dashboard/status/DashboardError.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace qddash {

// What a run of the metrics is asked to do, as the command line gives it.
struct RunSettings {
    // The model file; empty for the bundled example, "-" for standard input.
    std::string model;
    // The metrics asked for by name, in order; empty for all.
    std::vector<std::string> metrics;
    // "table", "json" or "csv".
    std::string format = "table";
    // The picture's and the page's files; empty for none.
    std::string dot;
    std::string html;
    // The algorithm bundle; empty for the one beside the program.
    std::string bundle;
    // The store to record the run in (empty for none) and the run's label.
    std::string store;
    std::string label;
    // --max and --max-increase options ("ID=N") and a limits file (empty
    // for none).
    std::vector<std::string> maxima;
    std::vector<std::string> maxIncreases;
    std::string limitsFile;
    // The stored run the gate compares with, named as runs are (empty for
    // none), and the SARIF log's file (empty for none).
    std::string baseline;
    std::string sarif;
    // The SARIF log's automationDetails.id (empty: from the label) and its
    // properties ("K=V").
    std::string sarifId;
    std::vector<std::string> sarifIdProperties;
    // The model's warnings refuse it, as its faults do.
    bool strict = false;
    // The run is gated against the store's baseline and not recorded.
    bool noRecord = false;
};

} // namespace qddash
