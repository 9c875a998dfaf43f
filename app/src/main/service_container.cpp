/*
 * Keeps services in a vector and finds them through an index from type to position. A builder
 * fills both and then gives the container away, so lookups meet a fixed set of entries. A lookup
 * returns a held instance or runs the entry's factory, which may look up further services in the
 * same container, so dependencies are built depth first.
 */
#include "main/service_container.h"

QList<ServiceContainer::EntryInfo> ServiceContainer::entries() const
{
    QList<EntryInfo> out;
    out.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const Entry &e : m_entries) {
        out.append({ e.name, e.lifetime });
    }
    return out;
}

std::shared_ptr<void> ServiceContainer::resolve(std::type_index type, const QString &name)
{
    const auto it = m_index.find(type);
    if (it == m_index.end()) {
        throw ServiceContainerError(
            QStringLiteral("No service is registered for the type %1.").arg(name).toStdString());
    }
    // Index, not reference: entries never move after building, but keep the access plain.
    const std::size_t i = it->second;
    // Given entries always stop here, since add refuses an empty one; PerLookup entries never do,
    // since their instance stays null.
    if (m_entries[i].instance) {
        return m_entries[i].instance;
    }
    if (m_entries[i].creating) {
        // A factory that needs its own type would recurse until the stack runs out.
        throw ServiceContainerError(
            QStringLiteral("The service %1 needs itself while it is being created.")
                .arg(name)
                .toStdString());
    }
    // Cleared again on both ways out, so after a factory throws the next lookup tries afresh
    // instead of being taken for a cycle.
    m_entries[i].creating = true;
    std::shared_ptr<void> made;
    try {
        made = m_entries[i].factory(*this);
    } catch (...) {
        m_entries[i].creating = false;
        throw;
    }
    m_entries[i].creating = false;
    // A null result leaves instance null, so the next lookup of a Single runs the factory again.
    if (m_entries[i].lifetime == ServiceLifetime::Single) {
        m_entries[i].instance = made;
    }
    return made;
}

ServiceContainer::Builder::Builder()
    : m_container(new ServiceContainer())
{ }

ServiceContainer::Builder::~Builder() = default;

void ServiceContainer::Builder::add(std::type_index type, const QString &name,
    ServiceLifetime lifetime, Factory factory, std::shared_ptr<void> instance)
{
    if (!m_container) {
        throw ServiceContainerError("The service container is already built.");
    }
    if (m_container->m_index.count(type) != 0) {
        throw ServiceContainerError(
            QStringLiteral("The type %1 is already registered in the service container.")
                .arg(name)
                .toStdString());
    }
    if (lifetime == ServiceLifetime::Given && !instance) {
        throw ServiceContainerError(
            QStringLiteral("The given instance for the type %1 is empty.").arg(name).toStdString());
    }
    // The size before the push is the new entry's position: the first type gets 0, the second 1.
    m_container->m_index.emplace(type, m_container->m_entries.size());
    m_container->m_entries.push_back(
        Entry { type, name, lifetime, std::move(factory), std::move(instance), false });
}

std::unique_ptr<ServiceContainer> ServiceContainer::Builder::build()
{
    if (!m_container) {
        throw ServiceContainerError("The service container is already built.");
    }
    // Moving leaves m_container null, which is what add and build test to refuse further use.
    return std::move(m_container);
}
