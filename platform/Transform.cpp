#include "platform/Transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include <cstring>

#include "platform/GameObject.h"
#include "platform/Scene.h"

Transform::~Transform() {
    // The owner detaches children before destroying; a transform going away leaves its parent's list.
    if (parent_) {
        auto& s = parent_->children_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    // Only the scene's teardown leaves children behind (deferred destruction frees children first); they
    // are going too, so their worlds are only marked to be worked out again.
    for (Transform* c : children_) {
        c->parent_ = nullptr;
        c->stale_ = true;
    }
}

glm::quat quatFromEuler(const glm::vec3& d) {
    glm::vec3 r = glm::radians(d);
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

glm::vec3 eulerFromQuat(const glm::quat& qIn) {
    glm::quat q = glm::normalize(qIn);
    // R = Ry * Rx * Rz. Elements of the rotation matrix we need:
    glm::mat3 m = glm::mat3_cast(q);  // column-major: m[col][row]
    float r12 = m[2][1];              // row 1, col 2 = -sin(x)
    float sx = std::clamp(-r12, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);  // r02, r22
        z = std::atan2(m[0][1], m[1][1]);  // r10, r11
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        if (deg[i] < 0.0f) deg[i] += 360.0f;
        if (deg[i] >= 360.0f) deg[i] -= 360.0f;
        if (std::abs(deg[i] - 360.0f) < 1e-4f || std::abs(deg[i]) < 1e-4f) deg[i] = 0.0f;
    }
    return deg;
}

glm::vec3 Transform::localEulerAngles() const { return eulerFromQuat(localRotation_); }
void Transform::setLocalEulerAngles(const glm::vec3& d) { setLocalRotation(quatFromEuler(d)); }

namespace {
// Bit for bit: a value written again unchanged is no change, and -0 replacing 0 is one.
template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

void Transform::setLocalPosition(const glm::vec3& p) {
    if (sameBits(p, localPosition_)) return;
    localPosition_ = p;
    changed();
}

void Transform::setLocalRotation(const glm::quat& q) {
    if (sameBits(q, localRotation_)) return;
    localRotation_ = q;
    changed();
}

void Transform::setLocalScale(const glm::vec3& s) {
    if (sameBits(s, localScale_)) return;
    localScale_ = s;
    changed();
}

void Transform::changed() {
    ++version_;
    moved();
}

void Transform::moved() {
    if (stale_) return;  // so is everything below, and every watcher has it listed already
    stale_ = true;
    if (uint8_t todo = uint8_t(watchers_ & ~listed_); todo && gameObject_ && gameObject_->scene()) {
        for (uint8_t w = 1; w < (1u << kWatcherCount); w <<= 1)
            if (todo & w) gameObject_->scene()->moved(Watcher(w)).emplace_back(this);
        listed_ |= todo;
    }
    for (Transform* c : children_) c->moved();
}

void Transform::watch(Watcher w) {
    watchers_ |= w;
    // A stale transform is listed for every watcher (what moved() relies on to stop early).
    if (stale_ && !(listed_ & w) && gameObject_ && gameObject_->scene()) {
        gameObject_->scene()->moved(w).emplace_back(this);
        listed_ |= w;
    }
}

void Transform::takenOff(Watcher w) {
    listed_ &= uint8_t(~w);
    world();  // fresh again, so the next move lists it again
}

// Translation x rotation x scale, written out: the rotation's columns scaled, the position as the last
// column. The same numbers as multiplying the three matrices, without the two full products. The parent's
// world comes first, so everything above is fresh when this one is.
void Transform::refresh() const {
    glm::mat3 r = glm::mat3_cast(localRotation_);
    glm::mat4 m(glm::vec4(r[0] * localScale_.x, 0.0f), glm::vec4(r[1] * localScale_.y, 0.0f),
                glm::vec4(r[2] * localScale_.z, 0.0f), glm::vec4(localPosition_, 1.0f));
    if (parent_) {
        const World& up = parent_->world();
        world_.matrix = up.matrix * m;
        world_.position = glm::vec3(up.matrix * glm::vec4(localPosition_, 1.0f));
        world_.rotation = up.rotation * localRotation_;
        world_.scale = up.scale * localScale_;
    } else {
        world_.matrix = m;
        world_.position = localPosition_;
        world_.rotation = localRotation_;
        world_.scale = localScale_;
    }
    stale_ = false;
}

void Transform::setPosition(const glm::vec3& p) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

void Transform::setRotation(const glm::quat& q) {
    setLocalRotation(parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q));
}

glm::vec3 Transform::eulerAngles() const { return eulerFromQuat(rotation()); }
void Transform::setEulerAngles(const glm::vec3& d) { setRotation(quatFromEuler(d)); }

void Transform::lookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 dir = target - position();
    if (glm::dot(dir, dir) < 1e-12f) return;
    dir = glm::normalize(dir);
    glm::vec3 up = worldUp;
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
    // Left-handed basis: right = up x forward.
    glm::vec3 right = glm::normalize(glm::cross(up, dir));
    glm::vec3 realUp = glm::cross(dir, right);
    glm::mat3 basis(right, realUp, dir);
    setRotation(glm::quat_cast(basis));
}

void Transform::translate(const glm::vec3& delta, bool worldSpace) {
    if (worldSpace) setPosition(position() + delta);
    else setPosition(position() + rotation() * delta);
}

void Transform::rotate(const glm::vec3& eulerDegrees) {
    setLocalRotation(glm::normalize(localRotation_ * quatFromEuler(eulerDegrees)));
}

void Transform::setParent(Transform* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    if (newParent && (newParent == this || newParent->isChildOf(this))) return;  // no cycles
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    glm::vec3 ws = lossyScale();
    if (parent_) {
        auto& s = parent_->children_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    changed();
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
        glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        glm::vec3 s = localScale_;
        for (int i = 0; i < 3; ++i) s[i] = ps[i] != 0.0f ? ws[i] / ps[i] : ws[i];
        setLocalScale(s);
    }
    if (gameObject_) gameObject_->onParentChanged();
}

bool Transform::isChildOf(const Transform* other) const {
    for (const Transform* p = parent_; p; p = p->parent_)
        if (p == other) return true;
    return false;
}

size_t Transform::siblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return size_t(std::find(s.begin(), s.end(), this) - s.begin());
}

Transform* Transform::find(const std::string& path) const {
    const Transform* cur = this;
    size_t start = 0;
    while (cur && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            int nth = 0;
            size_t hash = part.rfind('#');
            if (hash != std::string::npos) {
                nth = std::atoi(part.c_str() + hash + 1);
                part = part.substr(0, hash);
            }
            const Transform* next = nullptr;
            for (Transform* c : cur->children_) {
                if (c->gameObject_ && c->gameObject_->name == part && nth-- == 0) {
                    next = c;
                    break;
                }
            }
            cur = next;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur);
}
