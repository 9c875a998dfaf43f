#pragma once

#include <QLatin1String>

// Every fixed sentence staff see for a failure (toasts, dialogs, the PIN page), in one place: the
// transport's exceptions default to them and humanizeError/posErrorMessage pick among them.
namespace staff_texts {
inline constexpr QLatin1String pin {
    "That PIN didn't match. Try again, or check with your manager."
};
inline constexpr QLatin1String expired { "Your session has expired. Please sign in again." };
inline constexpr QLatin1String forbidden { "You don't have permission to do that. Ask a manager." };
inline constexpr QLatin1String notFound {
    "We couldn't find what you were looking for. Try again."
};
inline constexpr QLatin1String validation { "Validation failed" };
inline constexpr QLatin1String server { "A server error occurred. Please try again later." };
inline constexpr QLatin1String connection {
    "Connection error. Please check your internet and try again."
};
inline constexpr QLatin1String interrupted {
    "Network connection was interrupted. Please try again."
};
inline constexpr QLatin1String generic {
    "Something went wrong. Try again, or contact support if it keeps happening."
};
inline constexpr QLatin1String printQuota {
    "Printing is paused: print history has run out of storage on this device. Open Settings > "
    "Print history and close the jobs you no longer need."
};
inline constexpr QLatin1String printHistoryFull {
    "Printing is paused: this terminal has too many print jobs that never printed. Open Settings > "
    "Print history and close the ones you no longer need."
};
} // namespace staff_texts
