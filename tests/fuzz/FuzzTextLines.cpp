// The line splitter every text file goes through, checked against a plain model of its
// rule, and the file reader with a limit below and above the input's size.
#include "FuzzSupport.h"
#include "common/TextLines.h"

#include <string>
#include <string_view>
#include <vector>

using namespace telmora;
using namespace telmora::fuzzing;

namespace {

// The rule, spelled out: CR LF, CR and LF each end a line; an ended last line adds no
// empty line after it; no content, no line.
std::vector<std::string> ModelLines(std::string_view content) {
    if (content.empty()) return {};
    std::string text;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
        text += content[i] == '\r' ? '\n' : content[i];
    }
    if (text.back() == '\n') text.pop_back();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = SplitTextLines(content);
    FUZZ_CHECK(lines == ModelLines(content));
    for (const std::string& line : lines) {
        const std::string_view trimmed = TrimBlanks(line);
        FUZZ_CHECK(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '));
    }

    static MemoryFile file;
    const std::string& path = file.Hold(data, size);
    std::vector<std::string> read;
    std::string problem;
    FUZZ_CHECK(ReadTextLines(path, read, size, &problem) == FailureKind::None);
    FUZZ_CHECK(read == lines && problem.empty());
    if (size > 0) {
        FUZZ_CHECK(ReadTextLines(path, read, size - 1, &problem) == FailureKind::Other);
        FUZZ_CHECK(read.empty() && !problem.empty());
    }
    return 0;
}
