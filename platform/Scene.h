// Scene: owns every game object of the running scene, keeps the components in creation order for the frame
// loop, queues destruction to the end of the frame, and holds the scene's systems (physics, navigation).
#pragma once
#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/GameObject.h"

// Where each scene system runs among the others, in every phase it takes part in: a fixed order, whatever
// order the scene's data first asked for them in.
enum class SystemRank {
    Physics,         // the Bullet world: steps and delivers contacts
    Navigation,      // the agents walk after the sequences
    CameraRig,       // places the main camera from the virtual cameras
    AfterCamera,     // what must see the camera where this frame put it (labels keeping clear on screen)
    UI,              // lays the canvases out once the camera is placed; presses and clicks
    RenderWorld,     // what is drawn
    RenderSettings,  // how it is lit and fogged
};

// A per-scene engine system with its own place in the frame (physics, navigation, the camera rig...).
// Each declares its rank: static constexpr SystemRank kRank.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    virtual void sceneLoaded() {}           // once, when the scene's objects are all built (inside the load)
    virtual void physicsStep(float dt) {}   // after the components' physics-step hooks, each fixed step
    virtual void afterSequences() {}        // after the sequences and tweens, before the after-all hooks
    virtual void afterFrame() {}            // after the after-all hooks, before rendering
    virtual void endOfFrame() {}            // after deferred destruction
    SystemRank rank() const { return rank_; }

private:
    friend class Scene;
    SystemRank rank_ = SystemRank::Physics;
};

class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }

    // Builds an object that is not yet live; makeLive(o) brings it (and its children) into the scene, which
    // creates the components of every active object. An object made with a live parent is live at once.
    GameObject* createObject(const std::string& name, GameObject* parent = nullptr);
    void makeLive(GameObject* root);

    const std::vector<GameObject*>& roots() const { return roots_; }
    GameObject* find(const std::string& path) const;  // "/Root/Child" or "Root/Child"
    size_t objectCount() const { return objects_.size(); }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    void requestDestroy(GameObject* o, double delaySeconds);
    void requestDestroy(Component* c);

    template <class T>
    T& system() {
        auto it = systems_.find(std::type_index(typeid(T)));
        if (it != systems_.end()) return static_cast<T&>(*it->second);
        auto p = std::make_unique<T>(*this);
        T& ref = *p;
        ref.rank_ = T::kRank;
        systems_.emplace(std::type_index(typeid(T)), std::move(p));
        auto at = std::upper_bound(systemOrder_.begin(), systemOrder_.end(), ref.rank_,
                                   [](SystemRank r, const SceneSystem* s) { return r < s->rank(); });
        systemOrder_.insert(at, &ref);
        return ref;
    }
    template <class T>
    T* findSystem() const {
        auto it = systems_.find(std::type_index(typeid(T)));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Frame phases, called by Engine::runFrame in order.
    void runFirstFrameHooks(uint64_t frame);
    void runPhysicsStep(float dt);
    void runFrameHooks();
    void runSystemsSceneLoaded();
    void runSceneLoadedHooks();
    void runSystemsAfterSequences();
    void runAfterFrameHooks();
    void flushDestroyed(double now);

    // Components in creation order (with nulls for destroyed ones until the end of the frame).
    const std::vector<Component*>& components() const { return all_; }
    // Counts the components made and gone: a list of them kept elsewhere is stale once it changes.
    uint64_t generation() const { return generation_; }
    template <class T>
    T* firstActive() const {
        for (Component* c : all_)
            if (c && c->isActiveAndEnabled())
                if (T* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    Component* firstActiveByType(const std::string& typeName) const;

    // Called by GameObject/Component while activating and deactivating.
    void componentCreated(Component* c);
    void componentGone(Component* c);
    void addRoot(GameObject* o);
    void removeRoot(GameObject* o);
    bool tearingDown() const { return tearingDown_; }

    // The watched transforms that moved since their watcher last took them off (see Transform::watch).
    // Entries read null once their transform is gone.
    std::vector<Ref<Transform>>& moved(Transform::Watcher w) { return moved_[std::countr_zero(unsigned(w))]; }

private:
    void destroyNow(GameObject* o);
    void compact();
    // The lists a component joins, in the order of its slots.
    enum ListIndex { kAll, kFrameList, kPhysicsList, kAfterList, kPendingFirst, kListCount };
    std::vector<Component*>& list(int k);
    void join(int k, Component* c);
    void compactList(int k);

    std::string name_;
    std::vector<Ref<Transform>> moved_[Transform::kWatcherCount];
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> all_, frame_, physics_, after_, pendingFirst_;
    std::vector<Ref<GameObject>> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    struct Timer { Ref<GameObject> object; double due; };
    std::vector<Timer> timers_;
    std::unordered_map<std::type_index, std::unique_ptr<SceneSystem>> systems_;
    std::vector<SceneSystem*> systemOrder_;
    uint32_t nextOrder_ = 0;
    uint64_t generation_ = 0;
    bool dirty_ = false;
    bool tearingDown_ = false;
    bool loadingAhead_ = false;  // the scene-loaded hooks run: what they make is of the first frame

public:
    // In rank order.
    const std::vector<SceneSystem*>& systems() const { return systemOrder_; }
};
