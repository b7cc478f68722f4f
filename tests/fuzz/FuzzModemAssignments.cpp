// sat_app.ini: split into fields and checked by the "check sat_app.ini file" action.
#include "FuzzSupport.h"
#include "common/TextLines.h"
#include "config/ModemAssignments.h"

#include <QFile>

using namespace telmora;
using namespace telmora::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    // Each line is checked on its own against the semicolon count.
    for (const std::string& line : SplitTextLines(content)) {
        const std::vector<std::string_view> fields = SplitAssignmentFields(line);
        std::size_t delimiters = 0;
        for (const char c : line)
            delimiters += c == ';';
        // A line with n semicolons yields n+1 fields, so empty fields between adjacent semicolons
        // still count; only an empty line yields no fields.
        FUZZ_CHECK(line.empty() ? fields.empty() : fields.size() == delimiters + 1);
        if (fields.size() > ModemAssignmentFields::Name) AssignmentName(fields[0]);
        if (fields.size() > ModemAssignmentFields::Program)
            AssignmentProgramPath(fields[ModemAssignmentFields::Program]);
    }

    // The one memfd is reused for every input. The checker opens it by path, and QuietView
    // discards everything the check reports.
    static MemoryFile file;
    QuietView view;
    CheckModemAssignments(QFile::decodeName(QByteArray::fromStdString(file.Hold(data, size))),
                          view);
    return 0;
}
