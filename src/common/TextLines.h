#pragma once

#include "common/Failure.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telmora {

// Size limits of the text files the program reads. Larger files are refused whole, never
// read in part: a settings file of megabytes is a mistake (or /dev/zero), and the element
// file's limit holds some hundred thousand satellites in three-line form.
inline constexpr std::size_t kConfigFileLimitBytes = std::size_t{1} << 20;          // conf.ini
inline constexpr std::size_t kModemAssignmentFileLimitBytes = std::size_t{1} << 20; // sat_app.ini
inline constexpr std::size_t kElementFileLimitBytes = std::size_t{64} << 20;        // TLEFILE

// Splits the content of a text file into lines of 8-bit characters. A line ends at
// CR LF, at a CR alone or at an LF alone (files from Linux tools end lines with LF);
// the last line may lack its line end. An empty content gives no line; "\r\n" gives
// one empty line.
std::vector<std::string> SplitTextLines(std::string_view content);

// Reads the whole file at path (bytes, as the file system names it) and splits it as
// above. Only a regular file is read: a fifo, a device, a socket or a folder is refused
// without blocking, and a file larger than limitBytes is refused without reading it.
// Returns the failure of opening or reading (a missing file is FileNotFound; a refused
// file is Other); lines stays empty on failure. When problem is given, it receives on
// failure what went wrong, worded to follow the file's name ("is a fifo, not a regular
// file", "is larger than 1 MiB, the limit for this file") and is cleared on success.
FailureKind ReadTextLines(const std::string& path, std::vector<std::string>& lines,
                          std::size_t limitBytes = kElementFileLimitBytes,
                          std::string* problem = nullptr);

// Removes blanks (spaces only, not tabs) at both ends.
std::string_view TrimBlanks(std::string_view text);

} // namespace telmora
