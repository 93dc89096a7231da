// Loading a text data table of 20,000 rows and looking up 100,000 ids by key, beside the
// plain reading and splitting of the same file's lines and cells. Loading must stay within
// three times the plain read-and-split.
//
// Damaged tables of 1 MB and 16 MB (a type line of thousands of columns followed by short
// lines that would each be padded to every column; sound wide rows, then such lines) are
// refused: the time to refuse, beside splitting the same text, and the most memory the
// refusal takes beyond the text, beside the text's size. Refusing must stay within three
// times the split and take no more memory than the text itself.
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

// Splits a text into lines and tab-separated cells; the number of lines with cells.
std::size_t Split(std::string_view text)
{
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

// The baseline: read the file and split it into lines and tab-separated cells.
std::size_t ReadAndSplit(const std::string& path)
{
    std::vector<char> data;
    ReadDataFile(path, data);
    return Split(std::string_view(data.data(), data.size()));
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

// A field of /proc/self/status in KB ("VmRSS", "VmHWM"), or -1.
long StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

// Sets the peak resident memory (VmHWM) back to the memory resident now.
bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// A damaged table of about `bytes`: a type line of `columns` columns, `soundShare` of the
// text in rows that fill every column, the rest short lines of a key alone.
std::string DamagedTable(std::size_t bytes, int columns, double soundShare)
{
    std::string text;
    text.reserve(bytes + 64 * 1024);
    for (int c = 0; c < columns; ++c)
        text += "INT\t";
    text += "\nkey\n";
    std::string row;
    for (int c = 1; c < columns; ++c)
        row += "1\t";
    row += "1\n";
    while (text.size() + row.size() <= static_cast<std::size_t>(bytes * soundShare))
        text += row;
    while (text.size() < bytes)
        text += "7\n";
    return text;
}

// Refuses each damaged table: false when one loads, or refusing takes more than three times
// the split or more memory than the text.
bool RefuseDamagedTables()
{
    const struct {
        const char* name;
        int columns;
        double soundShare;
    } shapes[] = {
        {"2500 columns, short lines", 2500, 0.0},
        {"1000 columns, half sound rows, then short lines", 1000, 0.5},
    };
    bool ok = true;
    for (const std::size_t megabytes : {1u, 16u}) {
        for (const auto& shape : shapes) {
            const std::string text = DamagedTable(megabytes << 20, shape.columns, shape.soundShare);
            double split = 1e300;
            double refuse = 1e300;
            long extraKb = 0;
            bool refused = true;
            for (int round = 0; round < 5; ++round) {
                double start = NowMs();
                benchmark::DoNotOptimize(Split(text));
                split = std::min(split, NowMs() - start);
                const bool peak = ResetPeakMemory();
                const long before = StatusKb("VmRSS");
                start = NowMs();
                {
                    CDBCFile table(3);
                    refused = refused && !table.OpenFromMemory(text.data(), text.data() + text.size(), "damaged.txt");
                }
                refuse = std::min(refuse, NowMs() - start);
                if (peak && before >= 0)
                    extraKb = std::max(extraKb, StatusKb("VmHWM") - before);
            }
            const long textKb = static_cast<long>(text.size() >> 10);
            std::printf("damaged %2zu MB (%s): refused %s in %.3f ms (split %.3f ms), memory beyond the text "
                        "%ld KB (text %ld KB)\n",
                        megabytes, shape.name, refused ? "yes" : "NO", refuse, split, extraKb, textKb);
            ok = ok && refused && refuse <= 3 * split && extraKb <= textKb;
        }
    }
    return ok;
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
    const bool damagedRefused = RefuseDamagedTables();
    return load <= 3 * split && damagedRefused ? 0 : 1;
}
