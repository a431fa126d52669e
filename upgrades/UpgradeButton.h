// UpgradeButton: the three labels of one upgrade on an upgrade panel (level, price, value change). The
// panels' managers drive it; each subclass decides how its values read. The object it sits on also carries
// the clickable Button whose interactable flag the manager sets.
#pragma once
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "upgrades/UpgradeRules.h"

class Text;

class UpgradeButton : public Component {
public:
    Ref<Text> levelText;
    Ref<Text> costText;
    Ref<Text> upgradeValue;

    void reflect(FieldVisitor& v) override;

    // "Lv. " + (level + 1) and "$" + cost.
    void TextInit(int level, int cost);
    // The highest level is reached: "Max. " in a larger font, lowered into the middle of the button; no price.
    void FullLevel();
    // The current and the next value, in the subclass's way.
    virtual void UpgradeValueTextInit(float currentValue, float upValue) = 0;
    // The value at the highest level.
    virtual void UpgradeValueFull(float currentValue) = 0;

    // The texts for an upgrade at `level` of a value table and its price table: level, price and the step to
    // the next value while one can be bought, else "Max. ".
    template <class V>
    void ShowLevel(const std::vector<V>& values, const std::vector<int>& cost, int level) {
        if (UpgradeRules::IsAvailable(values.size(), cost.size(), level)) {
            TextInit(level, UpgradeRules::Price(cost, level));
            UpgradeValueTextInit(static_cast<float>(values[level]), static_cast<float>(values[level + 1]));
        } else {
            FullLevel();
            UpgradeValueFull(static_cast<float>(UpgradeRules::ValueAt(values, level)));
        }
    }
    // The clickable Button on this object: pressable only while `on`; while not, its price reads dimmed.
    void SetInteractable(bool on);
    static constexpr float kUnaffordablePriceAlpha = 0.6f;  // dim, and still 4.5:1 on its chip

    // A value rounded to two decimals, ties to even, without trailing zeros: 1.5, 2, 2.75, 1.125 -> "1.12".
    static std::string FormatValue(float value);
    // A value as whole seconds, truncated toward zero: 20.9 -> "20".
    static std::string FormatWhole(float value);

protected:
    // "A -> B" with both rounded as FormatValue does.
    void ShowValueStep(float currentValue, float upValue);
    // "Cs -> Ds" in whole numbers.
    void ShowSecondsStep(float currentValue, float upValue);
    void ClearValue();
};
