/*
 * Holds edits in memory per file and merges them into the JSON on disk when asked to save. Edits
 * gather through record(); save() then reads a file afresh, passes its text to apply(), and hands
 * the result to writeDataFile(). A file's edits leave the shared map only once its write has
 * succeeded, so a failed save can be tried again with nothing lost.
 */
#include "app/inspector/DataEdits.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/Data.h"
#include "platform/DataFormat.h"

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// A whole number where the file had one: a float field the designer set to 4 stays "4" in a file that
// wrote "4", and a list keeps each element's form.
ordered_json keepNumberForm(const ordered_json& now, const ordered_json& before) {
    if (now.is_number_float() && before.is_number_integer()) {
        double d = now.get<double>();
        // The cast there and back tells whole values from the rest: 4.0 survives it and returns as
        // 4, while 4.5 becomes 4, differs, and stays a float.
        if (d == double(static_cast<long long>(d))) return static_cast<long long>(d);
    }
    if (now.is_array() && before.is_array()) {
        ordered_json out = ordered_json::array();
        // Elements past the end of the old list have no form to follow and go in as they are:
        // [1.0, 2.5, 3.0] over [1, 2] gives [1, 2.5, 3.0].
        for (size_t i = 0; i < now.size(); ++i) out.push_back(i < before.size() ? keepNumberForm(now[i], before[i]) : now[i]);
        return out;
    }
    return now;
}
bool writableJson(const ordered_json& v) {
    if (v.is_number_float()) return std::isfinite(v.get<double>());
    if (v.is_array() || v.is_object())
        for (const auto& e : v)
            if (!writableJson(e)) return false;
    return true;
}

bool writeDataFile(const std::string& path, const std::string& text, std::string& error) {
    // Written beside it and moved over it: a crash mid-write never leaves half a file.
    fs::path temp = path;
    // The suffix goes on the whole name, in the same folder, so the rename below stays within one
    // file system.
    temp += ".saving";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Buffered bytes must go out before the check, or a full disk would not show in the
        // stream's state yet. The enclosing block then closes the file before it is renamed.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            error = "cannot be written";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        // The message is taken first because the remove below overwrites ec.
        error = "cannot be written (" + ec.message() + ")";
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

void DataEdits::record(const std::string& file, const std::string& pointer, const std::string& key, ordered_json value) {
    auto& list = edits_[file];
    for (Edit& e : list)
        if (e.pointer == pointer && e.key == key) {
            e.value = std::move(value);
            return;
        }
    // New edits keep the order they were recorded in, which is also the order apply() adds new
    // keys to an object.
    list.push_back({pointer, key, std::move(value)});
}

size_t DataEdits::count() const {
    size_t n = 0;
    for (auto& [f, list] : edits_) n += list.size();
    return n;
}

std::vector<std::string> DataEdits::files() const {
    std::vector<std::string> out;
    for (auto& [f, list] : edits_) out.push_back(f);
    return out;
}

// Works on a parsed copy and sets out only at the very end, so a failure part way leaves out as it
// was.
bool DataEdits::apply(const std::string& file, const std::string& text, std::string& out, std::string& error) const {
    ordered_json root;
    std::string why;
    if (!parseJsonText(text, root, why)) {
        error = file + ": the file on disk is no JSON now (" + why + ")";
        return false;
    }
    auto it = edits_.find(file);
    if (it != edits_.end())
        for (const Edit& e : it->second) {
            ordered_json* node = nullptr;
            try {
                // at() throws when the path is gone; node then stays null and meets the same error
                // as a path that now leads to something other than an object.
                node = &root.at(ordered_json::json_pointer(e.pointer));
            } catch (const std::exception&) {
            }
            if (!node || !node->is_object()) {
                error = file + ": " + (e.pointer.empty() ? "/" : e.pointer) + " is not in the file as it is now (changed outside the game?)";
                return false;
            }
            if (!writableJson(e.value)) {
                error = file + ": " + e.pointer + "/" + e.key + ": " + e.value.dump() + " is no number a file can hold";
                return false;
            }
            // The number form comes from the file as it is now, not as it was when the edit was
            // recorded.
            ordered_json value = node->contains(e.key) ? keepNumberForm(e.value, (*node)[e.key]) : e.value;
            (*node)[e.key] = value;  // an existing key keeps its place; a new one goes last
        }
    out = dataFileText(root);
    return true;
}

// Pass an empty errors list: the result is simply whether the list is empty at the end, so older
// entries would make it false.
bool DataEdits::save(const std::string& dataRoot, std::vector<std::string>& errors) {
    for (auto it = edits_.begin(); it != edits_.end();) {
        fs::path path = fs::path(dataRoot) / it->first;
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text, error;
        if (!in || !apply(it->first, ss.str(), text, error)) {
            // An empty error here means the stream failed and apply() was not run.
            errors.push_back(error.empty() ? it->first + ": cannot be read" : error);
            ++it;
            continue;
        }
        std::string why;
        if (!writeDataFile(path.string(), text, why)) {
            errors.push_back(it->first + ": " + why);
            ++it;
            continue;
        }
        // erase() returns the next entry, so this path must not advance the iterator itself.
        it = edits_.erase(it);
    }
    return errors.empty();
}
