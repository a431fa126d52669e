#include "core/Globals.h"

#include <cassert>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/GlobalsFields.h"

namespace {
// Globals' described fields (reflectGlobals) copied out and back in; each is a whole number or a flag.
struct GlobalsCopy : FieldVisitor {
    std::vector<int> values;
    bool restoring = false;
    size_t next = 0;
    void visit(const FieldInfo& f) override {
        assert((f.kind == FieldKind::Int || f.kind == FieldKind::Bool) && "Globals holds whole numbers and flags");
        if (f.kind == FieldKind::Int) {
            int& v = *static_cast<int*>(f.ptr);
            if (restoring) v = values[next++];
            else values.push_back(v);
        } else if (f.kind == FieldKind::Bool) {
            bool& v = *static_cast<bool*>(f.ptr);
            if (restoring) v = values[next++] != 0;
            else values.push_back(v ? 1 : 0);
        }
    }
};

// The values the declarations in Globals.h give, read as the program loads, before anything can change
// them: the one place they are written is there.
GlobalsCopy startValues() {
    GlobalsCopy c;
    reflectGlobals(c);
    return c;
}
const GlobalsCopy kAtStartup = startValues();
}  // namespace

void Globals::reset() {
    GlobalsCopy c = kAtStartup;
    c.restoring = true;
    reflectGlobals(c);
}

int Globals::addClamped(int a, int b) {
    int64_t s = int64_t(a) + int64_t(b);
    if (s > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (s < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(s);
}
