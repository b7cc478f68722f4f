/*
 * Rewrites an element file with downloaded element sets, matched by catalogue number.
 * ReadElementFileText loads the lines and the file's line end, MergeElementSets edits the lines in
 * memory, and JoinElementFileText writes them back with the same line end. The merge locates each
 * satellite's lines, picks the newest download per number, and updates matching records. It then
 * appends the downloads whose numbers the file lacks.
 */
#include "catalogue/ElementMerge.h"

#include "catalogue/CatalogueNumber.h"
#include "catalogue/SatelliteTable.h"
#include "common/RegularFile.h"
#include "common/TextLines.h"

#include <cerrno>
#include <unordered_map>

namespace telmora {

namespace {

enum class LineKind { Line1, Line2, Name, Blank };

// The same classification as the element file reader's.
LineKind Classify(const std::string& line) {
    if (line.size() >= 2 && line[1] == ' ') {
        if (line[0] == '1') return LineKind::Line1;
        if (line[0] == '2') return LineKind::Line2;
    }
    return TrimBlanks(line).empty() ? LineKind::Blank : LineKind::Name;
}

// A satellite of the file: where its lines are (-1: absent).
struct FileRecord {
    long nameLine = -1, line1 = -1, line2 = -1;
};

std::vector<FileRecord> FindRecords(const std::vector<std::string>& lines) {
    std::vector<FileRecord> records;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineKind kind = Classify(lines[i]);
        const long index = static_cast<long>(i);
        if (kind == LineKind::Name) {
            records.push_back(FileRecord{index, -1, -1});
        } else if (records.empty() || kind == LineKind::Blank) {
            continue; // element lines before the first name belong to no satellite
        } else if (kind == LineKind::Line1) {
            records.back().line1 = index; // a later line of the same kind wins, as when reading
        } else {
            records.back().line2 = index;
        }
    }
    return records;
}

int CatalogueNumberOf(const std::vector<std::string>& lines, const FileRecord& record) {
    for (const long index : {record.line1, record.line2}) {
        if (index < 0 || lines[static_cast<std::size_t>(index)].size() < 7) continue;
        const int number = DecodeCatalogueNumber(
            std::string_view(lines[static_cast<std::size_t>(index)]).substr(2, 5));
        if (number >= 0) return number;
    }
    return -1;
}

// The newest download of each catalogue number.
std::unordered_map<int, const ElementSet*>
NewestByNumber(const std::vector<ElementSet>& downloads) {
    std::unordered_map<int, const ElementSet*> newest;
    newest.reserve(downloads.size());
    for (const ElementSet& set : downloads) {
        auto [it, inserted] = newest.emplace(set.catalogueNumber, &set);
        // Only a strictly newer epoch replaces an entry, so among downloads with equal epochs the
        // first one stays. The pointers refer into downloads, which must outlive the map.
        if (!inserted && set.epochKey > it->second->epochKey) it->second = &set;
    }
    return newest;
}

} // namespace

int ReadElementFileText(const std::string& path, ElementFileText& text) {
    // The reset comes first, so a failed read returns empty lines and the CR LF default. A file
    // with no line break at all keeps that default too.
    text = ElementFileText{};
    // Like every file read at start-up: a regular file only (a fifo never blocks), and no
    // more than the element file's limit.
    std::string content;
    if (const int error = ReadRegularFile(path, kElementFileLimitBytes, content); error != 0)
        return error;
    const auto end = content.find_first_of("\r\n");
    if (end != std::string::npos) {
        if (content[end] == '\n') {
            text.lineEnd = "\n";
        } else {
            text.lineEnd = end + 1 < content.size() && content[end + 1] == '\n' ? "\r\n" : "\r";
        }
    }
    text.lines = SplitTextLines(content);
    return 0;
}

std::string JoinElementFileText(const ElementFileText& text) {
    std::size_t size = 0;
    for (const std::string& line : text.lines)
        size += line.size() + text.lineEnd.size();
    std::string joined;
    joined.reserve(size);
    for (const std::string& line : text.lines) {
        joined += line;
        joined += text.lineEnd;
    }
    return joined;
}

MergeCounts MergeElementSets(ElementFileText& file, const std::vector<ElementSet>& downloads) {
    MergeCounts counts;
    const auto newest = NewestByNumber(downloads);
    const std::vector<FileRecord> records = FindRecords(file.lines);
    // A number in this map has both a download and a record in the file, whether that record was
    // updated or left unchanged. Such numbers are not appended later.
    std::unordered_map<int, bool> known;
    known.reserve(records.size());

    // Updates in place; a record that lacks one of its element lines gets it after its name.
    std::vector<std::vector<std::string>> insertAfter(file.lines.size());
    for (const FileRecord& record : records) {
        const int number = CatalogueNumberOf(file.lines, record);
        const auto found = number < 0 ? newest.end() : newest.find(number);
        if (found == newest.end()) {
            ++counts.kept;
            continue;
        }
        known[number] = true;
        const ElementSet& set = *found->second;
        const double epoch =
            record.line1 < 0 ? -1 : EpochKey(file.lines[static_cast<std::size_t>(record.line1)]);
        if (set.epochKey <= epoch) {
            ++counts.unchanged;
            continue;
        }
        ++counts.updated;
        auto& inserted = insertAfter[static_cast<std::size_t>(record.nameLine)];
        if (record.line1 >= 0) {
            file.lines[static_cast<std::size_t>(record.line1)] = set.line1;
        } else {
            inserted.push_back(set.line1);
        }
        if (record.line2 >= 0) {
            file.lines[static_cast<std::size_t>(record.line2)] = set.line2;
        } else {
            inserted.push_back(set.line2);
        }
    }
    bool anyInserted = false;
    for (const auto& lines : insertAfter)
        anyInserted = anyInserted || !lines.empty();
    if (anyInserted) {
        std::vector<std::string> merged;
        merged.reserve(file.lines.size() + 2 * records.size());
        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            merged.push_back(std::move(file.lines[i]));
            for (std::string& line : insertAfter[i])
                merged.push_back(std::move(line));
        }
        file.lines = std::move(merged);
    }

    // New satellites in download order, up to the list's capacity.
    counts.satellites = static_cast<int>(records.size());
    for (const ElementSet& set : downloads) {
        // at cannot throw, because every download's number was inserted into newest. The check
        // keeps one download per number, the newest, and skips numbers the file already holds.
        const ElementSet* best = newest.at(set.catalogueNumber);
        if (best != &set || known.count(set.catalogueNumber) != 0) continue;
        if (counts.satellites >= SatelliteTable::Capacity) {
            ++counts.notAdded;
            continue;
        }
        file.lines.push_back(set.name);
        file.lines.push_back(set.line1);
        file.lines.push_back(set.line2);
        ++counts.added;
        ++counts.satellites;
    }
    return counts;
}

} // namespace telmora
