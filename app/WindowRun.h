#pragma once
struct AppOptions;
// The game in a window: SDL events in, the frame loop at the display's pace, the renderer out.
int runWindow(const AppOptions& options);
