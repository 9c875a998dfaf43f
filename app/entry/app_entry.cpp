#include "app_entry.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) int orvanta_app_main(QWidget *window)
{
    if (window == nullptr) {
        return 1;
    }
    auto *layout = new QVBoxLayout(window);
    auto *label = new QLabel(QStringLiteral("Orvanta POS"), window);
    label->setObjectName(QStringLiteral("startupPlaceholder"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return 0;
}
