#pragma once

#include "config/card_reader_selection.h"

#include <optional>

// Whether the header shows the card reader as connected: the configured kind's reader is chosen
// and can be used. A Viva or WisePOS reader is driven through the back office, so choosing one
// is what makes it usable from the till; the on-device reader counts only when its controller
// reports it connected (this platform has none).
inline bool cardReaderConnected(
    const std::optional<CardReaderSelection> &selection, bool onDeviceConnected)
{
    if (!selection || selection->mode == QLatin1String("on_device")) {
        return onDeviceConnected;
    }
    return selection->isServerDriven();
}
