// MoneyCreating: lays money notes on a building's pile at designer-set spots, a layer of spots at a time,
// up to a limit. Sits on a direct child of the building; lays nothing while the building is in trouble.
#pragma once
#include <vector>

#include "economy/MoneyCollect.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/render/MeshRenderer.h"

class MoneyCreating : public Component {
public:
    TemplateRef moneyPrefab;                      // one note: Banknot, trigger collider, rigid body
    float spawnTime = 0.67f;                      // seconds between notes
    int maxLimit = 12;                            // most notes on the pile at once
    int banknotValue = 1;                         // value of each note (the level factor does not apply)
    std::vector<Ref<Transform>> moneyInstantiatePoint;  // the spots of one layer, in filling order
    Ref<MoneyCollect> moneyCollecting;            // the pile's registry
    Ref<MeshRenderer> buildMesh;
    float spawnTurboTime = 0.04f;                 // seconds between notes during a turbo phase
    float firstSpawnTime = 0.0f;                  // spawnTime as it was at creation

    static constexpr float kLayerHeight = 1.0f / 3.0f;  // each full layer lifts the next by a third of a unit

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;

    // A 5 s turbo phase: notes come every spawnTurboTime seconds.
    void spawnSpeed();

private:
    Sequence MoneySpawn();
    Sequence TurboEnd();
    bool buildingInTrouble() const;
    void LayNote();
};
