/*
 * Makes every pool's copies up front and lends them out by pool index. A copy waits inactive in
 * its pool's queue, is switched on when taken from the front, and goes to the back when returned.
 * The index is also written into the copy's Iid, which lets a holder name the right pool when
 * handing it back.
 */
#include "carry/ObjectPool.h"

#include "carry/Iid.h"
#include "platform/Asset.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace {
// The designer edits each pool's template and size as two parallel lists over `pools`; both views read
// and write the same records, and a longer list makes more pools.
template <auto Member>
const ListOps* poolMemberOps() {
    // One static table exists per member, so the returned pointer stays valid.
    static const ListOps ops{
        [](const void* v) { return static_cast<const std::vector<ObjectPool::Pool>*>(v)->size(); },
        [](void* v, size_t n) {
            auto& pools = *static_cast<std::vector<ObjectPool::Pool>*>(v);
            // Only grows: with three templates and two sizes there are three pools, whichever list
            // is read first, and the third keeps its default size.
            if (n > pools.size()) pools.resize(n);
        },
        [](void* v, size_t i) -> void* { return &((*static_cast<std::vector<ObjectPool::Pool>*>(v))[i].*Member); },
    };
    return &ops;
}
}  // namespace

void ObjectPool::reflect(FieldVisitor& v) {
    v.visit({"poolPrefabs", FieldKind::Template, &pools, poolMemberOps<&Pool::objectPrefab>()});
    v.visit({"poolSizes", FieldKind::Int, &pools, poolMemberOps<&Pool::poolSize>(), nullptr, nullptr, nullptr,
             Range{0, 100000}, true});
}

void ObjectPool::onCreate() {
    _instance = this;
    for (size_t i = 0; i < pools.size(); ++i) {
        Pool& pool = pools[i];
        pool.pooledObjects.clear();
        // A pool without a template stays empty but keeps its place, so later indices don't shift.
        if (!pool.objectPrefab) continue;
        for (int n = 0; n < pool.poolSize; ++n) {
            GameObject* obj = Instantiate(pool.objectPrefab);
            if (!obj) break;
            if (Iid* tag = obj->GetComponent<Iid>()) tag->setId(int(i));
            obj->SetActive(false);
            pool.pooledObjects.push_back(obj);
        }
    }
}

// Gives null for an index out of range or a pool with no copies left; it never makes new ones, so
// callers must expect null.
GameObject* ObjectPool::GetPoolObject(int objectType) {
    if (objectType < 0 || size_t(objectType) >= pools.size()) return nullptr;
    auto& queue = pools[size_t(objectType)].pooledObjects;
    // Copies destroyed by other code while they waited are passed over.
    while (!queue.empty()) {
        GameObject* obj = queue.front().get();
        queue.pop_front();
        if (!obj || obj->destroyRequested()) continue;
        obj->SetActive(true);
        return obj;
    }
    return nullptr;
}

// The caller supplies the index; it is not checked against the object's own tag. Null means
// nothing was queued.
GameObject* ObjectPool::killPoolObject(int objectType, GameObject* obj) {
    if (objectType < 0 || size_t(objectType) >= pools.size() || !obj) return nullptr;
    pools[size_t(objectType)].pooledObjects.push_back(obj);
    obj->SetActive(false);
    return obj;
}

void validateObjectPool(Component& c, const DataContext& where, DataReport& report) {
    auto& pool = static_cast<ObjectPool&>(c);
    // A pool of size 0 may lack a template, since it makes nothing.
    for (size_t i = 0; i < pool.pools.size(); ++i)
        if (pool.pools[i].poolSize > 0 && !pool.pools[i].objectPrefab)
            where.fail(report, "poolPrefabs", "pool " + std::to_string(i) + " makes " +
                                                  std::to_string(pool.pools[i].poolSize) + " copies but names no template");
}
