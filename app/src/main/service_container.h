#pragma once

#include "utils/type_name.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

// How long an entry's instance lives.
enum class ServiceLifetime {
    Given, // made before the container and handed to it
    Single, // made at the first lookup, then kept for the process
    PerLookup, // made anew at every lookup; the caller owns it
};

// A type was added twice, or a lookup named a type without an entry.
class ServiceContainerError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Every service of the terminal, found by its type. Built once with Builder; afterwards no entry
// can be added, removed or replaced. Lookups happen on the UI thread only, and a factory never
// waits, so a single entry can never be created twice.
class ServiceContainer
{
public:
    class Builder;

    struct EntryInfo
    {
        QString typeName;
        ServiceLifetime lifetime;
    };

    ServiceContainer(const ServiceContainer &) = delete;
    ServiceContainer &operator=(const ServiceContainer &) = delete;

    // The instance the entry of T describes. Throws ServiceContainerError naming T when T has no
    // entry; a failing factory's exception passes through unchanged.
    template<typename T> std::shared_ptr<T> get()
    {
        return std::static_pointer_cast<T>(resolve(typeid(T), typeDisplayName<T>()));
    }

    template<typename T> bool contains() const { return m_index.count(typeid(T)) != 0; }

    // True once a given or single entry holds its instance.
    template<typename T> bool isCreated() const
    {
        const auto it = m_index.find(typeid(T));
        return it != m_index.end() && m_entries[it->second].instance != nullptr;
    }

    // The entries in registration order.
    QList<EntryInfo> entries() const;

private:
    using Factory = std::function<std::shared_ptr<void>(ServiceContainer &)>;
    struct Entry
    {
        std::type_index type;
        QString name;
        ServiceLifetime lifetime;
        Factory factory;
        std::shared_ptr<void> instance;
        bool creating = false;
    };

    ServiceContainer() = default;
    std::shared_ptr<void> resolve(std::type_index type, const QString &name);

    std::vector<Entry> m_entries;
    std::unordered_map<std::type_index, std::size_t> m_index;
};

class ServiceContainer::Builder
{
public:
    Builder();
    ~Builder();
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    template<typename T> Builder &addGiven(std::shared_ptr<T> instance)
    {
        add(typeid(T), typeDisplayName<T>(), ServiceLifetime::Given, {}, std::move(instance));
        return *this;
    }

    // The factory receives the container and gives something convertible to shared_ptr<Key>, so an
    // abstract key can be served by a concrete class.
    template<typename Key, typename F> Builder &addSingle(F factory)
    {
        add(typeid(Key), typeDisplayName<Key>(), ServiceLifetime::Single,
            wrap<Key>(std::move(factory)), nullptr);
        return *this;
    }

    template<typename Key, typename F> Builder &addPerLookup(F factory)
    {
        add(typeid(Key), typeDisplayName<Key>(), ServiceLifetime::PerLookup,
            wrap<Key>(std::move(factory)), nullptr);
        return *this;
    }

    // Ends building; the builder is empty afterwards.
    std::unique_ptr<ServiceContainer> build();

private:
    template<typename Key, typename F> static Factory wrap(F factory)
    {
        return [f = std::move(factory)](ServiceContainer &c) -> std::shared_ptr<void> {
            std::shared_ptr<Key> made = f(c);
            return made;
        };
    }
    void add(std::type_index type, const QString &name, ServiceLifetime lifetime, Factory factory,
        std::shared_ptr<void> instance);

    std::unique_ptr<ServiceContainer> m_container;
};
