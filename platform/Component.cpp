/*
 * Keeps a component's enabled state, its hooks and its sequences in step, and calls its methods by
 * name. setEnabled() refreshes the cached activeAndEnabled_ flag before any hook runs, and
 * StartSequence() relies on that flag. Delayed calls are handed to the engine, while callMethod()
 * looks the name up through reflect() at once.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform; }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    refreshActiveAndEnabled();
    // Before creation, or while the object is hidden, only the flags change.
    if (!created_ || !gameObject_->activeInHierarchy()) return;
    if (on && !enabledNow_ && !destroyRequested_) {
        enabledNow_ = true;
        onEnable();
    } else if (!on && enabledNow_) {
        enabledNow_ = false;
        // The flag is already false here, so onDisable cannot start a new sequence either.
        sequences_.stopAll();
        onDisable();
    }
}

void Component::refreshActiveAndEnabled() {
    activeAndEnabled_ = enabled_ && created_ && !destroyRequested_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::StartSequence(Sequence&& s) {
    // A sequence of a hidden or destroyed component ends at once (its first step has already run).
    if (!isActiveAndEnabled()) return;
    sequences_.start(std::move(s));
}

void Component::StopAllSequences() { sequences_.stopAll(); }

void Component::Invoke(const std::string& method, float seconds) {
    Engine::get().invokeLater(this, method, seconds);
}

void Component::CancelInvoke() { Engine::get().cancelInvokes(this); }

namespace {
struct MethodFinder : FieldVisitor {
    const std::string& name;
    std::function<void()> found;
    explicit MethodFinder(const std::string& n) : name(n) {}
    void visit(const FieldInfo&) override {}
    void visitMethod(const char* n, const std::function<void()>& fn) override {
        // With several methods of one name, the first registered wins.
        if (!found && name == n) found = fn;
    }
};
}  // namespace

bool Component::callMethod(const std::string& method) {
    MethodFinder f(method);
    reflect(f);
    if (!f.found) return false;
    f.found();
    return true;
}
