// The one check of a value someone typed or a script gave against the field it is meant for, before it is
// taken: loading, the inspector's cells, "edit save", "Save to data", scenario `set` steps and the editor's
// `set` command all ask it.
//
//   std::string why;
//   if (!checkTypedValue(field, value, why)) refuse(why);   // nothing taken; `why` is one line
//
// What passes: for a whole number, an integer that fits 32 bits and the field's range; for a number, a finite
// one that fits a float and the range (so 1e39, nan and inf never reach a field); for a vector or a colour,
// the right count of such numbers, each within the range; an enumeration by one of its names; true or false;
// a text. References, assets, templates and events are checked for their shape only: what they name is looked
// up where they are resolved. A list field takes a list of at most its maximum of such values.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Fields.h"

bool checkTypedValue(const FieldInfo& f, const nlohmann::json& value, std::string& error);

// Text a person typed into a cell, read as the value of the field's kind and checked as above: a number
// ("4", "-0.25", "1e3"), true/false, a text as it stands, an enumeration's name, a vector or list as JSON
// ("[1, 2, 3]") or as numbers between commas or spaces ("1, 2, 3"). Reading never depends on the locale.
bool parseTypedValue(const FieldInfo& f, const std::string& text, nlohmann::json& out, std::string& error);

// A field of one whole number from `min` to `max`, for values that have no component to describe them (the
// save's keys): check with checkTypedValue.
FieldInfo wholeNumberField(const char* name, double min, double max);
