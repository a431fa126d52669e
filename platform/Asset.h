// Designer assets (tuning tables, level and requirement assets, materials) and object templates.
// Both are loaded once per process from data/ and shared by pointer; they outlive scene reloads.
#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Fields.h"

// One fault found in designer data, as one line: file, object path, component, field, what was expected.
struct DataError {
    std::string file, objectPath, component, field, message;
    std::string line() const;
};

// Collects every fault of a load so that all of them are reported together.
class DataReport {
public:
    // The same fault met again (an asset or template used from several places) stays one line.
    void add(DataError e);
    bool ok() const { return errors_.empty(); }
    const std::vector<DataError>& errors() const { return errors_; }
    std::string text() const;  // one line per fault
    void clear() { errors_.clear(); }

private:
    std::vector<DataError> errors_;
};

// Where a check happens, for the messages.
struct DataContext {
    std::string file, objectPath, component;
    // The library being checked, for checks that look into other files: a live reload checks the data on
    // disk in a library of its own before the game's library takes any of it. Null: the game's own.
    class DataLibrary* library = nullptr;
    void fail(DataReport& r, const std::string& field, const std::string& message) const {
        r.add({file, objectPath, component, field, message});
    }
};

class Asset {
public:
    virtual ~Asset() = default;
    std::string path;      // under data/, as references name it: "assets/hole_upgrades.json"
    std::string typeName;  // as written in the file's "type"
    const class DataLibrary* library = nullptr;  // where it was loaded from, for assets that name other files
    virtual void reflect(FieldVisitor& v) {}
    // Checks that go beyond a field's type and range (a table's length against another's).
    virtual void validate(const DataContext& where, DataReport& report) const {}
};

class Template {
public:
    std::string path;  // "templates/wood.json"
    nlohmann::json root;
};
