#include "graph/ClassRegistry.h"
#include "graph/FilterGraph.h"

void registerBuiltinClasses(ClassRegistry &registry)
{
    registry.registerClass(CLSID_FilterGraph, [] { return std::make_shared<FilterGraph>(); });
}
