#pragma once

#include "core/HResult.h"
#include "cut/graph/Guid.h"
#include "cut/graph/Unknown.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// Maps class ids to factories: how the objects of a filter graph are created. A registry starts empty;
// whoever builds graphs registers the classes they are built from.
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<IUnknown>()>;

    ClassRegistry() = default;
    ClassRegistry(const ClassRegistry &) = delete;
    ClassRegistry &operator=(const ClassRegistry &) = delete;

    // Replaces (or adds) the factory of `clsid`; returns the one it replaced, if any.
    std::optional<Factory> registerClass(const CLSID &clsid, Factory factory);
    // Removes `clsid`; returns its factory, if any.
    std::optional<Factory> unregisterClass(const CLSID &clsid);

    HResult create(const CLSID &clsid, std::shared_ptr<IUnknown> *object) const;

private:
    mutable std::mutex m_mutex;
    std::map<CLSID, Factory> m_factories;
};

// Creates an object of class `clsid` from `registry` and asks it for interface T: REGDB_E_CLASSNOTREG for a
// class the registry does not hold, E_NOINTERFACE when the object lacks T.
template <class T>
HResult CoCreateInstance(const ClassRegistry &registry, const CLSID &clsid, std::shared_ptr<T> *out)
{
    if (!out)
        return E_POINTER;
    out->reset();
    std::shared_ptr<IUnknown> object;
    const HResult hr = registry.create(clsid, &object);
    if (hr.failed())
        return hr;
    return QueryInterface(object, out);
}

// Test seam: replaces a class of `registry` (or removes it with a null factory) for the holder's lifetime.
class ScopedClassOverride {
public:
    ScopedClassOverride(ClassRegistry &registry, const CLSID &clsid, ClassRegistry::Factory factory);
    ~ScopedClassOverride();
    ScopedClassOverride(const ScopedClassOverride &) = delete;
    ScopedClassOverride &operator=(const ScopedClassOverride &) = delete;

private:
    ClassRegistry &m_registry;
    CLSID m_clsid;
    std::optional<ClassRegistry::Factory> m_previous;
};
