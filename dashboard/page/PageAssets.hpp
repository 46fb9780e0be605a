#pragma once

namespace qddash {

// The page's script and style sheet (dashboard/page/assets, embedded at
// build time) and the content-security-policy source of each
// ("sha256-BASE64").
extern const char pageScript[];
extern const char pageScriptHash[];
extern const char pageStyle[];
extern const char pageStyleHash[];

} // namespace qddash
