#pragma once

#include <string>
#include <vector>

namespace foundation::telvardata {

// A TELVAR value held outside the interpreter: a named double vector. Requests may name their
// function by such a value instead of by text; results may come back as a list of them.
class Array {
public:
    Array() = default;
    Array(std::string name, std::vector<double> values) : name_(std::move(name)), values_(std::move(values)) { }

    const std::string& getName() const { return name_; }
    const std::vector<double>& getValues() const { return values_; }

private:
    std::string name_;
    std::vector<double> values_;
};

} // namespace foundation::telvardata
