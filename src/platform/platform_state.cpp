#include "platform/platform_state.h"

PlatformState& Platform() {
    static PlatformState state;
    return state;
}
