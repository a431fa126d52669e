// Build: a finished building. A construction site instantiates it and hands it buildPositionTR; at its first
// frame it instantiates its first level object there, grows it piece by piece (each piece grows, then swells
// to 4/3 and settles) and then starts the level object's money production.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/TextLabel.h"

class Build : public Component {
public:
    std::vector<TemplateRef> levels;   // the level objects; the game loads entry 0
    Ref<GameObject> loadedBuild;       // the instantiated level object
    float firstScale = 0.0f;
    int thisBuildingLevel = 0;         // index of the loaded level
    std::vector<Ref<GameObject>> customerList;
    bool troubleActive = false;        // while set, the building's note producer lays nothing
    int buildNo = 0;
    bool colorIndicate = false;
    Ref<TextLabel> Text1;
    Ref<MeshRenderer> buildMesh;
    Material* firstMaterial = nullptr;
    Material* troubleMaterial = nullptr;
    Ref<GameObject> attention;           // hidden at creation
    Ref<GameObject> envirnmonetParticles;  // hidden at creation
    Ref<ParticleEffect> fireWork;        // played when the building starts
    Ref<GameObject> hiringImage, downArrow, upArrow;
    Ref<Transform> buildPositionTR;      // where the level object goes; set by the site before the first frame
    std::vector<glm::vec3> chldSize;     // each grown piece's scale in the template
    std::vector<Ref<Transform>> chldTR;  // the pieces, in the order of chldSize

    static constexpr float kPieceStep = 0.1f;  // seconds between two pieces starting to grow

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;

    // Instantiates entry `level` of levels and grows it.
    void buildInit(int level);

private:
    Sequence buildScaling();
    static Sequence throughlyScaling(Ref<Transform> piece, glm::vec3 size);
};
