#pragma once

// The entry of a benchmark that builds the terminal's widgets: an offscreen application with the
// terminal's fonts, assets and theme, as the running program has them.
#include "theme/pos_assets.h"
#include "theme/pos_fonts.h"
#include "theme/pos_theme.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace bench_support {

// App is the application to run them in: QApplication, or one that times the UI thread.
template<class App = QApplication> int runWidgetBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    App app(argc, argv);
    PosAssets::setDir(QStringLiteral(POS_BINARY_DIR "/data/assets"));
    if (!PosFonts::load()) {
        return 1;
    }
    buildPosTheme().install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_support
