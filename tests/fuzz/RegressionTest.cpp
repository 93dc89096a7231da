// Every input that ever made a fuzz target fail, replayed through the same target code:
// regressions/NAME/FILE goes to the target NAME. An input whose fault waits for a mend made
// elsewhere has a FILE.pending beside it that says so; it is skipped with that reason.
// The seeds of each target (seeds/NAME/) are replayed too, so every target keeps working in
// this build whether or not the fuzzers are built.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPending = ".pending";

struct Input {
    std::string target;
    fs::path file;
};

// The files of every target's folder below `root`.
std::vector<Input> InputsBelow(const fs::path& root)
{
    std::vector<Input> inputs;
    if (!fs::is_directory(root))
        return inputs;
    for (const auto& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory())
            continue;
        for (const auto& file : fs::directory_iterator(folder.path())) {
            if (file.is_regular_file() && !file.path().string().ends_with(kPending))
                inputs.push_back({folder.path().filename().string(), file.path()});
        }
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.file < b.file; });
    return inputs;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Input> AllRegressions() { return InputsBelow(fs::path(TARNWICK_FUZZ_INPUTS) / "regressions"); }

std::vector<std::string> AllTargetsWithSeeds()
{
    std::vector<std::string> targets;
    for (const Input& input : InputsBelow(fs::path(TARNWICK_FUZZ_INPUTS) / "seeds")) {
        if (targets.empty() || targets.back() != input.target)
            targets.push_back(input.target);
    }
    return targets;
}

void Replay(const std::string& target, const fs::path& file)
{
    const fuzz::TargetFunction function = fuzz::FindTarget(target);
    ASSERT_NE(function, nullptr) << file.parent_path() << " names no fuzz target";
    SCOPED_TRACE(file.string());
    const std::string bytes = ReadAll(file);
    function(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

class FuzzRegression : public testing::TestWithParam<Input> {};

TEST_P(FuzzRegression, Replays)
{
    const Input& input = GetParam();
    const fs::path pending = input.file.string() + std::string(kPending);
    if (fs::exists(pending))
        GTEST_SKIP() << ReadAll(pending);
    Replay(input.target, input.file);
}

std::string InputName(const testing::TestParamInfo<Input>& info)
{
    std::string name = info.param.target + "_" + info.param.file.filename().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// Here the targets share one process: a widget application made before any of them runs
// serves those that draw (the picture and markup readers) and those that open dialogs.
class WidgetApplication : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_fuzz_regressions";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QApplication(argc, argv);
    }
};
[[maybe_unused]] testing::Environment* const kWidgetApplication =
    testing::AddGlobalTestEnvironment(new WidgetApplication);

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, testing::ValuesIn(AllRegressions()), InputName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

class FuzzSeeds : public testing::TestWithParam<std::string> {};

TEST_P(FuzzSeeds, Replay)
{
    for (const Input& input : InputsBelow(fs::path(TARNWICK_FUZZ_INPUTS) / "seeds")) {
        if (input.target == GetParam())
            Replay(input.target, input.file);
    }
}

TEST(FuzzTargets, EachHasSeeds)
{
    const std::vector<std::string> withSeeds = AllTargetsWithSeeds();
    for (const std::string& name : fuzz::TargetNames())
        EXPECT_TRUE(std::find(withSeeds.begin(), withSeeds.end(), name) != withSeeds.end())
            << "seeds/" << name << " is empty (tests/fuzz/make-seeds)";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzSeeds, testing::ValuesIn(AllTargetsWithSeeds()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
