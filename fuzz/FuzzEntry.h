// What the fuzz targets feed their input to, and what the regression test replays the kept inputs through:
// the game's own loading paths, never a copy of them.
#pragma once
#include <string>

namespace fuzzentry {

// Designer data: the text as a scene, a template, an asset and a level at once, checked the way the game
// checks its data folder before it starts. Returns the report: one line per fault.
std::string loadData(const std::string& text);

// A scenario script: parsed and checked as the scenario runner does before it runs anything; every
// comparison a checked script asks for is then evaluated against values of each kind. Returns the reason
// a refused script was refused, empty for an accepted one.
std::string checkScript(const std::string& text);

// A typed value: the text, as a person types it into a cell and as JSON a script gives, offered to a field of
// every kind (with and without ranges, lists, an enumeration, a save key). Whatever is accepted is taken into
// the field and read back; returns what went wrong (a value outside its field taken, a number no file can
// hold written), empty when nothing did.
std::string typedValue(const std::string& text);

// The game's command line: the text split into arguments at each newline (an empty line is an empty argument),
// parsed as main() parses it. A refusal must be one line; an accepted line must hold every number within its
// option's range and no empty value. Returns what went wrong, empty when nothing did; *accepted says which.
std::string commandLine(const std::string& text, bool* accepted = nullptr);

}  // namespace fuzzentry
