/*
 * Keeps controllers in a list in the order they were put, with an index from type to list position
 * for the lookups. The global registry is made on first use and emptied when the application
 * quits.
 */
#include "main/controller_registry.h"

#include "platform/process_teardown.h"

ControllerRegistry &ControllerRegistry::global()
{
    // The controllers are Qt objects with timers and subscriptions: they end with the application.
    static ControllerRegistry *registry = [] {
        auto *made = new ControllerRegistry;
        // Only the contents go at quit; the registry object itself stays, so references to it
        // remain valid.
        platform::releaseAtQuit([made] { made->clear(); });
        return made;
    }();
    return *registry;
}

QStringList ControllerRegistry::typeNames() const
{
    QStringList names;
    for (const Item &item : m_items) {
        names.append(item.name);
    }
    return names;
}

void ControllerRegistry::clear()
{
    m_items.clear();
    m_index.clear();
}

void ControllerRegistry::insert(
    std::type_index type, const QString &name, std::shared_ptr<void> instance)
{
    if (!instance) {
        throw ControllerRegistryError(
            QStringLiteral("An empty controller of the type %1 cannot be registered.")
                .arg(name)
                .toStdString());
    }
    if (m_index.count(type) != 0) {
        throw ControllerRegistryError(
            QStringLiteral("A controller of the type %1 is already registered.")
                .arg(name)
                .toStdString());
    }
    // The size before the append is the new item's position: 0 for the first, 1 for the second.
    // Positions stay right because items are only appended or cleared all together.
    m_index.emplace(type, m_items.size());
    m_items.push_back(Item { name, std::move(instance) });
}
