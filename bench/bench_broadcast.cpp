// SPDX-License-Identifier: MIT
// The broadcast against the plain loop it replaces: 8 receivers, nobody answers, so
// every receiver is called. Also counts heap allocations per broadcast.
#include "wenlocore/event.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// Counts calls to the replaced operator new below, from whichever thread makes them, hence atomic.
// It is never reset, so a reader takes the difference of two loads.
std::atomic<long> g_allocations{0};

class Receiver : public Wenlo::EventReceiver {
public:
    explicit Receiver(unsigned priority) : EventReceiver(priority) {}
    void* handleEvent(Wenlo::Event* e) override
    {
        benchmark::DoNotOptimize(e->type);
        ++count;
        return nullptr;
    }
    long count = 0;
};

// The same work behind a plain virtual call.
struct Handler {
    // Handlers are deleted through unique_ptr<Handler>, which needs a virtual destructor.
    virtual ~Handler() = default;
    virtual void* handle(Wenlo::Event* e) = 0;
};

struct PlainHandler : Handler {
    void* handle(Wenlo::Event* e) override
    {
        benchmark::DoNotOptimize(e->type);
        ++count;
        return nullptr;
    }
    long count = 0;
};

// A second kind, so the compiler cannot turn the loop's calls into direct ones.
struct OtherHandler : Handler {
    void* handle(Wenlo::Event* e) override
    {
        benchmark::DoNotOptimize(e->payload);
        ++count;
        return nullptr;
    }
    long count = 0;
};

std::unique_ptr<Handler> makeHandler(int kind)
{
    // BM_PlainLoop8 passes its argument plus 0 to 7; with the registered argument 0, only the last
    // of the eight handlers is an OtherHandler.
    if (kind == 7)
        return std::make_unique<OtherHandler>();
    return std::make_unique<PlainHandler>();
}

void BM_Broadcast8(benchmark::State& state)
{
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (unsigned i = 0; i < 8; ++i)
        receivers.push_back(std::make_unique<Receiver>(1000 + i * 10));
    // Read once the receivers exist, so building them and growing the vector stay out of the
    // count; 2000 allocations over 1000 iterations would report 2.
    const long before = g_allocations.load();
    for (auto _ : state) {
        Wenlo::Event e(0x4242);
        benchmark::DoNotOptimize(e.process());
    }
    state.counters["allocs_per_event"]
        = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_Broadcast8);

void BM_PlainLoop8(benchmark::State& state)
{
    std::vector<std::unique_ptr<Handler>> handlers;
    for (int i = 0; i < 8; ++i)
        handlers.push_back(makeHandler(int(state.range(0)) + i));
    for (auto _ : state) {
        Wenlo::Event e(0x4242);
        void* answer = nullptr;
        for (auto& h : handlers) {
            answer = h->handle(&e);
            // Both handler kinds return null, so the break is never taken, but the test stays part
            // of the measured cost.
            if (answer)
                break;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_PlainLoop8)->Arg(0);

} // namespace

void* operator new(std::size_t n)
{
    ++g_allocations;
    // malloc(0) may return null, which would look like exhaustion here, so a zero size asks for
    // one byte.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// Memory from the operator new above comes from malloc, so both delete forms must hand it to free.
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

BENCHMARK_MAIN();
