#pragma once

#include "shared/ports/screen_ui_port.h"

#include <chrono>

// What the settings screen's controllers (the printer cards, the printers tab, the card readers)
// ask of the screen: only what every screen asks, shown over the tab or card that asked. The
// settings views implement it; tests record it.
class SettingsUi : public ScreenUiPort
{
public:
    // How long the settings screen's notices stay up: a failure longer, so that it can be read.
    static constexpr std::chrono::milliseconds kSuccessShownFor { 3000 };
    static constexpr std::chrono::milliseconds kFailureShownFor { 8000 };

    static ScreenNotice success(QString text)
    {
        return { ScreenNotice::Tone::success, std::move(text), kSuccessShownFor };
    }
    static ScreenNotice failure(QString text)
    {
        return { ScreenNotice::Tone::error, std::move(text), kFailureShownFor };
    }
};
