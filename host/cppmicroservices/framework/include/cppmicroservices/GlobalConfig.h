#pragma once

// Symbol visibility for the framework, its bundles and their entry points.
#define US_ABI_EXPORT __attribute__((visibility("default")))
#define US_ABI_IMPORT __attribute__((visibility("default")))
#define US_ABI_LOCAL __attribute__((visibility("hidden")))

#define US_Framework_EXPORT US_ABI_EXPORT
