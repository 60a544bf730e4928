#include "cut/CutGraph.h"

#include "core/Texts.h"
#include "cut/graph/ClassRegistry.h"
#include "cut/ogg/StreamKinds.h"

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
                             REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd)
{
    // The graph, then the four filters in order.
    HResult hr = CoCreateInstance(CLSID_FilterGraph, &holder.graph);
    if (hr.failed())
        return failure(hr);
    std::shared_ptr<IBaseFilter> source, splitter, muxer, writer;
    if (hr = CoCreateInstance(CLSID_AsyncReader, &source); hr.failed())
        return failure(hr);
    if (hr = CoCreateInstance(CLSID_OggSplitter, &splitter); hr.failed())
        return failure(hr);
    if (hr = CoCreateInstance(CLSID_OggMuxer, &muxer); hr.failed())
        return failure(hr);
    if (hr = CoCreateInstance(CLSID_FileWriter, &writer); hr.failed())
        return failure(hr);

    // Add them; the results are not checked.
    IGraphBuilder &graph = *holder.graph;
    graph.AddFilter(source, {});
    graph.AddFilter(splitter, {});
    graph.AddFilter(muxer, {});
    graph.AddFilter(writer, {});

    // Input, output, and every stream of the splitter, before its input is connected.
    std::shared_ptr<IFileSourceFilter> sourceFile;
    if (QueryInterface(source, &sourceFile).failed())
        return failure(E_NOINTERFACE);
    sourceFile->Load(inputFile, nullptr);
    std::shared_ptr<IFileSinkFilter> sinkFile;
    if (QueryInterface(writer, &sinkFile).failed())
        return failure(E_NOINTERFACE);
    sinkFile->SetFileName(outputFile, nullptr);
    std::shared_ptr<IPropertyBag> properties;
    if (QueryInterface(splitter, &properties).failed())
        return failure(E_NOINTERFACE);
    properties->Write(QStringLiteral("EnableAllStreams"), QVariant(1));

    // Source to splitter.
    if (auto out = firstPin(source), in = firstPin(splitter); out && in)
        graph.Connect(out, in);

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
    if (connected == 0) {
        // The splitter offers nothing when its input was refused: say why (no file, not Ogg, a stream that
        // cannot be cut, ...).
        QString reason = splitter->ErrorText();
        if (reason.isEmpty())
            reason = source->ErrorText();
        return failure(VFW_E_UNSUPPORTED_STREAM, reason);
    }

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
    if (auto in = firstPin(writer))
        graph.Connect(muxerOut, in);

    // Seeking through the multiplexer's output, to the selection.
    if (QueryInterface(muxerOut, &holder.seeking).failed())
        return failure(E_NOINTERFACE);
    REFERENCE_TIME start = cutStart;
    REFERENCE_TIME stop = cutEnd;
    holder.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    return {};
}

QString cutGraphErrorText(const CutGraphHolder &holder, HResult hr)
{
    std::shared_ptr<IMediaEventEx> events;
    if (holder.graph && QueryInterface(holder.graph, &events).succeeded()) {
        const QString text = events->lastErrorMessage();
        if (!text.isEmpty())
            return text;
    }
    return messageForHResult(hr);
}
