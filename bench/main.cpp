// The benchmarks register the game as the game binary does, once, before any benchmark runs.
#include <benchmark/benchmark.h>

#include "content/KodravaGame.h"

int main(int argc, char** argv) {
    kd::content::RegisterKodravaGame();
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
