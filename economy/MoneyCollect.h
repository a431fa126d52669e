// MoneyCollect: the registry of one pile of money notes. The producer (MoneyCreating) and the notes
// (Banknot) keep its count; it does nothing on its own.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/ui/RectTransform.h"

class MoneyCollect : public Component {
public:
    int moneyNum = 0;                      // notes lying on the pile now
    std::vector<Ref<GameObject>> moneyList;  // every note ever laid, in order; a picked note reads null once gone
    bool CollectActive = false;
    Ref<GameObject> moneyTarget;
    float motionSpeed = 50.0f;
    Ref<RectTransform> moneylabel;
    bool recollect = false;

    void reflect(FieldVisitor& v) override;
};
