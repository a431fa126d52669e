#pragma once
#include "platform/Fields.h"
// Globals' fields by name, for scenario queries, sets and the state hash.
void reflectGlobals(FieldVisitor& v);
