#pragma once

#include <string>
#include <vector>

namespace foundation::core::except {

// A message identifier: a catalog ("dashboard:aggregation"), a key
// ("UnsupportedDataType") and the UTF-16 arguments that fill the message.
class MessageID {
public:
    MessageID(std::string catalog, std::string key, std::vector<std::u16string> arguments = {});
    virtual ~MessageID();

    MessageID(const MessageID&) = default;
    MessageID& operator=(const MessageID&) = default;
    MessageID(MessageID&&) = default;
    MessageID& operator=(MessageID&&) = default;

    const std::string& getCatalog() const { return catalog_; }
    const std::string& getKey() const { return key_; }
    // "catalog:key", the form in which message identifiers are compared.
    std::string getID() const;
    const std::vector<std::u16string>& getArguments() const { return arguments_; }

    // The message text in UTF-8, the catalog's template with `{0}`, `{1}`, ...
    // replaced by the arguments. An identifier without a catalog entry renders
    // as the identifier followed by its arguments.
    std::string getMessage() const;

private:
    std::string catalog_;
    std::string key_;
    std::vector<std::u16string> arguments_;
};

// Adds or replaces the template for `catalog` and `key` in the process-wide
// message catalog.
void registerMessageTemplate(const std::string& catalog, const std::string& key, std::string utf8Template);

} // namespace foundation::core::except
