// ObjectPool: makes a fixed number of hidden copies of each of its templates when it is created, lends them
// out and takes them back, so the stack component never creates or destroys objects while it runs. The pool
// index of each copy is written into its Iid (StackObject) so it can find its way home.
#pragma once
#include <deque>
#include <vector>

#include "platform/Asset.h"
#include "platform/Component.h"
#include "platform/Fields.h"

class GameObject;

class ObjectPool : public Component {
public:
    // One designer entry: a template and how many copies of it to make. The pool never grows.
    struct Pool {
        std::deque<Ref<GameObject>> pooledObjects;  // hidden and ready to lend, oldest first
        TemplateRef objectPrefab;
        int poolSize = 0;
    };

    static inline Ref<ObjectPool> _instance;
    static ObjectPool* Instance() { return _instance.get(); }

    std::vector<Pool> pools;  // the index of a pool is its object type

    void reflect(FieldVisitor& v) override;
    void onCreate() override;

    // The oldest waiting object of pool `objectType`, taken out of its queue and shown; null when there is
    // no such pool or the queue is empty (the caller goes on without an object).
    GameObject* GetPoolObject(int objectType);
    // Files `obj` under pool `objectType` and hides it; null (and `obj` untouched) when there is no such pool.
    GameObject* killPoolObject(int objectType, GameObject* obj);
};

// Designer checks: every pool that makes copies names a template.
void validateObjectPool(Component& c, const DataContext& where, DataReport& report);
