/*
 * Keeps a locked map from class ids to factories and creates objects through it. Registering and
 * unregistering hand back the displaced factory, which ScopedClassOverride keeps and puts back
 * when it ends.
 */
#include "cut/graph/ClassRegistry.h"

std::optional<ClassRegistry::Factory> ClassRegistry::registerClass(const CLSID &clsid, Factory factory)
{
    std::lock_guard lock(m_mutex);
    std::optional<Factory> previous;
    if (auto it = m_factories.find(clsid); it != m_factories.end())
        previous = std::move(it->second);
    m_factories[clsid] = std::move(factory);
    return previous;
}

std::optional<ClassRegistry::Factory> ClassRegistry::unregisterClass(const CLSID &clsid)
{
    std::lock_guard lock(m_mutex);
    auto it = m_factories.find(clsid);
    if (it == m_factories.end())
        return std::nullopt;
    std::optional<Factory> previous = std::move(it->second);
    m_factories.erase(it);
    return previous;
}

HResult ClassRegistry::create(const CLSID &clsid, std::shared_ptr<IUnknown> *object) const
{
    if (!object)
        return E_POINTER;
    // Copied so that it runs without the lock: a factory may then use the registry itself, and a
    // concurrent unregister cannot destroy it during the call.
    Factory factory;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_factories.find(clsid);
        if (it == m_factories.end() || !it->second)
            return REGDB_E_CLASSNOTREG;
        factory = it->second;
    }
    *object = factory();
    return *object ? S_OK : E_OUTOFMEMORY;
}

ScopedClassOverride::ScopedClassOverride(ClassRegistry &registry, const CLSID &clsid, ClassRegistry::Factory factory)
    : m_registry(registry)
    , m_clsid(clsid)
{
    if (factory)
        m_previous = m_registry.registerClass(clsid, std::move(factory));
    else
        m_previous = m_registry.unregisterClass(clsid);
}

ScopedClassOverride::~ScopedClassOverride()
{
    // Overrides of the same class must end in reverse order, or an older one's restore would
    // displace a newer one still in use.
    if (m_previous)
        m_registry.registerClass(m_clsid, std::move(*m_previous));
    else
        m_registry.unregisterClass(m_clsid);
}
