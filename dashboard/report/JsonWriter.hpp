#pragma once

#include "dashboard/report/ReportWriter.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace qddash {

// Writes each result as it comes, laid out as the JSON library's two-space
// indented form of the whole document would be.
class JsonWriter : public ReportWriter, public RowText {
public:
    using ReportWriter::ReportWriter;

    void addResult(const MetricHandle& metric, const ResultValue& value, const std::vector<NodeIndex>& artifacts,
                   const std::vector<NodeIndex>& forArtifacts) override;
    void finish() override;

    const RowText* getRowText() const override { return this; }
    // A result's object, after the separator that follows the one before it.
    void appendResult(std::string& text, const MetricHandle& metric, const ResultValue& value,
                      const std::vector<NodeIndex>& artifacts,
                      const std::vector<NodeIndex>& forArtifacts) const override;

protected:
    void writeResultText(const std::string& text, std::size_t count) override;

private:
    template <typename Element>
    static void appendList(std::string& text, std::size_t count, const Element& element);
    void appendIds(std::string& text, const std::vector<NodeIndex>& artifacts) const;
    // The artifact's id, or null for the empty artifact.
    void appendId(std::string& text, NodeIndex node) const;
    static void appendValue(std::string& text, const ResultValue& value);
    void appendGate(std::string& text) const;

    std::size_t results_ = 0;
};

} // namespace qddash
