#pragma once

#include "utils/type_name.h"

#include <QStringList>

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

class ControllerRegistryError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The controllers of the UI layer that screens find by type. Putting a controller here runs its
// initialisation (an onInit() member, when the class has one) at once; it then stays for the
// process. Used on the UI thread only.
class ControllerRegistry
{
public:
    // The registry of the running program.
    static ControllerRegistry &global();

    // Stores the controller, then runs its initialisation. A second controller of the same type is
    // refused: screens would silently start reading another instance.
    template<typename T> std::shared_ptr<T> put(std::shared_ptr<T> controller)
    {
        insert(typeid(T), typeDisplayName<T>(), controller);
        if constexpr (requires(T & c) { c.onInit(); }) {
            controller->onInit();
        }
        return controller;
    }

    // Throws ControllerRegistryError naming T when none is registered.
    template<typename T> std::shared_ptr<T> find() const
    {
        auto found = findOrNull<T>();
        if (!found) {
            throw ControllerRegistryError(
                QStringLiteral("No controller of the type %1 is registered.")
                    .arg(typeDisplayName<T>())
                    .toStdString());
        }
        return found;
    }

    template<typename T> std::shared_ptr<T> findOrNull() const
    {
        const auto it = m_index.find(typeid(T));
        return it == m_index.end() ? nullptr
                                   : std::static_pointer_cast<T>(m_items[it->second].instance);
    }

    template<typename T> bool isRegistered() const { return m_index.count(typeid(T)) != 0; }

    // The registered types in the order they were put.
    QStringList typeNames() const;

    // Forgets every controller. Only for tests that run several start-ups in one process.
    void clear();

private:
    struct Item
    {
        QString name;
        std::shared_ptr<void> instance;
    };
    void insert(std::type_index type, const QString &name, std::shared_ptr<void> instance);

    std::vector<Item> m_items;
    std::unordered_map<std::type_index, std::size_t> m_index;
};
