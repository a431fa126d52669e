// The renderer's index of where the mesh renderers stand: what a frame prepares through it (the batches and
// their instances in order, the blob shadows' casters and discs, the counts) is what a walk over every shown
// renderer, worked out from nothing, prepares. Checked frame by frame on a played town with copies round it,
// and on a small scene through the changes a resting renderer can go through.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "app/App.h"
#include "app/AutoPlayer.h"
#include "app/Bench.h"
#include "app/Harness.h"
#include "app/Session.h"
#include "platform/GameObject.h"
#include "platform/render/FramePrep.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderWorld.h"
#include "autoplay_run.h"
#include "test_support.h"

namespace {

// A batch named by what it draws (a texture by its path: the two renderers number textures as they meet them).
using BatchName = std::tuple<const Mesh*, std::string, bool, bool, bool, bool, bool>;

// Copies a renderer's batches into an ordered map, so two renderers that met their batches in
// different order are still walked in the same order. Within a batch the instances keep the order
// the renderer gave them. The mesh is compared by address, so both renderers must draw from the
// same Mesh objects.
std::map<BatchName, std::vector<DrawInstance>> batchesOf(const FramePrepRenderer& r) {
    std::map<BatchName, std::vector<DrawInstance>> out;
    r.meshes().forEach([&](const FramePrepRenderer::Key& k, const std::vector<DrawInstance>& list) {
        out[{k.mesh, r.texturePath(k.texture), k.unlit, k.transparent, k.showThrough, k.ground, k.groundOnly}] = list;
    });
    return out;
}

// The length is tested first because an empty vector's data() may be null, which memcmp must not
// be given even for zero bytes. The comparison is of bits, not values: 0.0f and -0.0f count as
// different.
bool sameBits(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// Prepares the scene's present frame both ways; a message naming the first difference, or empty.
std::string differences(FramePrepRenderer& indexed, FramePrepRenderer& every, Scene& scene) {
    // Both renderers prepare the scene with no step in between, so a difference comes from how
    // they gather, not from the scene having moved on.
    indexed.render(scene);
    every.render(scene);
    const FrameStats &a = indexed.stats(), &b = every.stats();
    if (a.instances != b.instances || a.culled != b.culled || a.triangles != b.triangles)
        return "drawn " + std::to_string(a.instances) + " / " + std::to_string(b.instances) + ", culled " +
               std::to_string(a.culled) + " / " + std::to_string(b.culled) + ", triangles " +
               std::to_string(a.triangles) + " / " + std::to_string(b.triangles);
    auto ba = batchesOf(indexed), bb = batchesOf(every);
    // With equal sizes the loop below can test ia alone against its end, and since both maps are
    // sorted, a batch missing on one side shows as a mismatched name at some position.
    if (ba.size() != bb.size()) return std::to_string(ba.size()) + " batches, not " + std::to_string(bb.size());
    for (auto ia = ba.begin(), ib = bb.begin(); ia != ba.end(); ++ia, ++ib) {
        if (ia->first != ib->first) return "another batch";
        // The sizes must be compared before the bytes, since sameBits reads the first list's
        // length from both. The same instances in another order count as a difference too.
        if (ia->second.size() != ib->second.size() ||
            !sameBits(ia->second.data(), ib->second.data(), ia->second.size() * sizeof(DrawInstance)))
            return "a batch's instances differ (" + std::to_string(ia->second.size()) + " / " +
                   std::to_string(ib->second.size()) + ")";
    }
    const auto &ca = indexed.meshes().casters, &cb = every.meshes().casters;
    if (ca.size() != cb.size() || !sameBits(ca.data(), cb.data(), ca.size() * sizeof(Aabb)))
        return std::to_string(ca.size()) + " shadow casters, not " + std::to_string(cb.size()) + ", or not the same";
    const auto &da = indexed.discs(), &db = every.discs();
    // A disc takes two vec4s, hence the halving in the message: 6 entries are reported as 3 discs.
    if (da.size() != db.size() || !sameBits(da.data(), db.data(), da.size() * sizeof(glm::vec4)))
        return std::to_string(da.size() / 2) + " discs, not " + std::to_string(db.size() / 2) + ", or not the same";
    return {};
}

// Level 1 played by the automatic player, with two copies of its town beside it (out of view much of the
// time, as a bigger town's streets are).
TEST(RenderIndex, APlayedTownIsPreparedAsAWalkOverEveryRendererPreparesIt) {
    // Constructed without starting, so that heavierTown can add the copies to the engine's data
    // before run.start() is called.
    AutoPlayerRun run(AutoPlayerRun::kStartLater);
    std::string error;
    ASSERT_TRUE(heavierTown(*run.session.engine.data, 2, error)) << error;
    ASSERT_TRUE(run.start(5));
    Engine& e = run.session.engine;
    // Both renderers live through the whole run instead of being made anew each frame, so anything
    // they carry over from one frame to the next is tested as well. The one made with true is the
    // reference that walks over every renderer.
    FramePrepRenderer indexed, every(true);
    const int frames = longRun() ? 40000 : 4000;
    int compared = 0, fewer = 0;
    for (int f = 0; f < frames; ++f) {
        run.frame();
        Scene* s = e.scene();
        // A frame without a scene is skipped and not counted; the check after the loop allows at
        // most nine of these, so 4000 frames need at least 3991 comparisons.
        if (!s) continue;
        std::string d = differences(indexed, every, *s);
        ASSERT_EQ(d, "") << "frame " << f << ", " << run.player->activity();
        ++compared;
        // Counts the frames in which less than half of the indexed renderers were gathered: 400 of
        // 1000 counts, 500 does not.
        if (indexed.meshes().gathered.size() * 2 < s->system<RenderWorld>().meshIndex.size()) ++fewer;
    }
    EXPECT_GT(compared, frames - 10);
    // Equal results alone would also come from an index that hands over the whole town each frame,
    // so more than half of the compared frames must have gathered less than half of it.
    EXPECT_GT(fewer, compared / 2) << "the index looked at most of the town in most frames";
}

// What can happen to a renderer that rests, in view or out of it, one change after another, each followed by
// frames enough for what it touched to come to rest and be filed again.
TEST(RenderIndex, ChangesToRestingRenderersShowAsAWalkOverEveryRendererShowsThem) {
    Harness h;
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Main", "position": [0, 30, -30], "rotation": [45, 0, 0], "components": [{"type": "Camera"}]},
        {"name": "Ground", "components": [{"type": "MeshRenderer", "mesh": "plane", "meshSize": [400, 1, 400],
            "receiveShadow": true}]},
        {"name": "Street", "position": [0, 0, 0], "children": [
            {"name": "A", "position": [-4, 1, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]},
            {"name": "B", "position": [4, 1, 0], "components": [{"type": "MeshRenderer", "mesh": "cylinder"}]}]},
        {"name": "Deck", "position": [70, 3, 0], "components": [{"type": "MeshRenderer", "mesh": "box",
            "meshSize": [6, 0.2, 6], "castShadow": false}]},
        {"name": "Crate", "position": [70, 5, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]},
        {"name": "Far", "position": [90, 1, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]},
        {"name": "Offside", "position": [-120, 1, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]},
        {"name": "Tower", "position": [0, 4, 60], "components": [{"type": "MeshRenderer", "mesh": "box",
            "meshSize": [2, 8, 2]}]},
        {"name": "Pair", "position": [-8, 1, 3], "components": [{"type": "MeshRenderer", "mesh": "box"},
            {"type": "MeshRenderer", "mesh": "sphere", "meshSize": [0.5, 2, 0.5]}]}]})"));
    // Owns the materials that the renderers point to. Holding them by unique_ptr keeps each
    // address fixed while the vector grows, and the position matters: the changes below reach for
    // materials[0] to [2], which belong to Prop0 to Prop2.
    std::vector<std::unique_ptr<Material>> materials;
    auto material = [&](glm::vec4 color, const std::string& texture = {}) {
        materials.push_back(std::make_unique<Material>());
        materials.back()->color = color;
        materials.back()->texture = texture;
        return materials.back().get();
    };
    for (int i = 0; i < 60; ++i) {  // a row across the view and out of it
        GameObject* o = h.scene().createObject("Prop" + std::to_string(i));
        // Three units apart along x: Prop0 at -90, Prop30 at 0, Prop59 at 87.
        o->transform.setLocalPosition({float(i) * 3.0f - 90.0f, 0.5f, 6.0f});
        auto* r = o->AddComponent<MeshRenderer>();
        r->mesh = i % 2 ? "cone" : "sphere";
        // The colour is the same throughout but each prop gets its own Material, so changing one
        // of them alters a single prop.
        r->material = material({0.9f, 0.6f, 0.6f, 1});
        h.scene().makeLive(o);
    }
    GameObject* nameless = h.scene().createObject("Nameless");  // a shape no renderer knows: nothing to draw
    nameless->transform.setLocalPosition({2, 1, 4});
    nameless->AddComponent<MeshRenderer>()->mesh = "nothing";
    h.scene().makeLive(nameless);
    // Looks the object up when a change runs, not when the table is built. There is no null check,
    // so the path must name an object that still exists.
    auto renderer = [&](const std::string& path) { return h.find(path)->GetComponent<MeshRenderer>(); };
    Material* glass = material({0.6f, 0.8f, 0.95f, 0.5f});
    // Shared, so the test can still edit the mesh after handing it to a renderer.
    std::shared_ptr<Mesh> sheet = std::make_shared<Mesh>(Mesh::plane({-1, -1}, {1, 1}, 0.0f, 2));
    std::function<void()> everyFrame;  // a change that goes on frame after frame

    // The order matters: each change starts from the state the earlier ones left, including where
    // the camera stands. The text is the label a failure prints.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"nothing yet", [] {}},
        {"the camera turns to what was out of view", [&] { h.at("/Main").transform.setLocalPosition({60, 30, -30}); }},
        {"and back", [&] { h.at("/Main").transform.setLocalPosition({0, 30, -30}); }},
        {"a resting box out of view grows into it",
         [&] {
             MeshRenderer* r = renderer("/Far");
             // Centred on x = 90 and 200 wide, the box now spans -10 to 190 and so crosses the
             // middle of the view, though its position has not changed.
             r->meshSize = {200, 1, 1};
             r->fieldsChanged();
         }},
        {"a resting box takes a see-through material", [&] { renderer("/Street/A")->material = glass; }},
        {"a material turns see-through where it is", [&] { materials[0]->color.a = 0.4f; }},
        {"a material takes a texture", [&] { materials[1]->texture = "textures/wood.png"; }},
        {"a material goes unlit", [&] { materials[2]->unlit = true; }},
        {"a resting box is hidden", [&] { h.at("/Street/B").SetActive(false); }},
        {"and shown again", [&] { h.at("/Street/B").SetActive(true); }},
        {"a renderer is switched off", [&] { renderer("/Prop30")->setEnabled(false); }},
        {"a resting object is destroyed", [&] { Destroy(h.find("/Prop31")); }},
        {"a resting object with two renderers moves: both go with it",
         [&] { h.at("/Pair").transform.setLocalPosition({-10, 1, 5}); }},
        {"a parent moves its resting children", [&] { h.at("/Street").transform.setLocalPosition({1, 0, 2}); }},
        {"a resting renderer out of view is handed a mesh by code", [&] { renderer("/Offside")->setSharedMesh(sheet); }},
        {"and the mesh is edited, out of view, to reach into it",
         [&] {
             std::vector<glm::vec3> v;
             sheet->readVertices(v);
             // The sheet's corners go from 1 to 100 units out; around Offside at x = -120 it then
             // spans -220 to -20. Neither the object nor its renderer is touched, so the new
             // extent has to be noticed through the mesh.
             for (glm::vec3& p : v) p *= 100.0f;
             sheet->writeVertices(v);
         }},
        {"a deck out of view becomes a floor under the crate",
         [&] {
             MeshRenderer* r = renderer("/Deck");
             r->receiveShadow = true;
             r->fieldsChanged();
             // The camera moves in the same change, so the deck turns into a floor before any
             // frame has shown it.
             h.at("/Main").transform.setLocalPosition({70, 30, -30});
         }},
        {"a raft, newer than the crate, slides up under it frame by frame",
         [&] {
             GameObject* raft = h.scene().createObject("Raft");
             auto* r = raft->AddComponent<MeshRenderer>();
             r->meshSize = {3, 0.2f, 3};
             r->receiveShadow = true;
             raft->transform.setLocalPosition({70, 3.5f, 6});
             h.scene().makeLive(raft);
             // Runs before each of the 15 steps, so the raft goes from z = 6 by 0.4 a frame to z =
             // 0, right under the crate. It lies at 3.5, above the deck at 3, so the crate's
             // nearest floor changes on the way. The pointer is captured by value because the
             // local variable is gone by then.
             everyFrame = [raft] { raft->transform.translate({0, 0, -0.4f}); };
         }},
        {"the crate's blob is switched off",
         [&] {
             // Stops the raft where it is, so that the blob is the one thing changing here.
             everyFrame = nullptr;
             // Written without fieldsChanged(), like the material changes above, so the index has
             // to notice a plain field write.
             renderer("/Crate")->castShadow = false;
         }},
        {"the tower's blob falls in view from behind it", [&] { h.at("/Main").transform.setLocalPosition({0, 12, 30}); }},
        {"a renderer with no mesh is given one",
         [&] {
             MeshRenderer* r = renderer("/Nameless");
             r->mesh = "cone";
             r->fieldsChanged();
         }},
        {"the ground shrinks to a mat",
         [&] {
             MeshRenderer* r = renderer("/Ground");
             // The ground now reaches 10 units from the centre instead of 200, so props further
             // along the row no longer stand over it.
             r->meshSize = {20, 1, 20};
             r->fieldsChanged();
         }},
    };
    FramePrepRenderer indexed, every(true);
    for (const auto& [what, change] : changes) {
        change();
        // Comparison starts with the first frame after the change, so an index that catches up a
        // frame late fails as well.
        for (int f = 0; f < 15; ++f) {
            if (everyFrame) everyFrame();
            h.step();
            ASSERT_EQ(differences(indexed, every, h.scene()), "") << what << ", frame " << f;
        }
    }
    // After all the changes the index must still leave some renderers out in the last frame;
    // otherwise the matches above would say nothing about it.
    EXPECT_LT(indexed.meshes().gathered.size(), h.scene().system<RenderWorld>().meshIndex.size());
}

}  // namespace
