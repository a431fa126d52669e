// ObjectGenerator: at its first frame drops `objCount` randomly chosen objects, one per frame, in a small
// random cloud above itself; each is parented to the generator and released to fall slowly (drag 10).
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"

class ObjectGenerator : public Component {
public:
    std::vector<TemplateRef> objects;  // what may be dropped
    int objCount = 0;                  // how many to drop
    int selection = 0;                 // index of the template chosen last

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

private:
    Sequence CreatObj();
};
