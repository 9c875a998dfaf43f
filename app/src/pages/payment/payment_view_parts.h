#pragma once

#include "shared/components/view_utils.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

// Small pieces the payment screens share.
namespace payment_view_parts {

// Names a label so that tests find it.
inline QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    return label;
}

// Puts the freshly built view in place of the current one in the host's layout; the old view
// goes once the tap that replaced it has returned.
template<class View> void swapView(QWidget *host, View *&current, View *next)
{
    if (current) {
        // The layout hands back the old view's item, which it no longer owns.
        delete host->layout()->replaceWidget(current, next);
        view_rebuild::retire(current);
    } else {
        host->layout()->addWidget(next);
    }
    current = next;
}

} // namespace payment_view_parts
