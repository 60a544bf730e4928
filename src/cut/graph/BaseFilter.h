#pragma once

// Building blocks of the filters: a pin that handles connecting, a filter that owns pins, and a pin
// enumerator over a snapshot (a fresh enumeration sees pins added since).

#include "cut/graph/Interfaces.h"

#include <mutex>
#include <vector>

class BaseFilter;

class BasePin : public virtual IPin {
public:
    BasePin(BaseFilter *owner, PIN_DIRECTION direction, QString id);

    HResult Connect(const std::shared_ptr<IPin> &receivePin, const AM_MEDIA_TYPE *mt) override;
    HResult ReceiveConnection(const std::shared_ptr<IPin> &connector, const AM_MEDIA_TYPE &mt) override;
    HResult Disconnect() override;
    HResult ConnectedTo(std::shared_ptr<IPin> *pin) override;
    HResult ConnectionMediaType(AM_MEDIA_TYPE *mt) override;
    HResult QueryDirection(PIN_DIRECTION *dir) override;
    HResult QueryId(QString *id) override;
    HResult NewSegment(const SegmentInfo &segment) override;
    HResult EndOfStream() override;

    bool isConnected() const;
    std::shared_ptr<IPin> connected() const;
    const AM_MEDIA_TYPE &mediaType() const { return m_mediaType; }
    // The owning filter forgets its pins when it is destroyed; a pin held beyond that answers E_UNEXPECTED.
    void detach();

protected:
    // The type an output pin offers.
    virtual HResult proposedMediaType(AM_MEDIA_TYPE *mt);
    // Whether an input pin accepts `mt` from `connector`.
    virtual HResult checkConnection(const std::shared_ptr<IPin> &connector, const AM_MEDIA_TYPE &mt);
    // Called on both sides once the connection stands; a failure undoes it.
    virtual HResult completeConnect(const std::shared_ptr<IPin> &peer);
    virtual void breakConnect() {}

    BaseFilter *owner() const { return m_owner; }
    PIN_DIRECTION m_direction;
    QString m_id;
    mutable std::mutex m_mutex;

private:
    BaseFilter *m_owner;
    std::weak_ptr<IPin> m_connected;
    AM_MEDIA_TYPE m_mediaType;
};

class BaseFilter : public virtual IBaseFilter {
public:
    BaseFilter();
    ~BaseFilter() override;

    HResult EnumPins(std::shared_ptr<IEnumPins> *pins) override;
    HResult JoinFilterGraph(IFilterGraphSite *graph, const QString &name) override;
    HResult Pause() override { return S_OK; }
    HResult Stop() override { return S_OK; }
    QString ErrorText() const override;

    std::vector<std::shared_ptr<IPin>> pins() const;
    IFilterGraphSite *graph() const { return m_graph; }
    // The graph's stop as a token (one that never stops outside a graph).
    std::stop_token stopToken() const { return m_graph ? m_graph->stopToken() : std::stop_token(); }
    // Keeps `message` as ErrorText() and returns hr. A message is about the filter's file (failureFile()) and
    // names it.
    HResult fail(HResult hr, const QString &message);
    // fail() and, while streaming, the graph's error event.
    HResult failStreaming(HResult hr, const QString &message);

    // The file this filter's failures are about: the file source's and the writer's own, and for a filter
    // between them the file its data comes from, taken from the filter upstream when its input is connected.
    QString failureFile() const;
    void setFailureFile(const QString &fileName);

protected:
    void addPin(std::shared_ptr<BasePin> pin);
    void removePins();

private:
    mutable std::mutex m_pinsMutex;
    std::vector<std::shared_ptr<BasePin>> m_pins;
    IFilterGraphSite *m_graph = nullptr;
    QString m_name;
    mutable std::mutex m_errorMutex;
    QString m_errorText;
    QString m_failureFile;
};
