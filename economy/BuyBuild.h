// BuyBuild: a construction site. It asks for amounts of wood, plastic and iron and takes them from the
// character's carried stack once per visit, when the character stands in its trigger volume with the finger
// lifted. Labels count what is missing and a ring fills as resources arrive; when nothing is missing the
// site tells its area, its pieces shrink away one after another and the finished building takes its place.
// Progress is stored under the site's own key names, so a half-delivered site resumes and a bought one
// puts its building back at load.
#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/render/TextLabel.h"
#include "platform/render/VirtualCamera.h"
#include "platform/ui/Image.h"

class BuildingManager;
class StackCollect;

class BuyBuild : public Component {
public:
    // Resource kinds, as a collectable's collectID.
    enum Kind : int { Wood = 0, Plastic = 1, Iron = 2 };
    static constexpr int kKinds = 3;
    static constexpr int kFinished = -1;  // stored for a resource with nothing missing (0 reads as "not started")

    Ref<VirtualCamera> buyCamera;          // raised by the area's camera tour
    Ref<BuildingManager> buildingManager;  // the area the site belongs to
    bool buyActive = true;                 // counts toward its area's completion
    Ref<GameObject> buyArea;               // hidden at load once bought; a child, since hiding the site would end its teardown
    int woodCountTotal = 0, plasticCountTotal = 0, ironCountTotal = 0;
    int woodCountCurrent = 0, plasticCountCurrent = 0, ironCountCurrent = 0;  // still missing, never negative
    Ref<TextLabel> woodCountText, plasticCountText, ironCountText;
    Ref<GameObject> woodCountTextArea, plasticCountTextArea, ironCountTextArea;  // panels; delivered items fly there
    Ref<Transform> buildPosTR;             // where the building's level object goes
    int cost = 0;
    Ref<Image> outline;                    // the progress ring
    bool pressed = false;
    bool isWork = false;
    bool sellActive = true;
    TemplateRef buildPrefab;               // the finished building (a Build)
    glm::vec3 buildPositionOffset{0.0f};
    bool isbuy = true;                     // still to be built; false from the start of the teardown
    bool dropActive = true;                // false: the character came in and may deliver once
    std::string buyName;                   // key of the bought flag
    std::string currentCostBuild;
    std::string currentWood, currentPlastic, currentIron;  // keys of the missing amounts
    bool outlineSetActive = false, woodSetActive = false, plasticSetActive = false, ironSetActive = false;

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    // Restores the missing amounts from the store and draws the labels and the ring.
    void TextInit();
    // Starts the completion check and the ring animation.
    void OutlineSet();
    // One delivery from the carried stack: wood, then plastic, then iron.
    void CollectionChecking(StackCollect& stack);
    Sequence SetWoodAmount(int amount) { return SetAmount(Wood, amount); }
    Sequence SetPlasticAmount(int amount) { return SetAmount(Plastic, amount); }
    Sequence SetIronAmount(int amount) { return SetAmount(Iron, amount); }
    Sequence OutlineSmooth();
    Sequence OpenBuyCheck();
    Sequence buildScaling();
    static Sequence throughlyScaling(Ref<Transform> piece);
    void instantiateBuild();

    // The delivered fraction; a site that needs nothing at all counts as full.
    float deliveredRatio() const;
    int missingSum() const { return woodCountCurrent + plasticCountCurrent + ironCountCurrent; }
    // Still missing of one kind (Wood, Plastic or Iron).
    int missing(int kind) const;
    // How many items of one kind a delivery from this stack would hand over: what is carried, up to what is
    // missing.
    int takes(const StackCollect& stack, int kind) const;
    bool bought() const;

private:
    struct Resource {
        int& total;
        int& current;
        Ref<TextLabel>& text;
        Ref<GameObject>& area;
        const std::string& key;
        bool& running;
    };
    Resource resource(int kind);
    Sequence SetAmount(int kind, int amount);
    void showMissing(const Resource& r, int missing);
    void disableOwnCollider();
    // The character standing on the site when its building starts to rise steps out to the site's front
    // first (the building would otherwise grow round it); nothing when it stands elsewhere.
    Sequence StepOutOfTheWay();
};
