#pragma once

#include <exception>
#include <optional>

namespace testing_support {

// The failure as E when it is one, for checks on what a call raised.
template<typename E> std::optional<E> as(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace testing_support
