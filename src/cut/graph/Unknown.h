#pragma once

#include "core/HResult.h"

#include <memory>

// Base of every object of the filter-graph layer. Objects are shared (std::shared_ptr): releasing the last
// reference frees the object. Interfaces derive from it virtually, so one object offers several.
class IUnknown : public std::enable_shared_from_this<IUnknown> {
public:
    virtual ~IUnknown() = default;

protected:
    IUnknown() = default;
    IUnknown(const IUnknown &) = delete;
    IUnknown &operator=(const IUnknown &) = delete;
};

// Asks `object` for interface T: S_OK and *out set, or E_NOINTERFACE and *out null (E_POINTER without out).
template <class T, class U>
HResult QueryInterface(const std::shared_ptr<U> &object, std::shared_ptr<T> *out)
{
    if (!out)
        return E_POINTER;
    *out = std::dynamic_pointer_cast<T>(object);
    return *out ? S_OK : E_NOINTERFACE;
}
