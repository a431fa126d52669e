/*
 * Runs one sequence from the first frame that makes an object, waits a frame, then parents, places
 * and releases it.
 */
#include "carry/ObjectGenerator.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Rigidbody.h"

namespace {
constexpr float kReleaseDrag = 10.0f;  // they sink slowly to the ground
}

void ObjectGenerator::reflect(FieldVisitor& v) {
    v.field("objects", objects);
    v.field("objCount", objCount, Range{0, 100000});
    v.field("selection", selection);
}

void ObjectGenerator::onFirstFrame() { StartSequence(CreatObj()); }

Sequence ObjectGenerator::CreatObj() {
    for (int i = 0; i < objCount; ++i) {
        if (objects.empty()) co_return;  // nothing to choose from
        // The upper bound is exclusive: three templates give 0, 1 or 2.
        selection = Random::Range(0, int(objects.size()));
        float ox = Random::Range(-0.5f, 0.5f), oy = Random::Range(0.5f, 2.5f), oz = Random::Range(-0.5f, 0.5f);
        glm::vec3 offset(ox, oy, oz);
        Ref<GameObject> made;
        if (objects[size_t(selection)])
            made = Instantiate(objects[size_t(selection)], transform().position(), glm::quat(1, 0, 0, 0));
        // `made` is a Ref because the object may be destroyed during this wait. An empty template
        // also uses up its turn and its frame.
        co_await NextFrame();
        if (!made) continue;
        made->transform.setParent(&transform());
        // Set after parenting, so the offset counts from the generator.
        made->transform.setLocalPosition(offset);
        if (Rigidbody* body = made->GetComponent<Rigidbody>()) {
            body->setKinematic(false);
            body->setDrag(kReleaseDrag);
        }
    }
}
