#pragma once

// The small pieces the menu, options and deal builder panels share.
#include "pages/create_order/menu/menu_button.h"
#include "pages/create_order/menu/menu_crumb_strip.h"
#include "pages/create_order/menu/menu_text.h"
#include "pages/create_order/menu/pos_holdable.h"
