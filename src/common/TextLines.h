#pragma once

#include "common/Failure.h"

#include <string>
#include <string_view>
#include <vector>

namespace telmora {

// Splits the content of a text file into lines of 8-bit characters. A line ends at
// CR LF, at a CR alone or at an LF alone (files from Linux tools end lines with LF);
// the last line may lack its line end. An empty content gives no line; "\r\n" gives
// one empty line.
std::vector<std::string> SplitTextLines(std::string_view content);

// Reads the whole file at path (bytes, as the file system names it) and splits it as
// above. Returns the failure of opening or reading; lines stays empty on failure.
FailureKind ReadTextLines(const std::string& path, std::vector<std::string>& lines);

// Removes blanks (spaces only, not tabs) at both ends.
std::string_view TrimBlanks(std::string_view text);

} // namespace telmora
