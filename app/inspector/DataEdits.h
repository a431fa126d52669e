// DataEdits: what the designer changed in the inspector, kept as the data files would hold it, and "Save to
// data": each edited file is read again, only the edited values are put in (at their place, keys in their
// order), and it is written in the one data layout, so every part the designer did not touch stays byte for
// byte. Live reload then reads the file back like any other edit: the file, the game and the inspector agree.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
