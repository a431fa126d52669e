// Singleton<T>: a component base whose class keeps its most recently created instance.
#pragma once
#include "platform/Component.h"

template <class T>
class Singleton : public Component {
public:
    static T* Instance() { return instance.get(); }
    void onCreate() override { instance = Ref<T>(static_cast<T*>(this)); }

protected:
    static inline Ref<T> instance;
};
