// The library window's request entry lives with the library commands.
#pragma once

#include "model/library_command.h"
