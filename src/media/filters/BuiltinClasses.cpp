/*
 * Fills a class registry with one factory per class id, for the graph and for the filters that
 * read, split, multiplex and write. Each factory call makes a new object, so callers share no
 * state.
 */
#include "filters/FileSource.h"
#include "filters/FileWriter.h"
#include "filters/OggMuxer.h"
#include "filters/OggSplitter.h"
#include "graph/ClassRegistry.h"
#include "graph/FilterGraph.h"

void registerBuiltinClasses(ClassRegistry &registry)
{
    registry.registerClass(CLSID_FilterGraph, [] { return std::make_shared<FilterGraph>(); });
    registry.registerClass(CLSID_AsyncReader, [] { return std::make_shared<FileSource>(); });
    registry.registerClass(CLSID_OggSplitter, [] { return std::make_shared<OggSplitter>(); });
    registry.registerClass(CLSID_OggMuxer, [] { return std::make_shared<OggMuxer>(); });
    registry.registerClass(CLSID_FileWriter, [] { return std::make_shared<FileWriter>(); });
}
