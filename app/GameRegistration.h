#pragma once
class ComponentRegistry;
// Every component and asset type the game's data may name: the engine's, then each subsystem's.
void registerGameComponents(ComponentRegistry& r);
