/*
 * Puts one settings section on screen without the running program. SetUp builds a configuration
 * over in-memory preferences and an empty window with a column layout; a test then registers a
 * terminal, passes a new section to show, and reads its widgets, the toast or a saved picture.
 * Test and section share the configuration, so registering again changes what the section reads at
 * its next render.
 */
#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "server/dto/terminal_details.h"
#include "shared/components/design/pos_toast.h"

#include "await.h"
#include "config_asset.h"
#include "settled_picture.h"
#include "temp_dir.h"

#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace sections_test {

using testing_support::awaitTask;
using testing_support::spin;
using testing_support::waitUntil;

// A section of the settings screen in a window with a toast host, over a configuration read from
// an asset with the preferences in memory.
class SectionTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        prefs = std::make_shared<MemoryPreferencesStore>();
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl":"https://api.example.test/api/v3/","useWebSockets":false})", prefs);
        window.resize(1280, 800);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        toasts = new PosToastHost(&window);
    }

    void registerTerminal(std::function<void(TerminalDetails &)> settings = {})
    {
        testing_support::registerTestTerminal(*config, settings);
    }

    // Adding the section to the window's layout makes the window its owner, so a test passes a
    // plain new and does not delete it. The stretch takes the spare height, which keeps the
    // section at the top.
    template<class Section> Section *show(Section *section)
    {
        window.layout()->addWidget(section);
        static_cast<QVBoxLayout *>(window.layout())->addStretch(1);
        window.show();
        spin();
        return section;
    }

    QString toast() const { return toasts->current() ? toasts->current()->message() : QString(); }

    // Pictures at a regular and a compact window.
    void pictures(const QString &name)
    {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/settings");
        QDir().mkpath(dir);
        for (const QSize size : { QSize(1280, 800), QSize(900, 640) }) {
            window.resize(size);
            const QImage image = testing_support::settledPicture(&window);
            image.save(dir + QLatin1Char('/') + name
                + (size.width() >= 1280 ? QStringLiteral("_regular") : QStringLiteral("_compact"))
                + QStringLiteral(".png"));
        }
        // Back to the size from SetUp, so checks made after a picture see the regular window.
        window.resize(1280, 800);
    }

    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    QWidget window;
    PosToastHost *toasts = nullptr;
};

} // namespace sections_test
