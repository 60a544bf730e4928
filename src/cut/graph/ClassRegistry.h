#pragma once

#include "core/HResult.h"
#include "cut/graph/Guid.h"
#include "cut/graph/Unknown.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// Maps class ids to factories: how the cut graph's objects are created.
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<IUnknown>()>;

    // The process-wide registry, holding the graph and the four filters of the cut.
    static ClassRegistry &instance();

    // Replaces (or adds) the factory of `clsid`; returns the one it replaced, if any.
    std::optional<Factory> registerClass(const CLSID &clsid, Factory factory);
    // Removes `clsid`; returns its factory, if any.
    std::optional<Factory> unregisterClass(const CLSID &clsid);

    HResult create(const CLSID &clsid, std::shared_ptr<IUnknown> *object) const;

private:
    ClassRegistry();
    mutable std::mutex m_mutex;
    std::map<CLSID, Factory> m_factories;
};

// Creates an object of class `clsid` and asks it for interface T: REGDB_E_CLASSNOTREG for an unknown
// class, E_NOINTERFACE when the object lacks T.
template <class T>
HResult CoCreateInstance(const CLSID &clsid, std::shared_ptr<T> *out)
{
    if (!out)
        return E_POINTER;
    out->reset();
    std::shared_ptr<IUnknown> object;
    const HResult hr = ClassRegistry::instance().create(clsid, &object);
    if (hr.failed())
        return hr;
    return QueryInterface(object, out);
}

// Test seam: replaces a class (or removes it with a null factory) for the holder's lifetime.
class ScopedClassOverride {
public:
    ScopedClassOverride(const CLSID &clsid, ClassRegistry::Factory factory);
    ~ScopedClassOverride();
    ScopedClassOverride(const ScopedClassOverride &) = delete;
    ScopedClassOverride &operator=(const ScopedClassOverride &) = delete;

private:
    CLSID m_clsid;
    std::optional<ClassRegistry::Factory> m_previous;
};

// Registers the graph and the four filters; defined with the filters.
void registerBuiltinClasses(ClassRegistry &registry);
