/*
 * Renders message identifiers as text from a process-wide catalog of templates, keyed by catalog
 * and key. getMessage() copies the template out under the catalog's lock and fills in the
 * arguments afterwards, and MsgIdException renders its text once, when it is constructed.
 */
#include "host/foundation/except/MessageID.hpp"
#include "host/foundation/except/MsgIdException.hpp"
#include "host/foundation/i18n/ustring.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace foundation::core::except {
namespace {

struct Catalog {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::string> templates {
        {{"dashboard:aggregation", "UnsupportedDataType"},
         "Algorithm \"{0}\" cannot aggregate child results of value type \"{1}\"."},
    };
};

// Built on first use, which C++ makes thread-safe, so templates can be registered even while other
// static objects are being initialized.
Catalog& catalog()
{
    static Catalog instance;
    return instance;
}

// Returns a copy, because registerMessageTemplate may replace the entry as soon as the lock is
// released.
std::string lookup(const std::string& cat, const std::string& key, bool& found)
{
    Catalog& c = catalog();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.templates.find({cat, key});
    found = it != c.templates.end();
    return found ? it->second : std::string();
}

} // namespace

MessageID::MessageID(std::string catalog, std::string key, std::vector<std::u16string> arguments)
    : catalog_(std::move(catalog)), key_(std::move(key)), arguments_(std::move(arguments))
{
}

MessageID::~MessageID() = default;

std::string MessageID::getID() const
{
    return catalog_ + ":" + key_;
}

std::string MessageID::getMessage() const
{
    bool found = false;
    const std::string tmpl = lookup(catalog_, key_, found);
    if (!found) {
        std::string text = getID();
        text += '(';
        for (std::size_t i = 0; i < arguments_.size(); ++i) {
            if (i != 0) {
                text += ", ";
            }
            text += fl::i18n::ustring_to_utf8(arguments_[i]);
        }
        text += ')';
        return text;
    }
    std::string text;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        // With the arguments "a" and "b", "{1} of {0}" gives "b of a". Braces that are empty,
        // unclosed or hold anything but digits are copied as they stand, and a number without an
        // argument yields nothing.
        if (tmpl[i] == '{') {
            const std::size_t close = tmpl.find('}', i);
            if (close != std::string::npos && close > i + 1) {
                const std::string digits = tmpl.substr(i + 1, close - i - 1);
                if (digits.find_first_not_of("0123456789") == std::string::npos) {
                    const std::size_t n = std::stoul(digits);
                    if (n < arguments_.size()) {
                        text += fl::i18n::ustring_to_utf8(arguments_[n]);
                    }
                    // Continues after the closing brace, so braces inside an argument are not
                    // expanded.
                    i = close;
                    continue;
                }
            }
        }
        text += tmpl[i];
    }
    return text;
}

void registerMessageTemplate(const std::string& cat, const std::string& key, std::string utf8Template)
{
    Catalog& c = catalog();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.templates[{cat, key}] = std::move(utf8Template);
}

// The base class is initialized before `id_`, so the message is rendered before the identifier is
// moved from.
MsgIdException::MsgIdException(MessageID id) : std::runtime_error(id.getMessage()), id_(std::move(id))
{
}

} // namespace foundation::core::except
