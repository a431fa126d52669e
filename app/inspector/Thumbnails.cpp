#include "app/inspector/Thumbnails.h"

#include <GLES3/gl3.h>
#include <functional>
#include <glm/gtc/quaternion.hpp>

#include "app/inspector/DebugDraw.h"
#include "hole/Environments.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"

namespace {
// The palette's backing behind each picture, a soft grey-blue that every pastel reads on.
const glm::vec4 kBacking{0.30f, 0.34f, 0.40f, 1.0f};

// The shown meshes of a template's object, copied with its transform (and its children's) under `into`.
// Only what draws is copied: the components that make a prop behave are never made live.
bool copyShown(Scene& picture, GameObject& from, GameObject& into) {
    bool any = false;
    into.transform.setLocalPosition(from.transform.localPosition());
    into.transform.setLocalRotation(from.transform.localRotation());
    into.transform.setLocalScale(from.transform.localScale());
    if (MeshRenderer* r = from.GetComponent<MeshRenderer>(); r && r->enabled()) {
        MeshRenderer* m = into.AddComponent<MeshRenderer>();
        m->mesh = r->mesh;
        m->meshSize = r->meshSize;
        m->segments = r->segments;
        m->material = r->material;
        m->castShadow = false;
        m->receiveShadow = false;
        if (r->meshEdited()) m->setSharedMesh(r->sharedMesh());
        any = true;
    }
    for (Transform* c : from.transform.children()) {
        GameObject& child = *c->gameObject();
        if (!child.activeSelf()) continue;
        any |= copyShown(picture, child, *picture.createObject(child.name, &into));
    }
    return any;
}
}  // namespace

Thumbnails::Thumbnails(DataLibrary& data, Renderer& renderer) : data_(data), renderer_(renderer) {}

Thumbnails::~Thumbnails() {
    for (auto& [path, k] : kept_)
        if (k.texture) glDeleteTextures(1, &k.texture);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
}

unsigned Thumbnails::texture(const std::string& templatePath) {
    DataReport report;
    if (!data_.templ(templatePath, report)) return 0;
    const auto read = data_.filesRead().find(templatePath);
    const uint64_t from = read == data_.filesRead().end() ? 0 : read->second;
    auto it = kept_.find(templatePath);
    if (it != kept_.end() && it->second.from == from) return it->second.texture;
    if (drawnThisFrame_ >= perFrame) return it == kept_.end() ? 0 : it->second.texture;  // the old one meanwhile
    ++drawnThisFrame_;
    Kept& k = kept_[templatePath];
    k.from = from;
    if (!drawInto(templatePath, k.texture) && k.texture) {
        glDeleteTextures(1, &k.texture);
        k.texture = 0;
    }
    return k.texture;
}

bool Thumbnails::draw(const std::string& templatePath, std::vector<uint8_t>& rgba) {
    unsigned texture = 0;
    const bool shown = drawInto(templatePath, texture);
    if (shown) {
        rgba.assign(size_t(kSize) * kSize * 4, 0);
        GLint was = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &was);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(was));
    }
    if (texture) glDeleteTextures(1, &texture);
    return shown;
}

bool Thumbnails::drawInto(const std::string& templatePath, unsigned& texture) {
    DataReport report;
    const Template* t = data_.templ(templatePath, report);
    if (!t) return false;
    // The template built in a scene of its own and left out of play (never made live: nothing of it runs),
    // and its meshes copied into a live part of that scene that only draws.
    Scene picture("thumbnail");
    GameObject* holder = picture.createObject("Template");
    GameObject* built = data_.instantiate(picture, *t, nullptr, nullptr, &holder->transform, &report);
    if (!built) return false;
    // A town's prop is drawn in its unlocked colours, as a player sees it once its tier opens.
    if (auto* environment = built->GetComponent<Environments>()) environment->UnlockMaterial();
    GameObject* shown = picture.createObject("Shown");
    if (!copyShown(picture, *built, *shown)) return false;
    shown->transform.setLocalPosition(glm::vec3(0.0f));  // where the template is placed does not matter here
    picture.makeLive(shown);

    GameObject* eye = picture.createObject("Camera");
    eye->tag = "MainCamera";
    Camera* camera = eye->AddComponent<Camera>();
    camera->fieldOfView = 30.0f;
    camera->backgroundColor = kBacking;
    const glm::quat look = glm::quatLookAtLH(glm::normalize(glm::vec3(0.7f, -0.62f, 1.0f)), glm::vec3(0, 1, 0));
    glm::vec3 at;
    if (!framingPosition({shown}, look, camera->fieldOfView, 1.0f, at)) return false;
    eye->transform.setPosition(at);
    eye->transform.setRotation(look);
    camera->farClipPlane = std::max(100.0f, 4.0f * glm::length(at));
    picture.makeLive(eye);

    // Drawn into the texture through a framebuffer of our own; the window's is given back as it was.
    if (!framebuffer_) {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    }
    if (!texture) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GLint was = 0, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &was);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        Engine& engine = Engine::get();
        const glm::ivec2 screen = engine.screen;
        engine.screen = {kSize, kSize};
        renderer_.render(picture);
        engine.screen = screen;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(was));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return complete;
}
