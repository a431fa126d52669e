#include "upgrades/UpgradeButton.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/FloatChars.h"
#include "platform/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace {
// Where "Max. " sits once the price label below it is empty, and how large it reads.
constexpr float kMaxLevelFontSize = 80.0f;
const glm::vec3 kMaxLevelPosition{0.0f, -186.0f, 0.0f};
}  // namespace

void UpgradeButton::reflect(FieldVisitor& v) {
    v.field("levelText", levelText);
    v.field("costText", costText);
    v.field("upgradeValue", upgradeValue);
}

void UpgradeButton::TextInit(int level, int cost) {
    if (levelText) levelText->text = "Lv. " + std::to_string(static_cast<long long>(level) + 1);
    if (costText) costText->text = "$" + std::to_string(cost);
}

void UpgradeButton::FullLevel() {
    if (levelText) {
        levelText->text = "Max. ";
        levelText->fontSize = kMaxLevelFontSize;
        levelText->transform().setLocalPosition(kMaxLevelPosition);
    }
    if (costText) costText->text.clear();
}

void UpgradeButton::SetInteractable(bool on) {
    if (Button* b = gameObject()->GetComponent<Button>()) b->interactable = on;
    // A card the money does not reach stays readable, so the player sees what the upgrade would do: only
    // its price dims.
    if (TextLabel* cost = costText.get()) cost->color.a = on ? 1.0f : kUnaffordablePriceAlpha;
}

std::string UpgradeButton::FormatValue(float value) {
    // The table holds floats; round their exact double value so that 1.125 and 1.375 are true ties. The
    // default rounding mode breaks ties to even.
    double rounded = std::nearbyint(static_cast<double>(value) * 100.0) / 100.0 + 0.0;  // + 0.0: no "-0"
    char buf[64];
    auto [end, ec] = shortestChars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(rounded);
    return std::string(buf, end);
}

std::string UpgradeButton::FormatWhole(float value) {
    if (value != value) return "0";
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    double v = std::trunc(static_cast<double>(value));
    return std::to_string(static_cast<int>(v < lo ? lo : v > hi ? hi : v));
}

void UpgradeButton::ShowValueStep(float currentValue, float upValue) {
    if (upgradeValue) upgradeValue->text = FormatValue(currentValue) + " -> " + FormatValue(upValue);
}

void UpgradeButton::ShowSecondsStep(float currentValue, float upValue) {
    if (upgradeValue) upgradeValue->text = FormatWhole(currentValue) + "s -> " + FormatWhole(upValue) + "s";
}

void UpgradeButton::ClearValue() {
    if (upgradeValue) upgradeValue->text.clear();
}
