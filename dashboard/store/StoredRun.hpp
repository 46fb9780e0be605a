#pragma once

#include "dashboard/limits/Violation.hpp"
#include "dashboard/pairing/RowSubject.hpp"
#include "dashboard/sink/ReportSink.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qddash {

// What identifies a run: when it started (ISO-8601, UTC), the label it was
// given, the model's path and the SHA-256 of the model's bytes (hex).
struct RunInfo {
    std::string time;
    std::string label;
    std::string model;
    std::string digest;
};

// A stored run and its verdict: the exit status the run had, and how many
// of its violations failed the gate and how many were kept from the baseline.
struct RunRecord {
    std::int64_t id = 0;
    RunInfo info;
    int status = 0;
    std::size_t failing = 0;
    std::size_t kept = 0;
};

struct StoredResult {
    std::string metric;
    IdList artifacts;
    IdList forIds;
    ResultValue value;
};

struct StoredError {
    std::string metric;
    IdList forIds;
    std::string message;
};

struct StoredViolation {
    std::string metric;
    IdList artifacts;
    IdList forIds;
    ResultValue value;
    std::uint64_t limit = 0;
    ViolationClass violationClass = ViolationClass::Unclassified;
    LimitRule rule = LimitRule::Max;
};

// An artifact whose model gave it a uuid other than the one derived from
// its id, by which runs pair its rows (RowSubject).
struct GivenUuid {
    std::string id;
    alm::Uuid uuid;
};

// A run being written, from RunStore::beginRun() to commitRun(): what
// identifies it, and its errors, violations and given uuids, which every
// engine writes after the results when the run is committed.
struct OpenRun {
    RunInfo info;
    std::vector<StoredError> errors;
    std::vector<StoredViolation> violations;
    std::vector<GivenUuid> uuids;
};

} // namespace qddash
