/*
 * Builds the platform state once, thread-safely, and lends it by reference.
 */
#include "platform/platform_state.h"

namespace platform {

PlatformState& Platform() {
    static PlatformState state;
    return state;
}

} // namespace platform
