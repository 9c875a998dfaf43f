#include "app_entry.h"

#include "theme/pos_fonts.h"
#include "theme/pos_theme.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) int orvanta_app_main(QWidget *window)
{
    if (window == nullptr) {
        return 1;
    }
    // The kit's fonts and look come first so that every screen is built with them.
    if (!PosFonts::load()) {
        qWarning("The design kit's fonts are missing from %s", qPrintable(PosFonts::defaultDir()));
    }
    buildPosTheme().install();
    auto *layout = new QVBoxLayout(window);
    auto *label = new QLabel(QStringLiteral("Orvanta POS"), window);
    label->setObjectName(QStringLiteral("startupPlaceholder"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return 0;
}
