/*
 * Implements the handshake that joins two pins, and the pin list, failure text and graph link that
 * filters share. An output pin's Connect settles the media type and calls ReceiveConnection on the
 * input pin, so the input side is complete before the output side records its peer. Each pin
 * refers to its peer weakly and to its filter by a raw pointer that the filter clears when it
 * drops its pins. The file that failures are about passes downstream as pins connect, so that
 * later messages can name it.
 */
#include "cut/graph/BaseFilter.h"

#include "core/FileNames.h"

namespace {
class PinEnumerator : public IEnumPins {
public:
    explicit PinEnumerator(std::vector<std::shared_ptr<IPin>> pins)
        : m_pins(std::move(pins))
    {
    }
    HResult Next(unsigned count, std::shared_ptr<IPin> *pins, unsigned *fetched) override
    {
        if (!pins)
            return E_POINTER;
        // With 3 pins left and a count of 5, this hands out 3, sets fetched to 3 and returns
        // S_FALSE; S_OK means the full count was delivered.
        unsigned n = 0;
        while (n < count && m_next < m_pins.size())
            pins[n++] = m_pins[m_next++];
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HResult Skip(unsigned count) override
    {
        m_next = std::min(m_pins.size(), m_next + count);
        return m_next < m_pins.size() ? S_OK : S_FALSE;
    }
    HResult Reset() override
    {
        m_next = 0;
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<IPin>> m_pins;
    std::size_t m_next = 0;
};
} // namespace

BasePin::BasePin(BaseFilter *owner, PIN_DIRECTION direction, QString id)
    : m_direction(direction)
    , m_id(std::move(id))
    , m_owner(owner)
{
}

void BasePin::detach()
{
    std::lock_guard lock(m_mutex);
    m_owner = nullptr;
}

bool BasePin::isConnected() const
{
    // The peer is held weakly, so a peer that was destroyed counts as not connected even though
    // nobody called Disconnect.
    std::lock_guard lock(m_mutex);
    return !m_connected.expired();
}

std::shared_ptr<IPin> BasePin::connected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected.lock();
}

HResult BasePin::Connect(const std::shared_ptr<IPin> &receivePin, const AM_MEDIA_TYPE *mt)
{
    if (!receivePin)
        return E_POINTER;
    if (m_direction != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    if (!m_owner)
        return E_UNEXPECTED;
    if (isConnected())
        return VFW_E_ALREADY_CONNECTED;
    // Starts as the wrong direction, so a peer that leaves it unset is refused.
    PIN_DIRECTION peerDirection = PINDIR_OUTPUT;
    receivePin->QueryDirection(&peerDirection);
    if (peerDirection != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    AM_MEDIA_TYPE type;
    // A type without a major type counts as none given, and the pin's own proposal is used
    // instead.
    if (mt && mt->majortype != MajorType::None) {
        type = *mt;
    } else {
        const HResult hr = proposedMediaType(&type);
        if (hr.failed())
            return hr;
    }
    auto self = std::dynamic_pointer_cast<IPin>(shared_from_this());
    HResult hr = receivePin->ReceiveConnection(self, type);
    if (hr.failed())
        return hr;
    {
        // The lock covers just the two fields. completeConnect runs after it is released, because
        // an override that calls connected() or isConnected() would otherwise deadlock on the same
        // mutex.
        std::lock_guard lock(m_mutex);
        m_connected = receivePin;
        m_mediaType = type;
    }
    hr = completeConnect(receivePin);
    if (hr.failed()) {
        // The input pin already finished its side within ReceiveConnection, and Disconnect clears
        // one pin without reaching its peer, so both ends are undone here.
        receivePin->Disconnect();
        Disconnect();
        return hr;
    }
    return S_OK;
}

HResult BasePin::ReceiveConnection(const std::shared_ptr<IPin> &connector, const AM_MEDIA_TYPE &mt)
{
    if (!connector)
        return E_POINTER;
    if (m_direction != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    if (!m_owner)
        return E_UNEXPECTED;
    if (isConnected())
        return VFW_E_ALREADY_CONNECTED;
    // What goes wrong with data from upstream is about the file it comes from, also while connecting.
    if (const auto upstream = std::dynamic_pointer_cast<BasePin>(connector); upstream && upstream->m_owner
        && m_owner->failureFile().isEmpty()) {
        // The upstream filter's failure file comes first, then the current file if that filter is
        // a file source. It is taken while this filter has none, so with several inputs the first
        // one that yields a name decides.
        QString file = upstream->m_owner->failureFile();
        if (auto *source = dynamic_cast<IFileSourceFilter *>(upstream->m_owner); source && file.isEmpty())
            source->GetCurFile(&file);
        m_owner->setFailureFile(file);
    }
    HResult hr = checkConnection(connector, mt);
    if (hr.failed())
        return hr;
    {
        std::lock_guard lock(m_mutex);
        m_connected = connector;
        m_mediaType = mt;
    }
    hr = completeConnect(connector);
    if (hr.failed()) {
        // Clearing this side is enough: a connecting BasePin stores the connection after this call
        // has succeeded.
        Disconnect();
        return hr;
    }
    return S_OK;
}

HResult BasePin::Disconnect()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_connected.expired())
            return S_FALSE;
        m_connected.reset();
        m_mediaType = {};
    }
    // Runs after the fields are cleared and the lock is released, so an override already sees the
    // pin as unconnected.
    breakConnect();
    return S_OK;
}

HResult BasePin::ConnectedTo(std::shared_ptr<IPin> *pin)
{
    if (!pin)
        return E_POINTER;
    *pin = connected();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

HResult BasePin::ConnectionMediaType(AM_MEDIA_TYPE *mt)
{
    if (!mt)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_connected.expired())
        return VFW_E_NOT_CONNECTED;
    *mt = m_mediaType;
    return S_OK;
}

HResult BasePin::QueryDirection(PIN_DIRECTION *dir)
{
    if (!dir)
        return E_POINTER;
    *dir = m_direction;
    return S_OK;
}

HResult BasePin::QueryId(QString *id)
{
    if (!id)
        return E_POINTER;
    *id = m_id;
    return S_OK;
}

HResult BasePin::NewSegment(const SegmentInfo &)
{
    return S_OK;
}

HResult BasePin::EndOfStream()
{
    return S_OK;
}

// Without an override, an output pin connects only with a type given by the caller.
HResult BasePin::proposedMediaType(AM_MEDIA_TYPE *)
{
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

// Refuses every type, so an input pin has to override this to be connectable.
HResult BasePin::checkConnection(const std::shared_ptr<IPin> &, const AM_MEDIA_TYPE &)
{
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HResult BasePin::completeConnect(const std::shared_ptr<IPin> &)
{
    return S_OK;
}

BaseFilter::BaseFilter() = default;

BaseFilter::~BaseFilter()
{
    removePins();
}

HResult BaseFilter::EnumPins(std::shared_ptr<IEnumPins> *pins)
{
    if (!pins)
        return E_POINTER;
    *pins = std::make_shared<PinEnumerator>(this->pins());
    return S_OK;
}

HResult BaseFilter::JoinFilterGraph(IFilterGraphSite *graph, const QString &name)
{
    // Not owned: the graph calls this again with null when it is destroyed, so a filter may
    // outlive it.
    m_graph = graph;
    m_name = name;
    return S_OK;
}

QString BaseFilter::ErrorText() const
{
    std::lock_guard lock(m_errorMutex);
    return m_errorText;
}

std::vector<std::shared_ptr<IPin>> BaseFilter::pins() const
{
    std::lock_guard lock(m_pinsMutex);
    return {m_pins.begin(), m_pins.end()};
}

HResult BaseFilter::fail(HResult hr, const QString &message)
{
    std::lock_guard lock(m_errorMutex);
    m_errorText = messageAboutFile(m_failureFile, message);
    return hr;
}

HResult BaseFilter::failStreaming(HResult hr, const QString &message)
{
    QString text;
    {
        std::lock_guard lock(m_errorMutex);
        // The text is copied out so that the graph is called without m_errorMutex held. Outside a
        // graph the message is just kept for ErrorText().
        text = messageAboutFile(m_failureFile, message);
        m_errorText = text;
    }
    if (m_graph)
        m_graph->ReportError(hr, text);
    return hr;
}

QString BaseFilter::failureFile() const
{
    std::lock_guard lock(m_errorMutex);
    return m_failureFile;
}

void BaseFilter::setFailureFile(const QString &fileName)
{
    std::lock_guard lock(m_errorMutex);
    m_failureFile = fileName;
}

void BaseFilter::addPin(std::shared_ptr<BasePin> pin)
{
    std::lock_guard lock(m_pinsMutex);
    m_pins.push_back(std::move(pin));
}

void BaseFilter::removePins()
{
    std::vector<std::shared_ptr<BasePin>> pins;
    {
        // The list is swapped out under the lock and the pins are detached after it, so
        // m_pinsMutex is never held while a pin's own mutex is taken.
        std::lock_guard lock(m_pinsMutex);
        pins.swap(m_pins);
    }
    for (auto &pin : pins)
        pin->detach();
}
