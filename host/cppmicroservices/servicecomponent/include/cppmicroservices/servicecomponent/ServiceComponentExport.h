/*
 * Gives the component classes the framework's own ABI export attribute.
 */
#pragma once

#include "cppmicroservices/GlobalConfig.h"

#define US_ServiceComponent_EXPORT US_ABI_EXPORT
