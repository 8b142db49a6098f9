// Couch mode's panels and its automatic entry live with the couch logic that decides them.
#pragma once

#include "controllers/couch_panel.h"
