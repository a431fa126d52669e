// WebSave: see WebSave.h.
#include "platform/WebSave.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Engine.h"
#include "platform/Store.h"

namespace {

// The save as the journal last heard of it, and which store that was: a change is what differs from it.
const Store* journaledStore = nullptr;
std::map<std::string, int> journaled;
bool replaying = false;

// What the page's journal holds, as {"clear": bool, "values": {key: value}}; empty when there is none.
std::string readJournal() {
    int size = EM_ASM_INT({
        var text = Module.saveJournal ? Module.saveJournal.read() : "";
        Module.saveJournalText = text;
        return lengthBytesUTF8(text) + 1;
    });
    std::string text(size_t(size), '\0');
    EM_ASM({ stringToUTF8(Module.saveJournalText, $0, $1); delete Module.saveJournalText; }, text.data(), size);
    text.resize(size_t(size) - 1);
    return text;
}

}  // namespace

void webSaveCommitted(const Store& store, bool checkpoint) {
    if (replaying) return;
    std::vector<std::pair<std::string, int>> now = store.all();
    nlohmann::json values = nlohmann::json::object();
    // Only a clear takes keys away: then the journal says so and holds the whole save.
    bool cleared = &store != journaledStore;
    for (auto it = journaled.begin(); !cleared && it != journaled.end(); ++it)
        cleared = !store.has(it->first);
    for (const auto& [key, value] : now) {
        auto before = journaled.find(key);
        if (cleared || before == journaled.end() || before->second != value) values[key] = value;
    }
    journaledStore = &store;
    journaled = std::map<std::string, int>(now.begin(), now.end());
    if (cleared || !values.empty()) {
        std::string change = nlohmann::json{{"clear", cleared}, {"values", values}}.dump();
        EM_ASM({ if (Module.saveJournal) Module.saveJournal.append(UTF8ToString($0)); }, change.c_str());
    }
    EM_ASM({ if (Module.persistSave) Module.persistSave($0); }, checkpoint);
}

void webSaveReplay(Store& store) {
    std::vector<std::pair<std::string, int>> before = store.all();
    journaledStore = &store;
    journaled = std::map<std::string, int>(before.begin(), before.end());
    std::string text = readJournal();
    if (text.empty()) return;
    nlohmann::json journal = nlohmann::json::parse(text, nullptr, false);
    if (!journal.is_object() || !journal.value("values", nlohmann::json()).is_object()) {
        std::fprintf(stderr, "save: the browser's journal of the last changes is unreadable and was left out\n");
        return;
    }
    replaying = true;
    store.transaction([&] {
        if (journal.value("clear", false)) store.clearAll();
        for (const auto& [key, value] : journal["values"].items())
            // Clamped as the file's values are: an edited journal never wraps money around.
            if (value.is_number_integer())
                store.set(key, int(std::clamp<int64_t>(value.get<int64_t>(), INT32_MIN, INT32_MAX)));
    });
    replaying = false;
    before = store.all();
    journaled = std::map<std::string, int>(before.begin(), before.end());
    store.checkpoint();  // the file now holds the journal: folded into IndexedDB at once, which empties it
}

// The whole save as JSON, for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* twofold_save_values() {
    static std::string text;
    nlohmann::json all = nlohmann::json::object();
    if (Store* store = Engine::get().store)
        for (const auto& [key, value] : store->all()) all[key] = value;
    text = all.dump();
    return text.c_str();
}

#else

void webSaveCommitted(const Store&, bool) {}
void webSaveReplay(Store&) {}

#endif
