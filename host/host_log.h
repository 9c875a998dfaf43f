#pragma once

#include <QLoggingCategory>

// "pos.host": the host program (single instance, window, keyboard bridge).
Q_DECLARE_LOGGING_CATEGORY(lcHost)
