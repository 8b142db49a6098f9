// The view's texts use the one platform-words table, which lives with the foundation so that
// every folder's texts can be mapped where they are written.
#pragma once

#include "base/platform_words.h"
