// The ads' connectivity check as the ads manager runs it every few seconds: one GET of the local
// "/generate_204" endpoint, awaited to its end. Reports the heap allocations of one request, on
// the calling thread and the HTTP client's together (libcurl's own go through malloc and are
// not counted). /0 makes a fresh request each time, /1 asks the same one again (Http::GetInto,
// as the ads manager does). Budget: 0 once the first request has sized the buffers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/ads/LocalConnectivity.h"
#include "platform/net/Http.h"
#include "platform/scene/FrameTimings.h"

namespace {
using namespace kd;

void BM_ConnectivityCheck(benchmark::State& state) {
    const std::string url = ads::LocalConnectivity::Url();
    if (url.empty()) {
        state.SkipWithError("no local endpoint");
        return;
    }
    std::shared_ptr<HttpRequest> request;
    const bool reuse = state.range(0) != 0;
    auto once = [&] {
        if (!reuse || !Http::GetInto(request, url, 2)) request = Http::Get(url, 2);
        while (!request->isDone()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    };
    once();  // starts the client
    std::uint64_t allocs = 0, requests = 0, failed = 0;
    for (auto _ : state) {
        const auto a0 = AllocationCount();
        once();
        const auto a1 = AllocationCount();
        if (a0 && a1) allocs += *a1 - *a0;
        ++requests;
        if (request->responseCode() != 204) ++failed;
    }
    state.counters["allocs_per_request"] = static_cast<double>(allocs) / static_cast<double>(requests);
    state.counters["failed"] = static_cast<double>(failed);
    Http::Shutdown();
    ads::LocalConnectivity::Stop();
}
BENCHMARK(BM_ConnectivityCheck)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
