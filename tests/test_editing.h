// The shipped game's level 1 loaded for editing: a copy of the data, origins kept, the level placed, and
// the editor's commands over it.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "test_support.h"

struct EditingLevel1 {
    ShippedDataCopy dir;
    GameSession session{dir.str()};
    std::unique_ptr<EditCommands> edits;
    explicit EditingLevel1(const char* prefix) : dir(prefix) {
        DataReport report;
        EXPECT_TRUE(session.validateData(report, "MainScene")) << report.text();
        EXPECT_TRUE(session.openSave(""));
        session.engine.data->keepOrigins(true);
        EXPECT_TRUE(session.engine.loadSceneNow("MainScene"));
        for (int i = 0; i < 5; ++i) session.frame();  // the level is placed at the first frames
        edits = std::make_unique<EditCommands>(session);
    }
    Scene& scene() { return *session.engine.scene(); }
    GameObject* find(const std::string& path) { return scene().find(path); }
};
