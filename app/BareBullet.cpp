/*
 * Keeps a second Bullet world in line with the game's, steps it under a clock and compares the
 * overlapping pairs of the two. beforeStep goes through sync, which updates copies that still
 * match, removes the rest and adds newcomers; afterStep then steps that world and adds to the
 * figures, so the calls must come in that order. The copies are keyed by the address of the game's
 * object, and each copy carries that address as its user pointer, which lets pairs from both
 * worlds be named alike. The world holds raw pointers into the copies, so a copy leaves the world
 * before it is freed.
 */
#include "app/BareBullet.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What makes the plain world's copy of an object stand for it: when any of this changes, the copy is taken
// out and made again (the game took the object out and put it back, or gave it another shape or kind).
struct Signature {
    const btCollisionShape* shape = nullptr;
    int flags = 0, group = 0, mask = 0, proxyId = -1;
    bool operator==(const Signature&) const = default;
};

// An object with no broadphase proxy gets group 0, mask 0 and id -1. The id shows up an object
// that was removed and added again with nothing else changed: its new proxy has another id, say 57
// after 40, so the signatures differ.
Signature signatureOf(const btCollisionObject& o) {
    const btBroadphaseProxy* p = o.getBroadphaseHandle();
    return {o.getCollisionShape(), o.getCollisionFlags(), p ? p->m_collisionFilterGroup : 0, p ? p->m_collisionFilterMask : 0,
            p ? p->m_uniqueId : -1};
}

// The triangles of a copied mesh shape, in the game's own layout, so that Bullet builds the same tree.
struct Triangles {
    std::vector<unsigned char> verts, idx;
    // Holds raw pointers into the two buffers above, which must not grow once those pointers are
    // set.
    btTriangleIndexVertexArray array;
};

// Owns everything one mirrored object needs, since Bullet keeps only raw pointers to shapes and
// motion states. The parts live on the heap, so moving a Copy into the map leaves their addresses
// as they were.
struct Copy {
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btDefaultMotionState> motion;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<Triangles>> meshes;
    Signature sig;
    // Marks the copies matched in the current sync; those left unmarked are removed.
    bool seen = false;
};

// Builds the shape by kind and stores it in c, which keeps ownership; the returned pointer lives
// as long as c does. Compound shapes call this again for each child, so the children are stored
// before their parent.
btCollisionShape* copyShape(const btCollisionShape& s, Copy& c) {
    std::unique_ptr<btCollisionShape> out;
    switch (s.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const auto& b = static_cast<const btBoxShape&>(s);
            // The extents read here already include the local scaling, so the copy needs none of
            // its own.
            auto box = std::make_unique<btBoxShape>(b.getHalfExtentsWithMargin());
            box->setMargin(b.getMargin());  // keeps the extents with the margin, as the game's box does
            out = std::move(box);
            break;
        }
        case SPHERE_SHAPE_PROXYTYPE: out = std::make_unique<btSphereShape>(static_cast<const btSphereShape&>(s).getRadius()); break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& k = static_cast<const btCapsuleShape&>(s);
            // Bullet's capsule constructors take the full distance between the two cap centres,
            // while the getter gives half of it: a half height of 0.5 is passed as 1.0.
            const float r = k.getRadius(), h = 2.0f * k.getHalfHeight();
            if (k.getUpAxis() == 0) out = std::make_unique<btCapsuleShapeX>(r, h);
            else if (k.getUpAxis() == 2) out = std::make_unique<btCapsuleShapeZ>(r, h);
            else out = std::make_unique<btCapsuleShape>(r, h);
            break;
        }
        case CONVEX_HULL_SHAPE_PROXYTYPE: {
            const auto& h = static_cast<const btConvexHullShape&>(s);
            auto hull = std::make_unique<btConvexHullShape>();
            // Points go in unscaled because the scaling is set afterwards. With a scaling of 3, a
            // point at x = 2 ends at 6; adding it already scaled would give 18. The false puts off
            // the bounds until all points are in.
            for (int i = 0; i < h.getNumPoints(); ++i) hull->addPoint(h.getUnscaledPoints()[i], false);
            hull->setLocalScaling(h.getLocalScaling());
            hull->recalcLocalAabb();
            hull->setMargin(h.getMargin());
            out = std::move(hull);
            break;
        }
        case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
            const auto& m = static_cast<const btBvhTriangleMeshShape&>(s);
            const auto* mi = m.getMeshInterface();
            auto t = std::make_unique<Triangles>();
            for (int part = 0; part < mi->getNumSubParts(); ++part) {
                const unsigned char *verts, *idx;
                int nv, stride, ntri, istride;
                PHY_ScalarType vt, it;
                mi->getLockedReadOnlyVertexIndexBase(&verts, nv, vt, stride, &idx, istride, ntri, it, part);
                btIndexedMesh im;
                // Byte offsets of this part within the joined buffers. They stand in for pointers
                // until all parts are in, because a later insert may move the buffers. If the
                // first part has 100 vertices of stride 12, the second part starts at 1200.
                const size_t vbase = t->verts.size(), ibase = t->idx.size();
                t->verts.insert(t->verts.end(), verts, verts + size_t(nv) * size_t(stride));
                t->idx.insert(t->idx.end(), idx, idx + size_t(ntri) * size_t(istride));
                im.m_numVertices = nv;
                im.m_vertexStride = stride;
                im.m_vertexType = vt;
                im.m_numTriangles = ntri;
                im.m_triangleIndexStride = istride;
                im.m_indexType = it;
                im.m_vertexBase = reinterpret_cast<const unsigned char*>(vbase);  // made pointers below
                im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(ibase);
                // The index type is passed again because addIndexedMesh overwrites the one in im
                // with this argument, whose default is 32-bit integers.
                t->array.addIndexedMesh(im, it);
                mi->unLockReadOnlyVertexBase(part);
            }
            // The buffers have their final size now, so each offset can become an address.
            for (int part = 0; part < t->array.getNumSubParts(); ++part) {
                btIndexedMesh& im = t->array.getIndexedMeshArray()[part];
                im.m_vertexBase = t->verts.data() + reinterpret_cast<size_t>(im.m_vertexBase);
                im.m_triangleIndexBase = t->idx.data() + reinterpret_cast<size_t>(im.m_triangleIndexBase);
            }
            // The constructor builds the tree from the vertices at once, so the pointers must be
            // final by here. Setting a different scaling afterwards makes Bullet build it again.
            auto mesh = std::make_unique<btBvhTriangleMeshShape>(&t->array, true, true);
            mesh->setLocalScaling(m.getLocalScaling());
            // Moves only the owning pointer; the array the mesh shape refers to stays where it is.
            c.meshes.push_back(std::move(t));
            out = std::move(mesh);
            break;
        }
        case COMPOUND_SHAPE_PROXYTYPE: {
            const auto& k = static_cast<const btCompoundShape&>(s);
            auto compound = std::make_unique<btCompoundShape>(true, k.getNumChildShapes());
            for (int i = 0; i < k.getNumChildShapes(); ++i)
                compound->addChildShape(k.getChildTransform(i), copyShape(*k.getChildShape(i), c));
            out = std::move(compound);
            break;
        }
        default: out = std::make_unique<btSphereShape>(0.01f); break;  // the game makes no other kind
    }
    c.shapes.push_back(std::move(out));
    return c.shapes.back().get();
}

// Exact comparison with no tolerance: the smallest drift between the worlds is overwritten, and
// equal values are left alone.
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}

}  // namespace

// Holds the plain world, the copies in it and the state kept between beforeStep and afterStep.
struct BareBulletReplay::Impl {
    btDefaultCollisionConfiguration config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    // Compared by address only, to notice that the game has moved to another world.
    const btDiscreteDynamicsWorld* following = nullptr;
    // The keys serve as addresses only. An object the game took out may no longer exist when its
    // copy is removed, so removal must not read through the key.
    std::unordered_map<const btCollisionObject*, Copy> copies;
    std::vector<const btCollisionObject*> joining;
    float dt = 0.02f;
    // Kept as members so that their memory is reused from one comparison to the next.
    std::vector<std::pair<const void*, const void*>> gamePairs, barePairs, onlyGame, onlyBare;

    // Without this the members would go in reverse order, the copies before the world, and the
    // world's destructor would walk objects already freed.
    ~Impl() { clear(); }

    // Takes the copies out while the world still exists, frees them, then drops the world before
    // the solver, broadphase and dispatcher it points to. Before the first follow there is no
    // world and nothing to take out.
    void clear() {
        if (world)
            for (auto& [o, c] : copies) take(c);
        copies.clear();
        world.reset();
        solver.reset();
        broadphase.reset();
        dispatcher.reset();
    }
    void take(Copy& c) {
        if (auto* rb = btRigidBody::upcast(c.object.get())) world->removeRigidBody(rb);
        else world->removeCollisionObject(c.object.get());
    }

    // Starts afresh with an empty world; sync then finds no copies and adds every object of the
    // new game world.
    void follow(const btDiscreteDynamicsWorld& game) {
        clear();
        following = &game;
        dispatcher = std::make_unique<btCollisionDispatcher>(&config);
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), &config);
        // Set before any object joins, since the rule is asked when a pair is about to be made.
        // The cache keeps a pointer to it.
        world->getPairCache()->setOverlapFilterCallback(&PhysicsWorld::pairRule());
        // Bullet then refreshes bounds only for active objects in each step, which is why update
        // refreshes a moved static object itself.
        world->setForceUpdateAllAabbs(false);
    }

    // Makes the copy in full, puts it in the world, and then sets again what joining the world
    // changes. Any earlier copy under the same key must already be out.
    void add(const btCollisionObject& o) {
        Copy c;
        c.sig = signatureOf(o);
        btCollisionShape* shape = copyShape(*o.getCollisionShape(), c);
        if (const btRigidBody* g = btRigidBody::upcast(&o)) {
            btTransform start = g->getWorldTransform();
            // A kinematic body's motion state holds the pose it is heading for, while its world
            // transform still holds the last one. Both are copied, because Bullet derives the
            // body's velocity from the difference.
            if (g->isKinematicObject() && g->getMotionState()) g->getMotionState()->getWorldTransform(start);
            c.motion = std::make_unique<btDefaultMotionState>(start);
            // The body stores inverses, the constructor wants the values: an inverse mass of 0.25
            // gives 4. Zero stands for an immovable body and stays zero; the inertia below follows
            // the same rule for each axis.
            const float mass = g->getInvMass() > 0 ? 1.0f / g->getInvMass() : 0.0f;
            const btVector3& inv = g->getInvInertiaDiagLocal();
            btVector3 inertia(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0, inv.z() > 0 ? 1 / inv.z() : 0);
            btRigidBody::btRigidBodyConstructionInfo info(mass, c.motion.get(), shape, inertia);
            auto rb = std::make_unique<btRigidBody>(info);
            rb->setWorldTransform(g->getWorldTransform());
            rb->setInterpolationWorldTransform(g->getInterpolationWorldTransform());
            rb->setFlags(g->getFlags());
            // The constructor marks a body of zero mass as static, kinematic ones included. The
            // game's flags replace that before addRigidBody reads them.
            rb->setCollisionFlags(o.getCollisionFlags());
            rb->setDamping(g->getLinearDamping(), g->getAngularDamping());
            rb->setSleepingThresholds(g->getLinearSleepingThreshold(), g->getAngularSleepingThreshold());
            rb->setLinearFactor(g->getLinearFactor());
            rb->setAngularFactor(g->getAngularFactor());
            rb->setLinearVelocity(g->getLinearVelocity());
            rb->setAngularVelocity(g->getAngularVelocity());
            c.object = std::move(rb);
        } else {
            c.object = std::make_unique<btCollisionObject>();
            c.object->setCollisionShape(shape);
            c.object->setWorldTransform(o.getWorldTransform());
            c.object->setCollisionFlags(o.getCollisionFlags());
        }
        btCollisionObject& m = *c.object;
        m.setFriction(o.getFriction());
        m.setRestitution(o.getRestitution());
        m.setRollingFriction(o.getRollingFriction());
        m.setUserIndex2(o.getUserIndex2());  // the owner the group rule reads
        // Leads from the copy back to the game's object; pairsOf depends on it.
        m.setUserPointer(const_cast<btCollisionObject*>(&o));
        if (auto* rb = btRigidBody::upcast(&m)) {
            world->addRigidBody(rb, c.sig.group, c.sig.mask);
            // Comes after joining, because addRigidBody gives a simulated body the world's
            // gravity.
            rb->setGravity(btRigidBody::upcast(&o)->getGravity());
        } else {
            world->addCollisionObject(&m, c.sig.group, c.sig.mask);
        }
        // Also after joining, since a static body is put to sleep when added. The forced setter is
        // needed because the ordinary one will not leave the states that disable deactivation or
        // simulation.
        m.forceActivationState(o.getActivationState());
        m.setDeactivationTime(o.getDeactivationTime());
        c.seen = true;
        copies[&o] = std::move(c);
    }

    // Brings a copy that stands for the object to where the game's object is now.
    void update(const btCollisionObject& o, Copy& c) {
        btCollisionObject& m = *c.object;
        const btRigidBody* g = btRigidBody::upcast(&o);
        auto* rb = btRigidBody::upcast(&m);
        if (g && rb && g->isKinematicObject()) {
            btTransform t;
            g->getMotionState()->getWorldTransform(t);
            // Only the motion state is written: Bullet reads the target from it during the step
            // and works out the velocity.
            c.motion->setWorldTransform(t);
        } else if (g && rb && !o.isStaticOrKinematicObject()) {
            if (!same(g->getWorldTransform(), rb->getWorldTransform())) {
                rb->setWorldTransform(g->getWorldTransform());
                c.motion->setWorldTransform(g->getWorldTransform());
            }
            if (!same(g->getInterpolationWorldTransform(), rb->getInterpolationWorldTransform()))
                rb->setInterpolationWorldTransform(g->getInterpolationWorldTransform());
            if (!same(g->getLinearVelocity(), rb->getLinearVelocity())) rb->setLinearVelocity(g->getLinearVelocity());
            if (!same(g->getAngularVelocity(), rb->getAngularVelocity())) rb->setAngularVelocity(g->getAngularVelocity());
            if (g->getInvMass() != rb->getInvMass() || !same(g->getInvInertiaDiagLocal(), rb->getInvInertiaDiagLocal())) {
                const btVector3& inv = g->getInvInertiaDiagLocal();
                rb->setMassProps(g->getInvMass() > 0 ? 1 / g->getInvMass() : 0,
                                 btVector3(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0, inv.z() > 0 ? 1 / inv.z() : 0));
                // setMassProps changes the local inertia only; this carries it over to world axes
                // for the present orientation.
                rb->updateInertiaTensor();
            }
            if (g->getLinearDamping() != rb->getLinearDamping() || g->getAngularDamping() != rb->getAngularDamping())
                rb->setDamping(g->getLinearDamping(), g->getAngularDamping());
            if (g->getFlags() != rb->getFlags()) rb->setFlags(g->getFlags());
            if (!same(g->getGravity(), rb->getGravity())) rb->setGravity(g->getGravity());
            // Bullet clears forces at the end of stepSimulation, so the copy starts each step from
            // none and the game's totals can simply be added.
            const btVector3 &force = g->getTotalForce(), &torque = g->getTotalTorque();
            if (!force.isZero()) rb->applyCentralForce(force);
            if (!torque.isZero()) rb->applyTorque(torque);
        } else if (!same(o.getWorldTransform(), m.getWorldTransform())) {
            m.setWorldTransform(o.getWorldTransform());
            if (o.isStaticObject()) world->updateSingleAabb(&m);
        }
        if (m.getActivationState() != o.getActivationState()) m.forceActivationState(o.getActivationState());
        if (m.getDeactivationTime() != o.getDeactivationTime()) m.setDeactivationTime(o.getDeactivationTime());
    }

    // Marks and sweeps: matched copies are updated and marked, unmarked ones removed, and the
    // joining objects added last. An object whose signature changed takes both paths, its old copy
    // swept and a new one made.
    void sync(const btDiscreteDynamicsWorld& game, const std::vector<btCollisionObject*>& objects) {
        if (&game != following || !world) follow(game);
        if (!same(world->getGravity(), game.getGravity())) world->setGravity(game.getGravity());
        for (auto& [o, c] : copies) c.seen = false;
        joining.clear();
        for (const btCollisionObject* o : objects) {
            auto it = copies.find(o);
            if (it != copies.end() && it->second.sig == signatureOf(*o)) {
                it->second.seen = true;
                update(*o, it->second);
            } else {
                joining.push_back(o);
            }
        }
        // What the game took out (or took out and put back) goes first, then what joined, in the order the
        // game's broadphase met them.
        for (auto it = copies.begin(); it != copies.end();) {
            if (it->second.seen) { ++it; continue; }
            take(it->second);
            it = copies.erase(it);
        }
        // Proxy ids grow as objects are added, so adding in this order gives the copies ids in the
        // same relative order. Every joining object must have a proxy here.
        std::sort(joining.begin(), joining.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
            return a->getBroadphaseHandle()->m_uniqueId < b->getBroadphaseHandle()->m_uniqueId;
        });
        for (const btCollisionObject* o : joining) add(*o);
    }

    // The pairs whose objects' bounds overlap now, by the objects of the game's world. (A broadphase keeps a
    // pair a while after its objects part and drops such pairs a few at a time, in an order of its own: those
    // are left out of the comparison.)
    static void pairsOf(btDiscreteDynamicsWorld& w, bool bare, std::vector<std::pair<const void*, const void*>>& out) {
        out.clear();
        btOverlappingPairCache* cache = w.getPairCache();
        const btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
        for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
            const btBroadphaseProxy &p0 = *pairs[i].m_pProxy0, &p1 = *pairs[i].m_pProxy1;
            // Uses the bounds the broadphase holds for both objects at this moment.
            if (!TestAabbAgainstAabb2(p0.m_aabbMin, p0.m_aabbMax, p1.m_aabbMin, p1.m_aabbMax)) continue;
            const void* a = pairs[i].m_pProxy0->m_clientObject;
            const void* b = pairs[i].m_pProxy1->m_clientObject;
            if (bare) {
                a = static_cast<const btCollisionObject*>(a)->getUserPointer();
                b = static_cast<const btCollisionObject*>(b)->getUserPointer();
            }
            // The smaller address goes first, so that (A, B) in one world equals (B, A) in the
            // other.
            out.emplace_back(std::min(a, b), std::max(a, b));
        }
        // set_difference in afterStep needs both lists sorted the same way.
        std::sort(out.begin(), out.end());
    }
};

BareBulletReplay::BareBulletReplay() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
BareBulletReplay::~BareBulletReplay() = default;

void BareBulletReplay::beforeStep(btDiscreteDynamicsWorld& game, const std::vector<btCollisionObject*>& objects, float dt) {
    impl_->sync(game, objects);
    impl_->dt = dt;
}

// Relies on beforeStep having made the world and set dt. The clock covers stepSimulation alone;
// counting and comparing come after it is read.
void BareBulletReplay::afterStep(btDiscreteDynamicsWorld& game) {
    Impl& r = *impl_;
    const Clock::time_point t0 = Clock::now();
    // Zero substeps makes Bullet take one step of exactly dt, with no time carried over to the
    // next call.
    r.world->stepSimulation(r.dt, 0, r.dt);
    figures_.bareUs += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    // Raw cache counts, which still include pairs whose bounds have parted, unlike the lists built
    // by pairsOf.
    const int gamePairs = game.getPairCache()->getNumOverlappingPairs();
    const int barePairs = r.world->getPairCache()->getNumOverlappingPairs();
    figures_.gamePairs += gamePairs;
    figures_.barePairs += barePairs;
    // The count goes up only at the end, so the first step is compared: with 16, steps 0, 16 and
    // 32. Zero or less turns the comparison off.
    if (compareEvery > 0 && figures_.steps % compareEvery == 0) {
        Impl::pairsOf(game, false, r.gamePairs);
        Impl::pairsOf(*r.world, true, r.barePairs);
        r.onlyGame.clear();
        r.onlyBare.clear();
        // Game pairs {(1,2), (1,3)} against bare pairs {(1,2)} leave (1,3) here and nothing in
        // onlyBare.
        std::set_difference(r.gamePairs.begin(), r.gamePairs.end(), r.barePairs.begin(), r.barePairs.end(), std::back_inserter(r.onlyGame));
        std::set_difference(r.barePairs.begin(), r.barePairs.end(), r.gamePairs.begin(), r.gamePairs.end(), std::back_inserter(r.onlyBare));
        ++figures_.listsCompared;
        if (!r.onlyGame.empty() || !r.onlyBare.empty()) ++figures_.listsDiffering;
        figures_.pairsOnlyInGame += long(r.onlyGame.size());
        figures_.pairsOnlyInBare += long(r.onlyBare.size());
    }
    ++figures_.steps;
}
