// The localiser lives in base, beside the errors whose sentences go through it.
#pragma once

#include "base/localizer.h"
