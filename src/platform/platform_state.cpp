/*
 * Builds the platform layer's single state object on first use.
 */
#include "platform/platform_state.h"

using namespace core;

namespace platform {

PlatformState& Platform() {
    static PlatformState state;
    return state;
}

} // namespace platform
