#pragma once

#include "services/wisepos_collect_session.h"
