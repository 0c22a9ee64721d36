/*
 * Writes one line per failure to standard error, without a reason when none is given.
 */
#include "support/Guards.h"

#include <cstdio>

namespace qel {

void logHandlerFailure(const char* handler, const char* reason) noexcept
{
    if (reason)
        std::fprintf(stderr, "%s failed: %s\n", handler, reason);
    else
        std::fprintf(stderr, "%s failed\n", handler);
}

} // namespace qel
