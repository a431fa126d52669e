#include "flow/FinishPanel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/RectTransform.h"

const EnumNames FinishPanel::kFinishImageTypeNames{{"set1", "set2", "set3"}};

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kFallSpeed = 40.0f;     // scale units per second at the start of the slam
constexpr float kFallSlowdown = 10.0f;  // per second, taken off the fall speed
// The slam keeps at least this speed: with a very large start scale the slowing fall would otherwise turn
// round and grow the image forever.
constexpr float kMinFallSpeed = 10.0f;
constexpr float kDipDepth = 0.3f;
constexpr float kImageDipSpeed = 10.0f;  // the image's dip takes pi / 10 s
constexpr float kBarSpeed = 5.0f;        // the bar opens in 1 / 5 s and bounces for pi / 5 s
constexpr float kSecondImageDelay = 0.25f;
constexpr float kBarDelay = 0.5f;

void setUniform(const Ref<RectTransform>& image, float s) {
    if (image) image->transform().setLocalScale(glm::vec3(s));
}
void setHeight(const Ref<RectTransform>& image, float h) {
    if (image) image->transform().setLocalScale(glm::vec3(1, h, 1));
}
}  // namespace

void FinishPanel::reflect(FieldVisitor& v) {
    v.field("image1", image1);
    v.field("image2", image2);
    v.field("BGImage", BGImage);
    v.field("firstImageScale", firstImageScale);
    v.field("lastImageScale", lastImageScale);
    v.field("fin", fin, kFinishImageTypeNames);
}

void FinishPanel::onFirstFrame() {
    switch (fin) {
        case FinishImageType::set1: StartSequence(panelScaleSet(image1)); break;
        case FinishImageType::set2: StartSequence(failPnaelOpen2()); break;
        case FinishImageType::set3: break;
    }
}

Sequence FinishPanel::panelScaleSet(Ref<RectTransform> image) {
    // The slam: falls from the start scale, slowing, until it passes the resting scale.
    float c = firstImageScale;
    float k = kFallSpeed;
    while (c > lastImageScale) {
        float dt = Time::deltaTime();
        c -= k * dt;
        k = std::max(kMinFallSpeed, k - kFallSlowdown * dt);
        setUniform(image, c);
        co_await NextFrame();
    }
    setUniform(image, lastImageScale);
    // The dip: down by 0.3 and back.
    float w = 0;
    do {
        w += kImageDipSpeed * Time::deltaTime();
        setUniform(image, lastImageScale - kDipDepth * std::sin(w));
        co_await NextFrame();
    } while (w < kPi);
    setUniform(image, lastImageScale);
}

Sequence FinishPanel::failPnaelOpen2() {
    setUniform(image1, 0);
    setUniform(image2, 0);
    setHeight(BGImage, 0);
    setUniform(image1, firstImageScale);
    StartSequence(panelScaleSet(image1));
    co_await Wait(kSecondImageDelay);
    setUniform(image2, firstImageScale);
    StartSequence(panelScaleSet(image2));
    co_await Wait(kBarDelay);
    StartSequence(panelBGScale(BGImage));
}

Sequence FinishPanel::panelBGScale(Ref<RectTransform> image) {
    // Opens from no height to full height.
    float v = 0;
    do {
        v += kBarSpeed * Time::deltaTime();
        setHeight(image, v);
        co_await NextFrame();
    } while (v < 1);
    setHeight(image, 1);
    // The bounce: lastImageScale up to lastImageScale + 0.3 and back, then full height.
    float w = 0;
    do {
        w += kBarSpeed * Time::deltaTime();
        setHeight(image, lastImageScale + kDipDepth * std::sin(w));
        co_await NextFrame();
    } while (w < kPi);
    setHeight(image, 1);
}
