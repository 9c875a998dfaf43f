#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

// A non-owning reference to a callable, for callbacks that do not outlive the call they are
// passed to (no allocation, unlike std::function).
template<class Signature> class FunctionRef;

template<class R, class... Args> class FunctionRef<R(Args...)>
{
public:
    template<class F>
    requires(!std::same_as<std::remove_cvref_t<F>,
                 FunctionRef> && std::is_invocable_r_v<R, F &, Args...>)
        FunctionRef(F &&f) // NOLINT: implicit by design
        : m_object(const_cast<void *>(static_cast<const void *>(std::addressof(f))))
        , m_call([](void *object, Args... args) -> R {
            return (*static_cast<std::remove_reference_t<F> *>(object))(
                std::forward<Args>(args)...);
        })
    { }

    R operator()(Args... args) const { return m_call(m_object, std::forward<Args>(args)...); }

private:
    void *m_object;
    R (*m_call)(void *, Args...);
};
