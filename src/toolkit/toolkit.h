#pragma once
// The whole window toolkit in one include.

#include "toolkit/backend.h"
#include "toolkit/controls.h"
#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/memory.h"
#include "toolkit/menu.h"
#include "toolkit/options.h"
#include "toolkit/pointer.h"
#include "toolkit/system.h"
#include "toolkit/window.h"

namespace toolkit {} // namespace toolkit
