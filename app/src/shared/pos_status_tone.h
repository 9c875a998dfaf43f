#pragma once

// The meaning a toned element (pill, banner, notice, row) carries; its owner picks it and the
// theme colours it (posToneColors). Widget-free, so that screens' states can pick a tone.
enum class PosStatusTone { neutral, positive, attention, negative, info, deal };
