/*
 * Bridges the kit's controls to Qt's accessibility layer. Once posEnsureAccessibility has
 * installed the factory, Qt offers it objects, and those that are widgets implementing
 * PosAccessibleInfo get an interface that forwards role, state and press queries to the widget.
 * Nothing is cached, so each query sees the control's current values.
 */
#include "shared/components/design/pos_accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {
class PosAccessibleWidget final : public QAccessibleWidget
{
public:
    PosAccessibleWidget(QWidget *widget, PosAccessibleInfo *info)
        : QAccessibleWidget(widget, info->posAccessibleRole())
        , m_info(info)
    { }

    QAccessible::Role role() const override { return m_info->posAccessibleRole(); }

    QAccessible::State state() const override
    {
        // Qt's own state comes first, so a control adds to it or overrides it.
        QAccessible::State s = QAccessibleWidget::state();
        m_info->posAccessibleState(s);
        return s;
    }

    QStringList actionNames() const override
    {
        if (role() == QAccessible::Button && !state().disabled) {
            return { pressAction() };
        }
        return {};
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            m_info->posAccessiblePress();
        }
    }

private:
    PosAccessibleInfo *m_info;
};

QAccessibleInterface *posAccessibleFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    // PosAccessibleInfo is no QObject, hence the cross-cast; null leaves the object to Qt's other
    // factories.
    if (auto *info = dynamic_cast<PosAccessibleInfo *>(widget)) {
        return new PosAccessibleWidget(widget, info);
    }
    return nullptr;
}
} // namespace

void posEnsureAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(posAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed)
}
