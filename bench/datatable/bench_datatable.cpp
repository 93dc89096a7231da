// Loading a text data table of 20,000 rows and looking up 100,000 ids by key, beside the
// plain reading and splitting of the same file's lines and cells. Loading must stay within
// three times the plain read-and-split.
#include "foundation/DBCFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

namespace {

constexpr int kRows = 20000;
constexpr int kLookups = 100000;

// A table shaped like the item table: 15 columns of numbers and texts.
std::string MakeTable()
{
    std::string text = "INT\tSTRING\tINT\tINT\tINT\tSTRING\tINT\tINT\tFLOAT\tINT\tSTRING\tINT\tINT\tINT\tSTRING\n";
    text += "ID\tName\tType\tPrice\tLevel\tIcon\tA\tB\tRate\tC\tDesc\tD\tE\tF\tTip\n";
    std::mt19937 random(7);
    for (int row = 0; row < kRows; ++row) {
        const int id = row * 3 + 1;
        text += std::to_string(id) + "\t物品" + std::to_string(row) + "\t" + std::to_string(row % 9) + "\t" +
                std::to_string(random() % 100000) + "\t" + std::to_string(row % 60) + "\ticon_" +
                std::to_string(row % 200) + ".png\t" + std::to_string(random() % 1000) + "\t" +
                std::to_string(random() % 1000) + "\t" + std::to_string((random() % 1000) / 10.0) + "\t" +
                std::to_string(row % 4) + "\t这是一件用于测试的物品，编号" + std::to_string(row) + "\t0\t1\t2\t" +
                (row % 2 ? "可交易" : "不可交易") + "\n";
    }
    return text;
}

const std::string& TablePath()
{
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "tarnwick-bench-datatable.txt").string();
        std::ofstream(p, std::ios::binary) << MakeTable();
        return p;
    }();
    return path;
}

// The baseline: read the file and split it into lines and tab-separated cells.
std::size_t ReadAndSplit(const std::string& path)
{
    std::vector<char> data;
    ReadDataFile(path, data);
    std::string_view text(data.data(), data.size());
    std::vector<std::string_view> cells;
    std::size_t lines = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        cells.clear();
        std::size_t start = 0;
        for (;;) {
            std::size_t tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string_view::npos ? line.npos : tab - start));
            if (tab == std::string_view::npos)
                break;
            start = tab + 1;
        }
        lines += cells.size() > 0;
        pos = text.find_first_not_of("\r\n", end);
        if (pos == std::string_view::npos)
            break;
    }
    return lines;
}

void BM_ReadAndSplit(benchmark::State& state)
{
    const std::string& path = TablePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAndSplit(path));
}
BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMillisecond);

void BM_LoadTable(benchmark::State& state)
{
    const std::string& path = TablePath();
    for (auto _ : state) {
        CDBCFile table(3);
        if (!table.OpenFromFile(path, false) || table.GetRecordCount() != kRows)
            state.SkipWithError("table did not load");
        benchmark::DoNotOptimize(table.GetRecordCount());
    }
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond);

void BM_LookupByKey(benchmark::State& state)
{
    CDBCFile table(3);
    table.OpenFromFile(TablePath(), false);
    std::vector<std::int32_t> keys(kLookups);
    std::mt19937 random(11);
    for (auto& k : keys)
        k = static_cast<std::int32_t>(random() % (kRows * 3));  // about a third are present
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::int32_t k : keys)
            found += table.FindByKey(k) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_LookupByKey)->Unit(benchmark::kMicrosecond);

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The best of interleaved runs, so both see the same machine load.
    const std::string& path = TablePath();
    double split = 1e300;
    double load = 1e300;
    for (int round = 0; round < 30; ++round) {
        double start = NowMs();
        benchmark::DoNotOptimize(ReadAndSplit(path));
        split = std::min(split, NowMs() - start);
        start = NowMs();
        {
            CDBCFile table(3);
            table.OpenFromFile(path, false);
            benchmark::DoNotOptimize(table.GetRecordCount());
        }
        load = std::min(load, NowMs() - start);
    }
    std::printf("read-and-split %.3f ms, load %.3f ms, ratio %.2f (limit 3.00)\n", split, load, load / split);
    std::filesystem::remove(path);
    return load <= 3 * split ? 0 : 1;
}
