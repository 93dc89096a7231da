// Builds and reads 8 KiB of packet fields beside a memcpy of the same bytes.
//
// Each run fills 8 KiB with fields of one data size (argument: 16, 48, 128 or 512 bytes;
// requests carry texts, digests and the 33-byte machine identifier). Reading walks every
// field and copies its data out, as a receiver does (BM_WalkFields only walks, touching one
// byte of each field); the memcpy of the same bytes is the yardstick. The program ends by printing, for each size, the reading speed as a share of
// the memcpy speed (the target is at least 0.5).
#include "foundation/PacketFields.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBytes = 8 * 1024;
constexpr int kFieldSizes[] = {16, 48, 128, 512};

struct Packet {
    std::vector<unsigned char> payload = std::vector<unsigned char>(kBytes, 0x5A);
    std::vector<unsigned char> wire = std::vector<unsigned char>(kBytes);
    std::uint16_t used = 0;
    int fields = 0;
};

// Fills the wire buffer with fields of `size` bytes until the next one would not fit.
void Build(Packet& p, std::uint16_t size)
{
    CPacketBuilder builder(p.wire.data(), static_cast<std::uint16_t>(p.wire.size()));
    std::size_t from = 0;
    int n = 0;
    while (builder.AddField(p.payload.data() + from, size, static_cast<std::uint16_t>(n % 200 + 1))) {
        from += size;
        ++n;
    }
    p.used = builder.GetDataSize();
    p.fields = n;
}

const Packet& SharedPacket(int size)
{
    static std::map<int, Packet> packets;
    auto [it, added] = packets.try_emplace(size);
    if (added)
        Build(it->second, static_cast<std::uint16_t>(size));
    return it->second;
}

void BM_BuildFields(benchmark::State& state)
{
    Packet p;
    const auto size = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) {
        Build(p, size);
        benchmark::DoNotOptimize(p.wire.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * p.used);
    state.counters["fields"] = p.fields;
}

void BM_ReadFields(benchmark::State& state)
{
    const Packet& p = SharedPacket(static_cast<int>(state.range(0)));
    std::vector<unsigned char> out(kBytes);
    for (auto _ : state) {
        CPacketReader reader(p.wire.data(), p.used);
        FieldHead head;
        unsigned char* to = out.data();
        while (const void* data = reader.GetNextField(head)) {
            std::memcpy(to, data, head.wDataSize);
            to += head.wDataSize;
        }
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * p.used);
    state.counters["fields"] = p.fields;
}

void BM_WalkFields(benchmark::State& state)
{
    const Packet& p = SharedPacket(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CPacketReader reader(p.wire.data(), p.used);
        FieldHead head;
        unsigned sum = 0;
        while (const void* data = reader.GetNextField(head))
            sum += head.wDataType + *static_cast<const unsigned char*>(data);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * p.used);
}

void BM_Memcpy(benchmark::State& state)
{
    const Packet& p = SharedPacket(static_cast<int>(state.range(0)));
    std::vector<unsigned char> out(kBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), p.wire.data(), p.used);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * p.used);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int size : kFieldSizes)
        b->Arg(size);
}

BENCHMARK(BM_BuildFields)->Apply(Sizes);
BENCHMARK(BM_ReadFields)->Apply(Sizes);
BENCHMARK(BM_WalkFields)->Apply(Sizes);
BENCHMARK(BM_Memcpy)->Apply(Sizes);

// Prints the usual table and remembers the time per iteration of every run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                nanos[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> nanos;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nfield size | fields | read ns | memcpy ns | read speed / memcpy speed (target >= 0.50)\n");
    for (int size : kFieldSizes) {
        char readName[64];
        char copyName[64];
        std::snprintf(readName, sizeof(readName), "BM_ReadFields/%d", size);
        std::snprintf(copyName, sizeof(copyName), "BM_Memcpy/%d", size);
        const auto read = reporter.nanos.find(readName);
        const auto copy = reporter.nanos.find(copyName);
        if (read == reporter.nanos.end() || copy == reporter.nanos.end() || read->second <= 0)
            continue;
        const double share = copy->second / read->second;
        std::printf("%10d | %6d | %7.1f | %9.1f | %.2f %s\n", size, SharedPacket(size).fields,
                    read->second, copy->second, share, share >= 0.5 ? "met" : "NOT met");
    }
    return 0;
}
