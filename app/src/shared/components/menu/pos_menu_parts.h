#pragma once

// The small pieces the menu, options and deal builder panels share.
#include "shared/components/menu/menu_button.h"
#include "shared/components/menu/menu_crumb_strip.h"
#include "shared/components/menu/menu_text.h"
#include "shared/components/menu/pos_holdable.h"
