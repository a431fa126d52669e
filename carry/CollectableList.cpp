#include "carry/CollectableList.h"

#include <algorithm>

#include "carry/Collectable.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

void CollectableList::reflect(FieldVisitor& v) {
    v.field("blomParticle", blomParticle);
    v.field("collectables", collectables);
    v.method("ClearAllCollectable", [this] { ClearAllCollectable(); });
}

void CollectableList::onCreate() { _instance = this; }

void CollectableList::ClearAllCollectable() { StartSequence(_ClearCollectables()); }

void CollectableList::Register(Collectable* c) { collectables.push_back(c); }

void CollectableList::Unregister(const Collectable* c) {
    auto it = std::find_if(collectables.begin(), collectables.end(), [c](const Ref<Collectable>& r) { return r.get() == c; });
    if (it != collectables.end()) collectables.erase(it);
}

// One item a frame: hide it and play a burst where it was (hidden ones too). Items destroyed by other code
// are passed over.
Sequence CollectableList::_ClearCollectables() {
    for (size_t i = 0; i < collectables.size(); ++i) {
        Collectable* item = collectables[i].get();
        if (!item) continue;
        GameObject* obj = item->gameObject();
        obj->SetActive(false);
        if (blomParticle) Instantiate(blomParticle, obj->transform.position(), glm::quat(1, 0, 0, 0));
        co_await NextFrame();
    }
}
