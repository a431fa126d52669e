// CollectableList: the registry of every piece of junk in the level, in order of registration. Items join
// at their first frame and leave only when delivered; ClearAllCollectable puts every one of them away,
// one per frame, each with a burst, when the level's last area is finished.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"

class Collectable;

class CollectableList : public Component {
public:
    static inline Ref<CollectableList> _instance;
    static CollectableList* Instance() { return _instance.get(); }

    TemplateRef blomParticle;                 // the burst played where an item is put away
    std::vector<Ref<Collectable>> collectables;

    void reflect(FieldVisitor& v) override;
    void onCreate() override;

    void ClearAllCollectable();
    void Register(Collectable* c);
    void Unregister(const Collectable* c);

private:
    Sequence _ClearCollectables();
};
