#pragma once

namespace cmddistributor {

// The payload of a request: what the interpreter is asked to do.
class IIP {
public:
    IIP() = default;
    virtual ~IIP();

    IIP(const IIP&) = delete;
    IIP& operator=(const IIP&) = delete;
};

} // namespace cmddistributor
