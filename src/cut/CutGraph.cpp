#include "cut/CutGraph.h"

#include "core/Texts.h"
#include "cut/filters/FileSource.h"
#include "cut/filters/FileWriter.h"
#include "cut/filters/OggMuxer.h"
#include "cut/filters/OggSplitter.h"
#include "cut/graph/ClassRegistry.h"
#include "cut/graph/FilterGraph.h"
#include "cut/ogg/StreamKinds.h"

#include <initializer_list>

ClassRegistry &cutClasses()
{
    static ClassRegistry registry;
    static const bool registered = [] {
        registry.registerClass(CLSID_FilterGraph, [] { return std::make_shared<FilterGraph>(); });
        registry.registerClass(CLSID_AsyncReader, [] { return std::make_shared<FileSource>(); });
        registry.registerClass(CLSID_OggSplitter, [] { return std::make_shared<OggSplitter>(); });
        registry.registerClass(CLSID_OggMuxer, [] { return std::make_shared<OggMuxer>(); });
        registry.registerClass(CLSID_FileWriter, [] { return std::make_shared<FileWriter>(); });
        return true;
    }();
    Q_UNUSED(registered);
    return registry;
}

namespace {
std::shared_ptr<IPin> firstPin(const std::shared_ptr<IBaseFilter> &filter)
{
    std::shared_ptr<IEnumPins> pins;
    if (filter->EnumPins(&pins).failed() || !pins)
        return nullptr;
    std::shared_ptr<IPin> pin;
    unsigned fetched = 0;
    if (pins->Next(1, &pin, &fetched) != S_OK)
        return nullptr;
    return pin;
}

CutGraphResult failure(HResult hr)
{
    return {hr, messageForHResult(hr)};
}

CutGraphResult failure(HResult hr, const QString &message)
{
    return {hr, message.isEmpty() ? messageForHResult(hr) : message};
}

// A failed step told by the filter that refused it, else by the first of the others that knows why.
CutGraphResult failure(HResult hr, std::initializer_list<const IBaseFilter *> filters)
{
    for (const IBaseFilter *filter : filters) {
        if (const QString reason = filter->ErrorText(); !reason.isEmpty())
            return {hr, reason};
    }
    return failure(hr);
}

QString streamOf(const std::shared_ptr<IPin> &pin)
{
    AM_MEDIA_TYPE mt;
    if (pin->ConnectionMediaType(&mt).failed()) {
        // Not connected: ask the pin what it would offer.
        QString id;
        pin->QueryId(&id);
        return id;
    }
    if (mt.majortype == MajorType::OggPacket && mt.format)
        return std::static_pointer_cast<const OggStreamFormat>(mt.format)->displayName();
    QString id;
    pin->QueryId(&id);
    return id;
}
} // namespace

CutGraphResult buildCutGraph(CutGraphHolder &holder, const QString &inputFile, const QString &outputFile,
                             REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd, const CommentOverride &comments,
                             const CutLinkOptions &link)
{
    // The graph, then the four filters in order.
    const ClassRegistry &classes = cutClasses();
    HResult hr = CoCreateInstance(classes, CLSID_FilterGraph, &holder.graph);
    if (hr.failed())
        return failure(hr);
    std::shared_ptr<IBaseFilter> source, splitter, muxer, writer;
    if (hr = CoCreateInstance(classes, CLSID_AsyncReader, &source); hr.failed())
        return failure(hr);
    if (hr = CoCreateInstance(classes, CLSID_OggSplitter, &splitter); hr.failed())
        return failure(hr);
    if (hr = CoCreateInstance(classes, CLSID_OggMuxer, &muxer); hr.failed())
        return failure(hr);
    if (hr = CoCreateInstance(classes, CLSID_FileWriter, &writer); hr.failed())
        return failure(hr);

    // Add them; a filter that cannot join shows at its first connection.
    IGraphBuilder &graph = *holder.graph;
    graph.AddFilter(source, {});
    graph.AddFilter(splitter, {});
    graph.AddFilter(muxer, {});
    graph.AddFilter(writer, {});

    // Input, output, and every stream of the splitter, before its input is connected. An input that cannot
    // be opened is told now with the system's reason, not later as a splitter without streams.
    std::shared_ptr<IFileSourceFilter> sourceFile;
    if (QueryInterface(source, &sourceFile).failed())
        return failure(E_NOINTERFACE);
    if (hr = sourceFile->Load(inputFile, nullptr); hr.failed())
        return failure(hr, {source.get()});
    if (link.windowEnd) {
        std::shared_ptr<ISourceWindow> window;
        if (QueryInterface(source, &window).failed())
            return failure(E_NOINTERFACE);
        if (hr = window->SetWindow(link.windowBegin, *link.windowEnd); hr.failed())
            return failure(hr, {source.get()});
    }
    std::shared_ptr<IFileSinkFilter> sinkFile;
    if (QueryInterface(writer, &sinkFile).failed())
        return failure(E_NOINTERFACE);
    if (hr = sinkFile->SetFileName(outputFile, nullptr); hr.failed())
        return failure(hr, {writer.get()});
    if (link.chain || !link.serials.empty()) {
        std::shared_ptr<IChainLinkSink> chainLink;
        if (QueryInterface(writer, &chainLink).failed())
            return failure(E_NOINTERFACE);
        chainLink->SetChainLink(link.chain, link.lastLink);
        chainLink->SetSerialNumbers(link.serials);
    }
    std::shared_ptr<IPropertyBag> properties;
    if (QueryInterface(splitter, &properties).failed())
        return failure(E_NOINTERFACE);
    if (hr = properties->Write(QStringLiteral("EnableAllStreams"), QVariant(1)); hr.failed())
        return failure(hr, {splitter.get()});
    if (!comments.isEmpty()) {
        std::shared_ptr<IPropertyBag> muxerProperties;
        if (QueryInterface(muxer, &muxerProperties).failed())
            return failure(E_NOINTERFACE);
        if (hr = muxerProperties->Write(QStringLiteral("Comments"), comments.set); hr.failed())
            return failure(hr, {muxer.get()});
        if (hr = muxerProperties->Write(QStringLiteral("RemoveComments"), comments.remove); hr.failed())
            return failure(hr, {muxer.get()});
    }

    // Source to splitter: the splitter reads the input's headers here and says why it refuses it.
    {
        const auto out = firstPin(source);
        const auto in = firstPin(splitter);
        if (!out || !in)
            return failure(VFW_E_NOT_CONNECTED);
        if (hr = graph.Connect(out, in); hr.failed())
            return failure(hr, {splitter.get(), source.get()});
    }

    // Each splitter output to the first multiplexer pin that takes it, the multiplexer's pins enumerated
    // afresh each time so that the input it adds after each connection is seen.
    int connected = 0;
    std::shared_ptr<IEnumPins> splitterPins;
    splitter->EnumPins(&splitterPins);
    std::shared_ptr<IPin> pin;
    unsigned fetched = 0;
    while (splitterPins && splitterPins->Next(1, &pin, &fetched) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        pin->QueryDirection(&direction);
        if (direction != PINDIR_OUTPUT)
            continue;
        bool accepted = false;
        std::shared_ptr<IEnumPins> muxerPins;
        muxer->EnumPins(&muxerPins);
        std::shared_ptr<IPin> candidate;
        while (muxerPins && muxerPins->Next(1, &candidate, &fetched) == S_OK) {
            if (graph.Connect(pin, candidate) == S_OK) {
                accepted = true;
                break;
            }
        }
        // A stream no input takes would be missing from the excerpt: refuse rather than lose it.
        if (!accepted)
            return failure(VFW_E_NO_ACCEPTABLE_TYPES, Texts::noMuxerInput(streamOf(pin)));
        ++connected;
    }
    if (connected == 0)
        return failure(VFW_E_UNSUPPORTED_STREAM, {splitter.get(), source.get()});

    // The multiplexer's output pin.
    std::shared_ptr<IPin> muxerOut;
    std::shared_ptr<IEnumPins> muxerPins;
    muxer->EnumPins(&muxerPins);
    while (muxerPins && muxerPins->Next(1, &pin, &fetched) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        pin->QueryDirection(&direction);
        if (direction == PINDIR_OUTPUT) {
            muxerOut = pin;
            break;
        }
    }
    if (!muxerOut)
        return failure(VFW_E_NOT_CONNECTED, Texts::noMuxerOutput());

    // Multiplexer to writer.
    {
        const auto in = firstPin(writer);
        if (!in)
            return failure(VFW_E_NOT_CONNECTED);
        if (hr = graph.Connect(muxerOut, in); hr.failed())
            return failure(hr, {writer.get(), muxer.get()});
    }

    // Seeking through the multiplexer's output, to the selection.
    if (QueryInterface(muxerOut, &holder.seeking).failed())
        return failure(E_NOINTERFACE);
    REFERENCE_TIME start = cutStart;
    REFERENCE_TIME stop = cutEnd;
    holder.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    return {};
}
