// DataEdits: what the designer changed in the inspector, kept as the data files would hold it, and "Save to
// data": each edited file is read again, only the edited values are put in (at their place, keys in their
// order), and it is written in the one data layout, so every part the designer did not touch stays byte for
// byte. Live reload then reads the file back like any other edit: the file, the game and the inspector agree.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A whole number where the file had one (a float field set to 4 stays "4" where the file wrote "4"), and a
// list keeps each element's form.
nlohmann::ordered_json keepNumberForm(const nlohmann::ordered_json& now, const nlohmann::ordered_json& before);
// False for a value holding a number JSON cannot hold (an infinity or a nan, which would be written as null).
bool writableJson(const nlohmann::ordered_json& v);
// The text written beside the file and moved over it, so a crash never leaves half a file; false with why.
bool writeDataFile(const std::string& path, const std::string& text, std::string& error);

class DataEdits {
public:
    // A value for `key` of the JSON object at `pointer` ("" for the file's root) in `file` (under the data
    // folder). A later edit of the same key replaces an earlier one.
    void record(const std::string& file, const std::string& pointer, const std::string& key, nlohmann::ordered_json value);
    bool empty() const { return edits_.empty(); }
    size_t count() const;
    std::vector<std::string> files() const;

    // Writes every edited file under dataRoot; the edits of a file that could not be written stay, with a
    // line each in `errors`. True when everything was written.
    bool save(const std::string& dataRoot, std::vector<std::string>& errors);
    // The file's new text with its edits, from its present text; false with a reason.
    bool apply(const std::string& file, const std::string& text, std::string& out, std::string& error) const;

private:
    struct Edit {
        std::string pointer, key;
        nlohmann::ordered_json value;
    };
    std::map<std::string, std::vector<Edit>> edits_;
};
