/*
 * Builds a file name from the screen size and a timestamp, prepares the folder and asks for the
 * capture. The time comes through now(), so an injected clock makes the name predictable.
 */
#include "flow/UtilScript.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/Engine.h"
#include "platform/render/Renderer.h"

std::string UtilScript::ScreenshotName(int width, int height, const LocalDateTime& t) {
    char stamp[64];
    // Zero padding keeps the fields at fixed width, so names for one screen size sort by time.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return std::to_string(width) + "x" + std::to_string(height) + "_" + stamp + ".png";
}

LocalDateTime UtilScript::now() {
    if (clock) return clock();
    using namespace std::chrono;
    auto tp = system_clock::now();
    std::time_t secs = system_clock::to_time_t(tp);
    std::tm local{};
    localtime_r(&secs, &local);
    int ms = int(duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000);
    // std::tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms};
}

std::string UtilScript::TakeSS() {
    std::string name = ScreenshotName(Screen::width(), Screen::height(), now());
    std::string path = name;
    if (!ssFolder.empty()) {
        std::error_code ec;
        // With the error code a failure is reported here instead of thrown; a folder that already
        // exists is no error.
        std::filesystem::create_directories(ssFolder, ec);
        if (ec) return {};
        path = ssFolder + "/" + name;
    }
    if (!captureScreenshot(path)) return {};
    return name;
}
