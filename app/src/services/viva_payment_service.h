#pragma once

#include "services/viva_sale_session.h"
