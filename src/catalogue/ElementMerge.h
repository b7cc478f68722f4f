#pragma once

#include "catalogue/ElementSets.h"

#include <string>
#include <vector>

namespace telmora {

// An element file as lines, with the line end it uses, for rewriting it.
struct ElementFileText {
    std::vector<std::string> lines;
    std::string lineEnd = "\r\n"; // the line end of text files this program writes
};

// Reads the file; the line end is the first one found in it (CR LF, LF or CR). Returns 0 or
// the errno of the failure; a missing file (ENOENT) leaves text empty.
int ReadElementFileText(const std::string& path, ElementFileText& text);

// The lines joined, each ended by the file's line end.
std::string JoinElementFileText(const ElementFileText& text);

// What a merge did, counted in satellites of the file (a name line and its element lines).
struct MergeCounts {
    int updated = 0;    // a download had a newer epoch: its element lines replaced the old
    int unchanged = 0;  // downloaded, but with an older or the same epoch
    int kept = 0;       // missing from the downloads (or without a catalogue number)
    int added = 0;      // new catalogue numbers, appended with the downloaded name
    int notAdded = 0;   // new ones beyond the satellite list's capacity
    int satellites = 0; // satellites in the file afterwards

    bool Changed() const { return updated > 0 || added > 0; }
};

// Merges downloaded sets into the file by catalogue number. A newer epoch replaces a
// satellite's element lines in place and its name line stays, so local names (which
// sat_app.ini matches) survive; older or equal epochs are ignored; satellites missing from
// the downloads stay as they are; new numbers are appended, with their downloaded names,
// while the file holds fewer satellites than the list can show. When several downloads hold
// one number, the newest epoch counts. Every other line of the file stays as it was.
MergeCounts MergeElementSets(ElementFileText& file, const std::vector<ElementSet>& downloads);

} // namespace telmora
