// The character's and the cameras' component and asset types, registered with the game's registry.
#pragma once

class ComponentRegistry;

void registerCharacterComponents(ComponentRegistry& r);
