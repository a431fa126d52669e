/*
 * Exposes the pool index to the field visitor as `id`.
 */
#include "carry/StackObject.h"

#include "platform/Fields.h"

void StackObject::reflect(FieldVisitor& v) { v.field("id", id); }
