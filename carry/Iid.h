// Iid: what a pooled object tells about itself — the index of the pool it was made for, so that it can be
// handed back to the same pool. StackObject is the component that carries it.
#pragma once

class Iid {
public:
    virtual ~Iid() = default;
    virtual int getId() const = 0;
    virtual void setId(int value) = 0;
};
