#pragma once

#include <memory>
#include <optional>
#include <utility>

// An optional record held as one shared value, for records that many others refer to (the menu
// product behind every order line that sells it): copies share the one value instead of each
// holding its own, which keeps a page of orders small and cheap to copy.
//
// It reads as a std::optional<T> does (test it, `*`, `->`, has_value(), value_or()) and is a
// shared_ptr<const T> to code that wants the shared value itself. Changing the record through it
// first gives this holder a value of its own, so no other holder ever sees the change.
template<class T> class SharedRecord : public std::shared_ptr<const T>
{
    using Base = std::shared_ptr<const T>;

public:
    SharedRecord() = default;
    SharedRecord(std::nullopt_t) { }
    SharedRecord(std::shared_ptr<const T> value)
        : Base(std::move(value))
    { }
    SharedRecord(const T &value)
        : Base(std::make_shared<T>(value))
        , m_own(true)
    { }
    SharedRecord(T &&value)
        : Base(std::make_shared<T>(std::move(value)))
        , m_own(true)
    { }
    SharedRecord(const std::optional<T> &value)
    {
        if (value) {
            *this = SharedRecord(*value);
        }
    }
    SharedRecord(std::optional<T> &&value)
    {
        if (value) {
            *this = SharedRecord(std::move(*value));
        }
    }

    bool has_value() const { return bool(*this); }
    const T &operator*() const { return *Base::get(); }
    const T *operator->() const { return Base::get(); }
    T &operator*() { return *own(); }
    T *operator->() { return own(); }
    T value_or(T fallback) const { return *this ? **this : std::move(fallback); }
    template<class... Args> T &emplace(Args &&...args)
    {
        *this = SharedRecord(T(std::forward<Args>(args)...));
        return **this;
    }
    friend bool operator==(const SharedRecord &record, std::nullopt_t) { return !record; }
    // A copy of the value of one's own, for holders that keep a plain optional.
    std::optional<T> toOptional() const { return *this ? std::optional<T>(**this) : std::nullopt; }
    const T &value() const
    {
        if (!*this) {
            throw std::bad_optional_access();
        }
        return **this;
    }

private:
    // The value, made this holder's own first when it is shared or was handed in as a shared one.
    T *own()
    {
        if (!m_own || Base::use_count() > 1) {
            auto copy = std::make_shared<T>(*Base::get());
            T *raw = copy.get();
            Base::operator=(std::move(copy));
            m_own = true;
            return raw;
        }
        // Made by this holder (or a copy of it) as a changeable value, and no one else holds it.
        return const_cast<T *>(Base::get());
    }

    bool m_own = false; // the value was made changeable (not handed in as a shared const one)
};
