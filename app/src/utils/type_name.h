#pragma once

#include <QString>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

// The readable name of a C++ type, for failure texts that must say which type was meant.
inline QString typeDisplayName(const std::type_info &type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
}

template<typename T> QString typeDisplayName()
{
    return typeDisplayName(typeid(T));
}
