#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace telmora {

class MainView;

// One line of sat_app.ini: name;host;port;program path. The line is split at every ";"
// and nothing is trimmed, so blanks around ";" belong to the fields; fields after the
// fourth are ignored by every reader. An empty line has no field at all.
struct ModemAssignmentFields {
    enum Index { Name = 0, Host = 1, Port = 2, Program = 3, Count = 4 };
};
std::vector<std::string_view> SplitAssignmentFields(std::string_view line);

// The satellite name of field 1 as the satellite list shows it (8-bit text like the
// element file), and the program path of field 4 as the file system names it.
QString AssignmentName(std::string_view field);
QString AssignmentProgramPath(std::string_view field);

// The program path that a generated file assigns to every satellite, for the user to edit:
// the modem most Linux stations have.
inline constexpr char kDefaultModemProgram[] = "/usr/bin/direwolf";
inline constexpr char kDefaultModemHost[] = "localhost";
inline constexpr int kDefaultModemPort = 8100;

// Checks sat_app.ini (at satAppPath): shows each non-empty line in Label6 while it is
// checked, and adds "?? -> " and the line to List2 when field 4 names no existing file.
// List2 is never emptied, so each check adds after the findings of earlier ones. Ends
// with Label6 showing "ready ...". What cannot be checked is told in Label6 and List2 as
// well: a missing or unreadable file, a line with fewer than four fields, a program file
// that is not executable.
void CheckModemAssignments(const QString& satAppPath, MainView& view);

// After the check: adds "?? (no satellite of this name) -> " and the line to List2 for each
// line whose name is no entry of Combo1 (the lookup compares names exactly, so such a line
// is never used). Says nothing when the file cannot be read; the check has said why.
void ListAssignmentsOfNoSatellite(const QString& satAppPath, MainView& view);

// Writes "sat_app.ini" in workingDirPath with one line per entry of Combo1, in list
// order: name;localhost;8100;<default program>, each ended by CR LF. An existing file is
// first kept as sat_app.ini.bak (and nothing is written when it cannot be kept), then
// replaced. Tells in Label6 where the file went, or, with List2, why it could not be
// written; the program goes on in every case.
void WriteModemAssignments(const QString& workingDirPath, MainView& view);

} // namespace telmora
