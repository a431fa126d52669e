// StackObject: the pool tag on the templates the stack component lends out (its `id` is the pool index).
#pragma once
#include "carry/Iid.h"
#include "platform/Component.h"

class StackObject : public Component, public Iid {
public:
    int id = 0;

    int getId() const override { return id; }
    void setId(int value) override { id = value; }
    void reflect(FieldVisitor& v) override;
};
