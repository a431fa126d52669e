// UtilScript: developer helpers. TakeSS saves a screenshot named after the screen size and the local time,
// e.g. 1080x1920_2024-03-05_14-07-09.123.png, into ssFolder when one is set.
#pragma once
#include <functional>
#include <string>

struct LocalDateTime {
    int year = 1970, month = 1, day = 1;            // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class UtilScript {
public:
    UtilScript() = delete;

    static inline std::string ssFolder;  // empty: the working folder
    // The local date and time; tests put a fixed clock here.
    static inline std::function<LocalDateTime()> clock;

    // Asks the renderer to save the next frame and returns the file name without the folder. A missing
    // folder is created. Returns an empty name when nothing can be saved: no renderer (headless runs) or
    // a folder that cannot be made.
    static std::string TakeSS();

    // width + "x" + height + "_" + "yyyy-MM-dd_HH-mm-ss.fff" + ".png"
    static std::string ScreenshotName(int width, int height, const LocalDateTime& when);
    static LocalDateTime now();  // the injected clock, else the system's local time
};
