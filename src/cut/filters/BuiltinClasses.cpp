/*
 * Ties the class identifiers of the filter graph and of the built-in source, splitter, muxer and
 * writer to factories.
 */
#include "cut/filters/FileSource.h"
#include "cut/filters/FileWriter.h"
#include "cut/filters/OggMuxer.h"
#include "cut/filters/OggSplitter.h"
#include "cut/graph/ClassRegistry.h"
#include "cut/graph/FilterGraph.h"

void registerBuiltinClasses(ClassRegistry &registry)
{
    // The factories capture nothing, and each call makes a new object, so no state is shared
    // through the registry.
    registry.registerClass(CLSID_FilterGraph, [] { return std::make_shared<FilterGraph>(); });
    registry.registerClass(CLSID_AsyncReader, [] { return std::make_shared<FileSource>(); });
    registry.registerClass(CLSID_OggSplitter, [] { return std::make_shared<OggSplitter>(); });
    registry.registerClass(CLSID_OggMuxer, [] { return std::make_shared<OggMuxer>(); });
    registry.registerClass(CLSID_FileWriter, [] { return std::make_shared<FileWriter>(); });
}
