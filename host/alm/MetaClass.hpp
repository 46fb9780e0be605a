#pragma once

#include <string>

namespace alm {

// The modelling framework's run-time class of an element. A meta class
// conforms to itself and to every meta class it derives from.
class MetaClass {
public:
    MetaClass(std::string name, const MetaClass* base) : name_(std::move(name)), base_(base) { }

    MetaClass(const MetaClass&) = delete;
    MetaClass& operator=(const MetaClass&) = delete;

    const std::string& getName() const { return name_; }
    const MetaClass* getBase() const { return base_; }

    bool conformsTo(const MetaClass& other) const
    {
        for (const MetaClass* m = this; m != nullptr; m = m->base_) {
            if (m == &other) {
                return true;
            }
        }
        return false;
    }

private:
    std::string name_;
    const MetaClass* base_;
};

} // namespace alm
