#pragma once

// The lazy list is part of the design kit now.
#include "shared/components/pos_lazy_list.h"
