#include "engine_loader.h"
#include "host_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

bool displayAvailable()
{
    // Without a display Qt aborts inside QApplication with a terse message; say what to do instead.
    const auto has = [](const char *name) {
        const char *v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return has("QT_QPA_PLATFORM") || has("DISPLAY") || has("WAYLAND_DISPLAY");
}

int fail(const QString &text)
{
    std::fprintf(stderr, "pos: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable()) {
        return fail(QStringLiteral(
            "no display to open the window on. Run it under a virtual X server "
            "(xvfb-run -a ./pos) or headless with QT_QPA_PLATFORM=offscreen."));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta POS"));
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));

    EngineLoader engine(QCoreApplication::applicationDirPath());
    QString error;
    if (!engine.load(&error)) {
        return fail(error);
    }

    HostWindow window;
    const int started = engine.start(&window);
    if (started != 0) {
        return fail(QStringLiteral("the application did not start (code %1).").arg(started));
    }
    window.show();
    return app.exec();
}
