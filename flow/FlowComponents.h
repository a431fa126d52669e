#pragma once
class ComponentRegistry;
// Game flow and progression: level loading, the game manager, screens, panels, haptics, developer aids.
void registerFlowComponents(ComponentRegistry& r);
