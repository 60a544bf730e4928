/*
 * Wraps a real FileWriter so that the thread delivering samples can be blocked at a chosen sample.
 * HoldingWriter takes the writer's first pin at construction, puts a HoldingPin in front of it and
 * hands out only that one through OnePinEnum, so a graph connects to the wrapper while the other
 * calls are forwarded. JoinFilterGraph gives the pin the site it polls for a stop request, so
 * joining has to come before a hold can take effect. The test and the pin share a HoldControl,
 * which must outlive the writer.
 */
#pragma once

// A file writer for the window's tests that keeps a cut running until the test stops it.

#include "cut/filters/FileWriter.h"
#include "cut/graph/Interfaces.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

namespace TestSupport {

// A file writer whose input passes each sample on to the real writer; after `holdAfter` samples it holds
// the stream until the graph is asked to stop. This keeps a cut running for as long as a test needs.
struct HoldControl {
    // Counts samples after the real writer has had them, whatever it returned.
    std::atomic<int> received{0};
    // At the default the hold is practically off. With 3, the third Receive passes its sample on
    // and then blocks.
    std::atomic<int> holdAfter{std::numeric_limits<int>::max()};
};

class HoldingPin final : public IPin, public IMemInputPin {
public:
    HoldingPin(std::shared_ptr<IPin> pin, HoldControl *control)
        : m_pin(std::move(pin))
        , m_control(control)
    {
        // Receive calls through this pointer without a check, so the wrapped pin must offer
        // IMemInputPin.
        QueryInterface(m_pin, &m_memory);
    }
    // Not owned. While it is null, Receive does not wait, even past holdAfter.
    IFilterGraphSite *site = nullptr;

    HResult Connect(const std::shared_ptr<IPin> &p, const AM_MEDIA_TYPE *mt) override { return m_pin->Connect(p, mt); }
    HResult ReceiveConnection(const std::shared_ptr<IPin> &c, const AM_MEDIA_TYPE &mt) override
    {
        return m_pin->ReceiveConnection(c, mt);
    }
    HResult Disconnect() override { return m_pin->Disconnect(); }
    HResult ConnectedTo(std::shared_ptr<IPin> *p) override { return m_pin->ConnectedTo(p); }
    HResult ConnectionMediaType(AM_MEDIA_TYPE *mt) override { return m_pin->ConnectionMediaType(mt); }
    HResult QueryDirection(PIN_DIRECTION *d) override { return m_pin->QueryDirection(d); }
    HResult QueryId(QString *id) override { return m_pin->QueryId(id); }
    HResult NewSegment(const SegmentInfo &s) override { return m_pin->NewSegment(s); }
    HResult EndOfStream() override { return m_pin->EndOfStream(); }
    HResult Receive(const MediaSample &sample) override
    {
        const HResult hr = m_memory->Receive(sample);
        // Counted after the sample is passed on, so the sample that starts the hold has already
        // reached the writer. Once a stop is requested, later samples go straight through.
        if (++m_control->received >= m_control->holdAfter) {
            while (site && !site->StopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return hr;
    }

private:
    std::shared_ptr<IPin> m_pin;
    std::shared_ptr<IMemInputPin> m_memory;
    HoldControl *m_control;
};

class OnePinEnum final : public IEnumPins {
public:
    explicit OnePinEnum(std::shared_ptr<IPin> pin)
        : m_pin(std::move(pin))
    {
    }
    // S_OK means as many pins as were asked for: Next(1) gives the pin once, then S_FALSE with 0
    // fetched; a first Next(2) gives one pin and S_FALSE.
    HResult Next(unsigned count, std::shared_ptr<IPin> *pins, unsigned *fetched) override
    {
        unsigned n = 0;
        if (count > 0 && !m_done) {
            pins[0] = m_pin;
            m_done = true;
            n = 1;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HResult Skip(unsigned count) override
    {
        if (count > 0)
            m_done = true;
        return S_OK;
    }
    HResult Reset() override
    {
        m_done = false;
        return S_OK;
    }

private:
    std::shared_ptr<IPin> m_pin;
    bool m_done = false;
};

class HoldingWriter final : public IBaseFilter, public IFileSinkFilter {
public:
    explicit HoldingWriter(HoldControl *control)
        : m_writer(std::make_shared<FileWriter>())
    {
        std::shared_ptr<IEnumPins> pins;
        m_writer->EnumPins(&pins);
        std::shared_ptr<IPin> pin;
        unsigned fetched = 0;
        pins->Next(1, &pin, &fetched);
        m_pin = std::make_shared<HoldingPin>(pin, control);
    }
    HResult EnumPins(std::shared_ptr<IEnumPins> *pins) override
    {
        *pins = std::make_shared<OnePinEnum>(m_pin);
        return S_OK;
    }
    HResult JoinFilterGraph(IFilterGraphSite *graph, const QString &name) override
    {
        // The pin gets the same pointer as the writer, so a null graph also turns the hold off.
        m_pin->site = graph;
        return m_writer->JoinFilterGraph(graph, name);
    }
    HResult Pause() override { return m_writer->Pause(); }
    HResult Stop() override { return m_writer->Stop(); }
    QString ErrorText() const override { return m_writer->ErrorText(); }
    HResult SetFileName(const QString &f, const AM_MEDIA_TYPE *mt) override { return m_writer->SetFileName(f, mt); }
    HResult GetCurFile(QString *f) override { return m_writer->GetCurFile(f); }

private:
    std::shared_ptr<FileWriter> m_writer;
    std::shared_ptr<HoldingPin> m_pin;
};

} // namespace TestSupport
