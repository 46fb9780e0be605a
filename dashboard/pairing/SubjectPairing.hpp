#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qddash {

// Artifact ids as two runs are compared by them: the empty artifact (or one
// of another database) has no id.
using IdList = std::vector<std::optional<std::string>>;

// What pairs a row of one run with a row of another: its metric, the
// artifacts its run was made for and its subject, the first artifact the
// row carries (the leaf of a depth row, the parent of a breadth row, the
// artifact of a per-artifact row; none for a row without artifacts).
std::string subjectKey(const std::string& metric, const IdList& artifacts, const IdList& forIds);

// Pairs the rows of a later run with those of an earlier one by their
// subjectKey(); rows that share a key pair in order, the first with the
// first.
class SubjectPairing {
public:
    // The earlier run's next row, whose index is the number of rows added
    // before it.
    void addEarlier(std::string key);
    // The index of the earlier row that the later run's next row of `key`
    // pairs with; none when every earlier row of that key is paired.
    std::optional<std::size_t> pairLater(const std::string& key);

private:
    static constexpr std::size_t none = SIZE_MAX;
    // Each key's first and last unpaired earlier row; the rows of one key
    // are chained through next_, as most keys have one row.
    struct Waiting {
        std::size_t first;
        std::size_t last;
    };
    std::unordered_map<std::string, Waiting> waiting_;
    std::vector<std::size_t> next_;
};

} // namespace qddash
