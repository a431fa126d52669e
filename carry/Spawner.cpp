#include "carry/Spawner.h"

#include "carry/ObjectPool.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

void Spawner::reflect(FieldVisitor& v) { v.field("spawnInterval", spawnInterval, Range{0, 3600}); }

void Spawner::onFirstFrame() { StartSequence(Spawn()); }

// Forever, one object per interval; a pool that has run dry (or no pool at all) ends it for good.
Sequence Spawner::Spawn() {
    int counter = 0;
    while (true) {
        ObjectPool* pool = ObjectPool::Instance();
        GameObject* obj = pool ? pool->GetPoolObject(counter % 2) : nullptr;
        if (!obj) co_return;
        counter += 1;
        obj->transform.setPosition(glm::vec3(0.0f));
        co_await Wait(spawnInterval);
    }
}
