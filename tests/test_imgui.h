/*
 * Sets up ImGui input and fonts by hand so tests can run whole frames around a draw callback.
 */
#pragma once
#include <imgui.h>

// An ImGui context with no window and no GL: frames are built and thrown away.
struct HeadlessImGui {
    ImGuiContext* context;
    explicit HeadlessImGui(ImGuiContext* existing = nullptr) : context(existing ? existing : ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(540, 960);
        io.DeltaTime = 1.0f / 60.0f;
        // Tests press Enter by setting KeysDown[13].
        io.KeyMap[ImGuiKey_Enter] = 13;
        unsigned char* pixels;
        int w, h;
        // Fetching the pixels builds the font atlas, which NewFrame requires; the pixels
        // themselves go unused.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        owned = !existing;
    }
    ~HeadlessImGui() {
        // A context passed in stays alive for its creator to destroy.
        if (owned) ImGui::DestroyContext(context);
    }
    bool owned;
    template <class Draw>
    void frame(Draw draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(540, 960));
        ImGui::Begin("test");
        draw();
        ImGui::End();
        ImGui::Render();
    }
};
