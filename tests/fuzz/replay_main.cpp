// Runs the fuzz target once on each input file, without libFuzzer: the checked-in seeds
// are replayed by any compiler's build. Arguments are files, or directories whose files
// are all replayed, in name order. The target aborts on an input it finds wrong; the
// name of that input is the last one written before.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << file.string() << '\n';
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::cout << file.string() << " (" << bytes.size() << " bytes)\n" << std::flush;
    // The target takes the bytes as unsigned; copy them so that no cast is needed.
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path argument(argv[i]);  // NOLINT(*-pointer-arithmetic)
        std::error_code error;
        if (std::filesystem::is_directory(argument, error)) {
            std::vector<std::filesystem::path> found;
            for (const auto& entry : std::filesystem::directory_iterator(argument)) {
                if (entry.is_regular_file()) {
                    found.push_back(entry.path());
                }
            }
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(argument);
        }
    }
    if (files.empty()) {
        std::cerr << "usage: merge_sort_fuzz_replay FILE|DIRECTORY...: no input to replay\n";
        return 2;
    }
    std::size_t replayed = 0;
    for (const auto& file : files) {
        if (!replay(file)) {
            return 1;
        }
        ++replayed;
    }
    std::cout << "replayed " << replayed << " inputs, all as expected\n";
    return 0;
}
