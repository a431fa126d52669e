// Sceeneloadscript: the start-up scene's only job. Starts the analytics client and hands over to the main
// scene at its first frame; the load does not wait for the publisher SDK.
#pragma once
#include "platform/Component.h"

class Sceeneloadscript : public Component {
public:
    static constexpr const char* kMainScene = "MainScene";

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    // The publisher SDK's initialised callback: nothing waits on it.
    void OnInitialized() {}
};
