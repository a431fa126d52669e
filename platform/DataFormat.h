// The one layout of every JSON file under data/, written by the game itself ("Save to data" in the
// inspector) exactly as tools/datafmt.py writes it, so a file saved from the game and a file a designer
// tidied with the tool are the same bytes:
//   two spaces a level; keys in the order they stand; ", " and ": " between items; a list or an object on
//   one line when that whole line (indentation, key and value) is at most 100 characters, else one item a
//   line; one newline at the end; integers as integers, other numbers in the shortest form that reads back
//   the same (Python's repr of a float, which differs from nlohmann's own for numbers of 16 whole digits).
#pragma once
#include <nlohmann/json.hpp>
#include <string>

// The file's text: the value in the layout, then a newline.
std::string dataFileText(const nlohmann::ordered_json& value);
// The value on one line, as the layout writes a short list or object.
std::string dataFlatText(const nlohmann::ordered_json& value);
// A float field's value as the number a designer would have typed: the shortest decimal that reads back as
// the same float (0.1f is 0.1, not 0.10000000149011612), an integer when the float is a whole number that
// a file would write as one (`wholeAsInteger`).
nlohmann::ordered_json dataNumber(float value, bool wholeAsInteger);
