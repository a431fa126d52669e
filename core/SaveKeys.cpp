#include "core/SaveKeys.h"

#include "platform/Engine.h"
#include "platform/Store.h"

int Prefs::GetInt(const std::string& key) {
    Store* s = Engine::get().store;
    return s ? s->get(key) : 0;
}

void Prefs::SetInt(const std::string& key, int value) {
    if (Store* s = Engine::get().store) s->set(key, value);
}

bool Prefs::HasKey(const std::string& key) {
    Store* s = Engine::get().store;
    return s && s->has(key);
}

void Prefs::DeleteAll() {
    if (Store* s = Engine::get().store) s->clearAll();
}
