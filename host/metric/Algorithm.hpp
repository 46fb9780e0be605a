/*
 * Holds the state common to metric algorithms and the hooks that derived types override. Derived
 * constructors fill in the identifier, version and value types through protected setters, and
 * callers then read them. The public calls to set properties, lock and validate only forward to
 * virtual functions, so a derived type changes their effect by overriding the hook.
 */
#pragma once

#include "host/metric/data/ValueType.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace metric {

enum class SharingType : std::uint32_t {
    NotShared = 0,
    Shared = 1,
};

using DynamicProperties = std::map<std::u16string, std::u16string>;

// The base of every metric algorithm: its identifier, version, supported
// value types and built-in flag.
class Algorithm {
public:
    virtual ~Algorithm();

    virtual SharingType getSharingType() const;
    virtual std::u16string getFullyQualifiedTcosTypeName() const;
    virtual void handleSetDynamicProperties(const DynamicProperties& properties);
    virtual void handleLock();
    // Throws std::logic_error when the algorithm has no identifier or no
    // supported value type.
    virtual void validateImpl() const;

    // Copying is disabled, so an algorithm is passed by pointer or reference and is not sliced to
    // this base.
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    const std::u16string& getID() const { return id_; }
    std::uint32_t getVersion() const { return version_; }
    const std::vector<data::ValueType>& getSupportedValueDataTypes() const { return valueTypes_; }

    void setIsBuiltIn(bool builtIn) { builtIn_ = builtIn; }
    bool isBuiltIn() const { return builtIn_; }

    void setDynamicProperties(const DynamicProperties& properties) { handleSetDynamicProperties(properties); }
    void lock() { handleLock(); }
    void validate() const { validateImpl(); }

protected:
    Algorithm();

    void setAlgorithmID(std::u16string id) { id_ = std::move(id); }
    void setVersion(std::uint32_t version) { version_ = version; }
    // Types are kept in the order added, and a type added twice is listed twice.
    void addSupportedValueDataType(data::ValueType type) { valueTypes_.push_back(type); }

private:
    std::u16string id_;
    // Stays 0 unless a derived type sets it; the base validation does not check it.
    std::uint32_t version_ = 0;
    std::vector<data::ValueType> valueTypes_;
    bool builtIn_ = false;
};

} // namespace metric
