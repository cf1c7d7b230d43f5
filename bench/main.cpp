// The benchmark program: OpenCV on one thread (the plugin runs on its host's
// thread and starts none), and the build and kernel level in the run's context.
#include <benchmark/benchmark.h>

#include <string>

#include <opencv2/core.hpp>

#include "bench/bench_picture.h"
#include "pixels/cpu_level.h"

int RegisterRows(const BenchRow* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        for (int peer = 0; peer < 2; ++peer) {
            BenchFunction function = peer ? rows[i].peer : rows[i].ours;
            if (!function) continue;
            std::string name = std::string(rows[i].row) + (peer ? "/peer" : "/ours");
            benchmark::RegisterBenchmark(name.c_str(), function)->Args({4096, 3072})->Args({640, 480});
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::AddCustomContext("qvx_build", sizeof(void*) == 8 ? "x86-64" : "i686 (the shipped DLL's flags)");
    benchmark::AddCustomContext("qvx_kernels", std::string(CpuLevelName(KernelLevel())) + " (processor: " +
                                                   CpuLevelName(DetectedCpuLevel()) + ")");
    benchmark::AddCustomContext("qvx_peer", "OpenCV " CV_VERSION ", " + std::to_string(cv::getNumThreads()) +
                                                " thread");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
